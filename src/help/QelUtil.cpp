/*
 * Turns the focused window's caption into a help search topic and builds the percent-encoded
 * search address for it. It then hands the address to the given opener or the desktop browser.
 * ShowContextHelp runs these steps in order and returns the address only when it could not be
 * handed on.
 */
#include "help/QelUtil.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QWindow>

namespace bresolan {

namespace {

const QString mainPageTopic = QStringLiteral("Main Page");

bool isTrimmedAway(QChar c)
{
    // Spaces and control characters such as tabs or line breaks are trimmed; other whitespace,
    // such as a non-breaking space, is kept.
    return c == QLatin1Char(' ') || c.category() == QChar::Other_Control;
}

} // namespace

QString helpTopicFromCaption(const QString &caption)
{
    if (caption.isEmpty())
        return mainPageTopic;

    QStringView topic(caption);
    const qsizetype bracket = topic.indexOf(QLatin1Char(']'));
    if (bracket >= 0)
        topic = topic.sliced(bracket + 1);

    // The cut characters are tried in turn, not by position. In "A-B: C" the ':' is checked first,
    // giving "A-B".
    for (const QChar cutAt : {QLatin1Char(':'), QLatin1Char('-'), QLatin1Char('(')}) {
        const qsizetype at = topic.indexOf(cutAt);
        if (at >= 0) {
            topic = topic.first(at);
            break;
        }
    }

    // Trimming runs after the cut, so "[x] Providers : list" ends as "Providers".
    while (!topic.isEmpty() && isTrimmedAway(topic.front()))
        topic = topic.sliced(1);
    while (!topic.isEmpty() && isTrimmedAway(topic.back()))
        topic.chop(1);
    return topic.toString();
}

QString helpAddress(const QString &topic)
{
    return QStringLiteral("http://") + QStringLiteral(BRESOLAN_HELP_HOST)
         + QStringLiteral("/index.php/Special:Search?search=")
         + QString::fromLatin1(QUrl::toPercentEncoding(topic))
         + QStringLiteral("&go=Go");
}

QUrl ShowContextHelp(const std::function<bool(const QUrl &)> &opener)
{
    const QWindow *active = QGuiApplication::focusWindow();
    // Without a focus window the caption is empty, which gives the main page topic.
    const QString topic = helpTopicFromCaption(active ? active->title() : QString());
    // The address is already encoded: parsed as encoded text it reaches the browser unchanged.
    const QUrl url = QUrl::fromEncoded(helpAddress(topic).toUtf8(), QUrl::StrictMode);
    const bool opened = opener ? opener(url) : QDesktopServices::openUrl(url);
    // An empty URL means success; otherwise the caller can show the returned address.
    return opened ? QUrl() : url;
}

} // namespace bresolan
