#pragma once
// The exact share behind a share text, for the tooltip of a share cell or footer share:
//     "61 of 140 visits = 43.571 %"
// and, when the text shown reaches a band threshold (20 or 30) that the exact share does not
// (19.96 shows "20.0%" on a red band), a second line with the exact distance:
//     "0.04 points under 20 %"
// Worked out from the counts in integers, never from the rounded double.

#include <QChar>
#include <QString>
#include <QtGlobal>

namespace bresolan {

// medicaid, total: the pair's counts (a row's or the footer's sums); shownText: the share text
// the cell or footer shows for them ("20.0%", ".3%"); decimalSeparator: the one in shownText and
// in the explanation. Empty when shownText is empty (a blank footer).
QString shareExplanation(qint64 medicaid, qint64 total, const QString &shownText, QChar decimalSeparator);

// The exact share and its band in words, for a reader who cannot see the colour:
//     "29.965 %, under 30 %"    "30.000 %, 30 % or more"    "4.000 %, under 20 %"
// bandFloor: the lower bound of the band the cell is coloured with (0, 20 or 30), so that the
// words always agree with the colour; the share keeps as many decimals as it needs not to
// read as a bound it does not reach.
QString shareDescription(qint64 medicaid, qint64 total, int bandFloor, QChar decimalSeparator);

// p ÷ q (p >= 0, q > 0) written with `decimals` decimals, rounded half up: exact for any counts.
QString exactQuotientText(qint64 p, qint64 q, int decimals, QChar decimalSeparator);

} // namespace bresolan
