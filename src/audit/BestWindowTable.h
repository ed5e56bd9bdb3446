#pragma once
// The best windows as a table: one line per provider row the grid shows for the whole span,
// in the grid's order, then one line for the practice, with the texts the grid would show for
// each window. bresolan-report prints it; the window's dialog shows and saves it.

#include "audit/PracticeDays.h"
#include "audit/WindowFinder.h"
#include "grid/GridColumns.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace bresolan {

struct BestWindowLine
{
    bool practice = false;
    qint32 addrId = 0;              // empty on the practice line
    QString name;                   // the provider's name, or "Practice"
    std::optional<QDate> start;     // none: no window holds a visit on the basis
    std::optional<QDate> end;
    qint64 total = 0;
    qint64 medicaid = 0;
    QString shareText;              // row format ("#.0%"), or the footer's ("%.1f%") for the practice
    std::optional<ShareBand> band;  // as the grid colours the share
    QString meets;                  // "30%", "20%" or empty, by the exact share
    ShareCurve curve;               // the rolling share, when the search was asked to keep it
};

// Which lines keep their rolling share (ShareCurve), slid in the same pass that finds the
// windows: none, every line, the practice's, or the practice's and one provider's.
struct CurveRequest
{
    enum class Lines { None, Every, Practice, PracticeAndOne };
    Lines lines = Lines::None;
    qint32 addrId = 0; // the one provider, for PracticeAndOne

    bool keeps(qint32 provider) const
    {
        return lines == Lines::Every || (lines == Lines::PracticeAndOne && provider == addrId);
    }
    bool keepsPractice() const { return lines != Lines::None; }
};

struct BestWindowTable
{
    QDate first;
    QDate last;
    int length = 0;
    WindowBasis basis = WindowBasis::Rendered;
    std::vector<BestWindowLine> lines; // providers, then the practice
};

constexpr int kDefaultWindowLength = 90;
constexpr int kLongestWindow = 366;

// Throws BresolanError naming what is wrong: an empty date in the span, a length that is not
// 1 .. 366, or a span shorter than the window.
void checkBestWindowRequest(const std::optional<QDate> &first, const std::optional<QDate> &last, int length);

// Reads a window length as given on a command line or in a field: a whole number from 1 to 366;
// anything else throws BresolanError.
int parseWindowLength(const QString &text);

// "30%" when medicaid / total reaches 30 %, "20%" when it reaches 20 %, else empty.
QString meetsText(qint64 medicaid, qint64 total);

// The table from counts already read.
BestWindowTable bestWindowTable(const PracticeDays &practice, int length, WindowBasis basis, bool allRows,
                                QChar decimalSeparator, const CurveRequest &curves = {});

// Checks the request, reads the span once and finds the windows.
BestWindowTable findBestWindowTable(DatabaseConnection &connection, const std::optional<QDate> &first,
                                    const std::optional<QDate> &last, int length, WindowBasis basis, bool allRows,
                                    QChar decimalSeparator, const CurveRequest &curves = {});

// Captions: Prov ID, Provider Name, Window Start, Window End, the basis's three columns, Meets.
QStringList bestWindowCaptions(WindowBasis basis);
// One line's cells under those captions, dates written by `date` (empty cells without a window).
QStringList bestWindowCells(const BestWindowLine &line, const std::function<QString(const QDate &)> &date);

} // namespace bresolan
