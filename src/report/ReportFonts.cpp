#include "report/ReportFonts.h"

#include <QDir>
#include <QFontDatabase>
#include <QStringList>

#include <mutex>

#ifndef BRESOLAN_REPORT_FONT_DIR
#define BRESOLAN_REPORT_FONT_DIR "/usr/share/fonts/truetype/liberation"
#endif

namespace bresolan {

namespace {

struct ReportFamilies
{
    QString sans;
    QString serif;
    bool loaded = false;
};

// The family the files of one typeface (all of them must load) give, or empty.
QString loadFamily(const QStringList &files)
{
    QString family;
    for (const QString &file : files) {
        const int id = QFontDatabase::addApplicationFont(QDir(reportFontFolder()).filePath(file));
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty())
            return {};
        family = families.front();
    }
    return family;
}

const ReportFamilies &families()
{
    static ReportFamilies loaded;
    static std::once_flag once;
    std::call_once(once, [] {
        loaded.sans = loadFamily({QStringLiteral("LiberationSans-Regular.ttf"), QStringLiteral("LiberationSans-Bold.ttf"),
                                  QStringLiteral("LiberationSans-Italic.ttf"),
                                  QStringLiteral("LiberationSans-BoldItalic.ttf")});
        loaded.serif = loadFamily({QStringLiteral("LiberationSerif-Bold.ttf")});
        loaded.loaded = !loaded.sans.isEmpty() && !loaded.serif.isEmpty();
    });
    return loaded;
}

// The fonts' own advances, not the ones hinting (which the font configuration decides) rounds
// them to: where each glyph goes is then the same on every machine.
void unhinted(QFont &font)
{
    font.setHintingPreference(QFont::PreferNoHinting);
}

} // namespace

QString reportFontFolder()
{
    return QStringLiteral(BRESOLAN_REPORT_FONT_DIR);
}

bool reportFontsLoaded()
{
    return families().loaded;
}

QFont reportCellFont(const QFont &font)
{
    QFont cell = font;
    // A glyph the files lack (a name in another script) still prints, from a system font.
    if (!families().sans.isEmpty())
        cell.setFamily(families().sans);
    unhinted(cell);
    return cell;
}

QFont reportTitleFont()
{
    QFont font(families().serif.isEmpty() ? QStringLiteral("Times New Roman") : families().serif);
    font.setStyleHint(QFont::Serif);
    font.setPointSizeF(14);
    font.setBold(true);
    unhinted(font);
    return font;
}

} // namespace bresolan
