#include "stats/MedicaidShare.h"
#include "stats/ShareExplanation.h"

#include <gtest/gtest.h>

using namespace bresolan;

namespace {

struct ExplanationCase
{
    qint64 medicaid;
    qint64 total;
    const char *expected; // with a point as decimal separator
};

// The explanation of a row's share, beside the text the grid shows for it.
TEST(ShareExplanation, ExactShareAndTheThresholdTheTextReachesWithoutIt)
{
    const ExplanationCase cases[] = {
        {61, 140, "61 of 140 visits = 43.571 %"},
        {0, 0, "0 of 0 visits = 0.000 %"},
        {0, 17, "0 of 17 visits = 0.000 %"},
        {1, 1, "1 of 1 visit = 100.000 %"},
        {1, 3, "1 of 3 visits = 33.333 %"},
        {2, 3, "2 of 3 visits = 66.667 %"},                         // half up in the third decimal
        {1, 8, "1 of 8 visits = 12.500 %"},
        {1999, 2000, "1999 of 2000 visits = 99.950 %"},              // shows 100.0%, no threshold there
        // Shows 20.0% on a red band: the second line says by how much it falls short.
        {499, 2500, "499 of 2500 visits = 19.960 %\n0.04 points under 20 %"},
        // Shows 30.0%: only the threshold it does not reach is named.
        {5999, 20000, "5999 of 20000 visits = 29.995 %\n0.005 points under 30 %"},
        // A shortfall too small for two decimals gets as many as reach its first digit, never "0.00".
        {19952, 100000, "19952 of 100000 visits = 19.952 %\n0.05 points under 20 %"},   // 0.048, rounded
        {199999, 1000000, "199999 of 1000000 visits = 19.9999 %\n0.0001 points under 20 %"},
        {1999999999, 10000000000LL, "1999999999 of 10000000000 visits = 19.99999999 %\n0.00000001 points under 20 %"},
        // The share itself never reads as the threshold it misses: 19.9995 is not "20.000".
        {39999, 200000, "39999 of 200000 visits = 19.9995 %\n0.0005 points under 20 %"},
        // Exactly on a threshold, or shown below it: one line.
        {1, 5, "1 of 5 visits = 20.000 %"},
        {3, 10, "3 of 10 visits = 30.000 %"},
        {3989, 20000, "3989 of 20000 visits = 19.945 %"},            // shows 19.9%
    };
    for (const ExplanationCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.medicaid << " of " << c.total);
        const QString shown = c.total <= INT32_MAX
                                  ? shareDisplayText(medicaidShare(qint32(c.medicaid), qint32(c.total)), QLatin1Char('.'))
                                  : footerShareText(c.medicaid, c.total, QLatin1Char('.'));
        EXPECT_EQ(shareExplanation(c.medicaid, c.total, shown, QLatin1Char('.')), QString::fromUtf8(c.expected));
    }
}

TEST(ShareExplanation, FooterTextsRegionalSeparatorAndBlankFooter)
{
    // The footer writes "0.0%" and "20.0%" with the user's separator; the explanation uses it too.
    EXPECT_EQ(shareExplanation(499, 2500, footerShareText(499, 2500, QLatin1Char(',')), QLatin1Char(',')),
              QStringLiteral("499 of 2500 visits = 19,960 %\n0,04 points under 20 %"));
    EXPECT_EQ(shareExplanation(0, 4, footerShareText(0, 4, QLatin1Char(',')), QLatin1Char(',')),
              QStringLiteral("0 of 4 visits = 0,000 %"));
    // No row in the view: the footer is blank, and so is its explanation.
    EXPECT_EQ(shareExplanation(0, 0, QString(), QLatin1Char('.')), QString());
}

} // namespace

// What a screen reader hears for a share cell: the exact share and its band, which follows the
// colour the cell is painted with (its stored number), never the rounded text.
TEST(ShareExplanation, DescriptionGivesTheExactShareAndTheBandOfItsColour)
{
    const struct
    {
        qint64 medicaid, total;
        int bandFloor;
        const char *expected;
    } cases[] = {
        {86, 287, 20, "29.965 %, under 30 %"}, // shows 30.0% on a yellow band
        {499, 2500, 0, "19.960 %, under 20 %"},
        {3, 10, 30, "30.000 %, 30 % or more"},
        {1, 5, 20, "20.000 %, under 30 %"},
        {61, 140, 30, "43.571 %, 30 % or more"},
        {0, 0, 0, "0.000 %, under 20 %"},
        {39999, 200000, 0, "19.9995 %, under 20 %"}, // never reads as the bound it misses
        {599999, 2000000, 20, "29.99995 %, under 30 %"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.medicaid << " of " << c.total);
        EXPECT_EQ(shareDescription(c.medicaid, c.total, c.bandFloor, QLatin1Char('.')), QString::fromUtf8(c.expected));
    }
    EXPECT_EQ(shareDescription(86, 287, 20, QLatin1Char(',')), QStringLiteral("29,965 %, under 30 %"));
}
