/*
 * Checks the help lookup in three layers: the topic taken from a window caption, the search
 * address built from a topic, and ShowContextHelp, which reads the focused window's title and
 * passes the finished address to a callable that stands in for the browser. The caption table
 * fixes how a caption is cut, and the address table fixes how the topic is percent-encoded as a
 * single query value. The fixture replaces the browser with a lambda that only records each
 * address it receives.
 */
#include "help/QelUtil.h"
#include "SuiteApplication.h"

#include <memory>
#include <vector>

#include <QGuiApplication>
#include <QTest>
#include <QUrlQuery>
#include <QWindow>

#include <gtest/gtest.h>

using namespace bresolan;

namespace {

TEST(HelpTopic, FromTheWindowCaption)
{
    // The cases fix the order of the cuts: text after the first "]", then before a colon,
    // otherwise before a dash, otherwise before a parenthesis, then trimmed. For example, "a:b]
    // c-d" keeps " c-d" after the bracket, has no colon left, and the dash leaves "c". An empty
    // caption gives "Main Page", but a blank one gives an empty topic.
    const struct
    {
        QString caption;
        QString topic;
    } cases[] = {
        {QStringLiteral("Bresolan"), QStringLiteral("Bresolan")},
        {QStringLiteral("[x] Foo: bar"), QStringLiteral("Foo")},
        {QStringLiteral("Report Setup - Billing (2010)"), QStringLiteral("Report Setup")},
        {QStringLiteral("a:b] c-d"), QStringLiteral("c")},
        {QStringLiteral("Totals (all)"), QStringLiteral("Totals")},
        {QString(), QStringLiteral("Main Page")},
        {QStringLiteral("    "), QString()},
        {QStringLiteral("Print Preview]"), QString()},
        // The colon search decides before the dash search, wherever each stands.
        {QStringLiteral("Setup - Billing: 2010"), QStringLiteral("Setup - Billing")},
        {QStringLiteral("Setup (Billing) - 2010"), QStringLiteral("Setup (Billing)")},
        // Only the first "]" counts.
        {QStringLiteral("[a] b] c"), QStringLiteral("b] c")},
        // Control characters go with the spaces at both ends, not inside.
        {QStringLiteral("\t Help\x01Me \r\n"), QStringLiteral("Help\x01Me")},
        {QStringLiteral("Übersicht"), QStringLiteral("Übersicht")},
    };
    for (const auto &c : cases) {
        // The whole table runs as one test, so the trace names the caption that failed.
        SCOPED_TRACE(c.caption.toStdString());
        EXPECT_EQ(helpTopicFromCaption(c.caption), c.topic);
    }
}

TEST(HelpAddress, TopicIsAQueryValue)
{
    const QString prefix = QStringLiteral("/index.php/Special:Search?search=");
    const struct
    {
        QString topic;
        // Plain ASCII, compared after a Latin-1 conversion, so the expected text is exactly the
        // percent-encoded bytes.
        const char *encoded;
    } cases[] = {
        {QStringLiteral("Bresolan"), "Bresolan"},
        {QStringLiteral("Main Page"), "Main%20Page"},
        {QStringLiteral("Report Setup"), "Report%20Setup"},
        {QStringLiteral("a&b"), "a%26b"},
        {QStringLiteral("#"), "%23"},
        {QStringLiteral("1+1=2"), "1%2B1%3D2"},
        {QStringLiteral("100%"), "100%25"},
        {QStringLiteral("Übersicht"), "%C3%9Cbersicht"},
        {QString(), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.topic.toStdString());
        const QString address = helpAddress(c.topic);
        ASSERT_TRUE(address.startsWith(QStringLiteral("http://")));
        // A space becomes %20 rather than "+", and &, #, +, = and % are escaped so the topic
        // cannot end the value or start a fragment. Non-ASCII text is encoded from its UTF-8
        // bytes, so "Ü" gives %C3%9C.
        EXPECT_TRUE(address.endsWith(prefix + QString::fromLatin1(c.encoded) + QStringLiteral("&go=Go")))
            << address.toStdString();

        // Handed on as a URL it is neither decoded nor encoded twice.
        const QUrl url = QUrl::fromEncoded(address.toUtf8(), QUrl::StrictMode);
        ASSERT_TRUE(url.isValid());
        EXPECT_EQ(url.scheme(), QStringLiteral("http"));
        EXPECT_FALSE(url.host().isEmpty());
        EXPECT_EQ(url.path(), QStringLiteral("/index.php/Special:Search"));
        // Re-encoding the parsed URL gives back the same text, so the address is already in its
        // final encoded form.
        EXPECT_EQ(QString::fromLatin1(url.toEncoded()), address);
        const QUrlQuery query(url);
        // Fully decoding the value must return the original topic, including "+" and "%", which
        // shows nothing was encoded twice.
        EXPECT_EQ(query.queryItemValue(QStringLiteral("search"), QUrl::FullyDecoded), c.topic);
        EXPECT_EQ(query.queryItemValue(QStringLiteral("go")), QStringLiteral("Go"));
        EXPECT_FALSE(url.hasFragment());
    }
}

class ShowContextHelpTest : public SuiteApplication<QGuiApplication>
{
protected:
    // Runs the lookup with the test seam in place of the browser; the addresses it was handed.
    static std::vector<QByteArray> openedAddresses()
    {
        std::vector<QByteArray> opened;
        ShowContextHelp([&opened](const QUrl &url) {
            opened.push_back(url.toEncoded());
            // Returning false checks that a refused open does not make ShowContextHelp try again:
            // each case expects exactly one address.
            return false; // a failure to open is ignored
        });
        return opened;
    }
};

TEST_F(ShowContextHelpTest, WithoutAnActiveWindowSearchesTheMainPage)
{
    // With no window in focus there is no caption, and the lookup falls back to the same topic as
    // an empty caption.
    ASSERT_EQ(QGuiApplication::focusWindow(), nullptr);
    const std::vector<QByteArray> opened = openedAddresses();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened.front().endsWith("/index.php/Special:Search?search=Main%20Page&go=Go"))
        << opened.front().toStdString();
}

TEST_F(ShowContextHelpTest, SearchesForTheActiveWindowsCaption)
{
    QWindow window;
    window.setTitle(QStringLiteral("Report Setup - Billing (2010)"));
    window.show();
    window.requestActivate();
    // Activation is asynchronous; without this wait focusWindow could still be null, and the
    // search would go to Main Page.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    std::vector<QByteArray> opened = openedAddresses();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened.front().endsWith("/index.php/Special:Search?search=Report%20Setup&go=Go"))
        << opened.front().toStdString();

    // The title is read again on each call, so retitling the same window changes the next search.
    window.setTitle(QStringLiteral("Bresolan"));
    opened = openedAddresses();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened.front().endsWith("/index.php/Special:Search?search=Bresolan&go=Go"));

    // An empty title maps to Main Page, just as having no window does.
    window.setTitle(QString());
    opened = openedAddresses();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened.front().endsWith("?search=Main%20Page&go=Go"));
}

} // namespace
