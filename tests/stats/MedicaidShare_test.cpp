#include "stats/MedicaidShare.h"
#include "stats/VisitRow.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace bresolan;

namespace {

const QChar point('.');
const QChar comma(',');

// ---- the share number ----

struct ShareCase
{
    qint32 medicaid;
    qint32 total;
    double share;
    const char *shown;
};

TEST(MedicaidShare, CountsGiveTheShareAndItsText)
{
    const ShareCase cases[] = {
        {0, 0, 0.0, ".0%"},
        {1, 3, 100.0 / 3.0, "33.3%"},
        {1, 8, 12.5, "12.5%"},
        {49, 400, 12.25, "12.3%"},
        {1, 400, 0.25, ".3%"},
        {3, 2000, 0.15, ".1%"},
        {1, 3000, 1.0 / 30.0, ".0%"},
        {1999, 2000, 99.95, "100.0%"},
        {7, 7, 100.0, "100.0%"},
        {2, 5, 40.0, "40.0%"},
        {499, 2500, 19.96, "20.0%"},
        {0, 17, 0.0, ".0%"},
    };
    for (const ShareCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.medicaid << " of " << c.total);
        const double share = medicaidShare(c.medicaid, c.total);
        EXPECT_EQ(share, c.share);
        EXPECT_EQ(shareDisplayText(share, point), QString::fromLatin1(c.shown));
    }
    // The text rounds up, the number stays below the band bound.
    EXPECT_LT(medicaidShare(499, 2500), 20.0);
}

TEST(MedicaidShare, ProductIsFormedBeforeTheQuotientInExtendedPrecision)
{
    // In doubles, 1 ÷ 3 × 100 gives 33.33333333333333; the product first gives 100 ÷ 3.
    EXPECT_EQ(medicaidShare(1, 3), static_cast<double>(100.0L / 3.0L));
    EXPECT_EQ(medicaidShare(1, 3), 33.333333333333336);
    EXPECT_NE(medicaidShare(1, 3), 1.0 / 3.0 * 100.0);
    // Counts near the 32-bit limit: the product does not overflow.
    EXPECT_EQ(medicaidShare(2147483647, 2147483647), 100.0);
    EXPECT_DOUBLE_EQ(medicaidShare(1073741823, 2147483646), 50.0);
}

TEST(MedicaidShare, CalcFieldsFillsBothPairsIndependently)
{
    VisitRow row;
    row.totalBilled = 0;
    row.mcBilled = 0;
    row.totalRender = 5;
    row.mcRender = 2;
    row.pctBilled = 77; // stale values from a former calculation are overwritten
    row.pctRender = 77;
    qryATCalcFields(row);
    EXPECT_EQ(row.pctBilled, 0.0);
    EXPECT_EQ(row.pctRender, 40.0);
    EXPECT_EQ(shareDisplayText(row.pctBilled, point), QStringLiteral(".0%"));
    EXPECT_EQ(shareDisplayText(row.pctRender, point), QStringLiteral("40.0%"));

    row.totalBilled = 400;
    row.mcBilled = 49;
    qryATCalcFields(row);
    EXPECT_EQ(row.pctBilled, 12.25);
    EXPECT_EQ(row.pctRender, 40.0);
}

// ---- the cell text ----

TEST(ShareDisplayText, StoredValuesFromTheFormatTable)
{
    const struct
    {
        double stored;
        const char *withPoint;
        const char *withComma;
    } cases[] = {
        {0.0, ".0%", ",0%"},
        {0.04, ".0%", ",0%"},
        {0.05, ".1%", ",1%"},
        {0.15, ".1%", ",1%"},        // stored as 0.149999999999999994…
        {0.25, ".3%", ",3%"},        // exactly halfway: up
        {0.96, "1.0%", "1,0%"},
        {5.0, "5.0%", "5,0%"},
        {12.25, "12.3%", "12,3%"},
        {100.0 / 3.0, "33.3%", "33,3%"},
        {99.95, "100.0%", "100,0%"}, // carry adds a digit
        {100.0, "100.0%", "100,0%"},
        {9.95, "9.9%", "9,9%"},       // stored as 9.9499999999999992894…
        {0.94999999999999996, ".9%", ",9%"},
        {-0.0, ".0%", ",0%"},
        {1234.56, "1234.6%", "1234,6%"}, // no thousands separator
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << c.stored);
        EXPECT_EQ(shareDisplayText(c.stored, point), QString::fromLatin1(c.withPoint));
        EXPECT_EQ(shareDisplayText(c.stored, comma), QString::fromLatin1(c.withComma));
    }
}

TEST(ShareDisplayText, EighteenDigitsDecideNotTheExactBinaryValue)
{
    // 0.35 is stored as 0.34999999999999997779…; at 18 digits it reads 0.349999999999999978.
    EXPECT_EQ(shareDisplayText(0.35, point), QStringLiteral(".3%"));
    // 0.45 is stored as 0.450000000000000011102…: up.
    EXPECT_EQ(shareDisplayText(0.45, point), QStringLiteral(".5%"));
    // The double next below 12.25 is 12.2499999999999982236431605997495353221893310546875;
    // its 18 digits are 12.2499999999999982: down.
    EXPECT_EQ(shareDisplayText(std::nextafter(12.25, 0.0), point), QStringLiteral("12.2%"));
}

// ---- the footer ----

TEST(FooterShareText, ShareOfTheColumnTotals)
{
    const struct
    {
        qint64 medicaid;
        qint64 total;
        const char *withPoint;
        const char *withComma;
    } cases[] = {
        {45, 180, "25.0%", "25,0%"},
        {7, 7, "100.0%", "100,0%"},
        {49, 400, "12.3%", "12,3%"},
        {247, 2000, "12.4%", "12,4%"},
        {0, 0, "0.0%", "0,0%"},      // rows in view but no visit of that kind
        {0, 12, "0.0%", "0,0%"},
        {1, 3000, "0.0%", "0,0%"},
        {1, 400, "0.3%", "0,3%"},
        {1, 3, "33.3%", "33,3%"},
        {1999, 2000, "100.0%", "100,0%"},
        {3, 2000, "0.2%", "0,2%"},   // 0.15 in extended precision reads 0.150000000000000000
        {21, 80, "26.3%", "26,3%"},  // 26.2499999999999999983 in extended precision reads 26.2500000000000000
        {5000000000LL, 10000000000LL, "50.0%", "50,0%"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.medicaid << " of " << c.total);
        EXPECT_EQ(footerShareText(c.medicaid, c.total, point), QString::fromLatin1(c.withPoint));
        EXPECT_EQ(footerShareText(c.medicaid, c.total, comma), QString::fromLatin1(c.withComma));
    }
}

TEST(FooterSumText, WholeNumberWithoutSeparators)
{
    EXPECT_EQ(footerSumText(0), QStringLiteral("0"));
    EXPECT_EQ(footerSumText(45), QStringLiteral("45"));
    EXPECT_EQ(footerSumText(1234567), QStringLiteral("1234567"));
    EXPECT_EQ(footerSumText(9000000000LL), QStringLiteral("9000000000"));
}

// ---- agreement with an oracle that works from the value's exact decimal expansion ----

// A non-negative number as decimal digits: `digits` without leading or trailing zeros (empty
// for zero), `pointAt` the count of digits before the decimal point (0 or less when the number
// is below 0.1: that many zeros follow the point before the digits).
struct Decimal
{
    std::string digits;
    int pointAt = 0;
};

// The exact value of a finite long double, digit for digit, with integer arithmetic only: the
// value is m × 2^e with a 64-bit m; for e < 0 that is m × 5^-e ÷ 10^-e.
Decimal exactDecimal(long double value)
{
    if (value == 0)
        return {};
    int exponent = 0;
    const long double fraction = std::frexp(value, &exponent); // value = fraction × 2^exponent
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
    EXPECT_EQ(std::ldexp(static_cast<long double>(mantissa), exponent - 64), value) << "not exact";
    int power2 = exponent - 64;

    constexpr std::uint32_t kBase = 1000000000; // limbs of nine decimal digits, lowest first
    std::vector<std::uint32_t> limbs{std::uint32_t(mantissa % kBase), std::uint32_t(mantissa / kBase % kBase),
                                     std::uint32_t(mantissa / kBase / kBase)};
    const auto multiply = [&limbs](std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (std::uint32_t &limb : limbs) {
            const std::uint64_t product = std::uint64_t(limb) * factor + carry;
            limb = std::uint32_t(product % kBase);
            carry = product / kBase;
        }
        for (; carry > 0; carry /= kBase)
            limbs.push_back(std::uint32_t(carry % kBase));
    };
    int fractionDigits = 0;
    for (; power2 > 0; power2 -= std::min(power2, 20))
        multiply(1u << std::min(power2, 20));
    for (fractionDigits = -power2; power2 < 0; power2 += std::min(-power2, 13)) {
        std::uint32_t five = 1;
        for (int i = 0; i < std::min(-power2, 13); ++i)
            five *= 5;
        multiply(five);
    }

    std::string digits;
    for (auto limb = limbs.rbegin(); limb != limbs.rend(); ++limb) {
        char nine[16];
        std::snprintf(nine, sizeof nine, "%09u", unsigned(*limb));
        digits += nine;
    }
    digits.erase(0, digits.find_first_not_of('0'));
    const int pointAt = int(digits.size()) - fractionDigits;
    digits.erase(digits.find_last_not_of('0') + 1); // trailing zeros say nothing
    return {digits, pointAt};
}

// Rounds the digit string to `count` significant digits, to nearest with a tie to even.
Decimal toSignificantDigits(Decimal d, std::size_t count)
{
    if (d.digits.size() <= count)
        return d;
    const std::string tail = d.digits.substr(count);
    d.digits.resize(count);
    const bool beyondHalf = tail[0] > '5' || (tail[0] == '5' && tail.find_first_not_of('0', 1) != std::string::npos);
    const bool tie = tail[0] == '5' && !beyondHalf;
    if (beyondHalf || (tie && (d.digits.back() - '0') % 2 == 1)) {
        int i = int(count) - 1;
        for (; i >= 0 && d.digits[std::size_t(i)] == '9'; --i)
            d.digits[std::size_t(i)] = '0';
        if (i >= 0) {
            ++d.digits[std::size_t(i)];
        } else {
            d.digits.insert(d.digits.begin(), '1');
            d.digits.pop_back();
            ++d.pointAt;
        }
    }
    return d;
}

// The value × 10 cut after the first decimal, half up.
std::uint64_t tenthsHalfUp(const Decimal &d)
{
    const int kept = d.pointAt + 1;
    std::uint64_t tenths = 0;
    for (int i = 0; i < kept; ++i)
        tenths = tenths * 10 + (i < int(d.digits.size()) ? std::uint64_t(d.digits[std::size_t(i)] - '0') : 0);
    const bool up = kept >= 0 && kept < int(d.digits.size()) && d.digits[std::size_t(kept)] >= '5';
    return tenths + (up ? 1 : 0);
}

// The display rule: the stored value as its 18-significant-digit decimal text, then cut.
std::uint64_t displayedTenths(long double value)
{
    return tenthsHalfUp(toSignificantDigits(exactDecimal(value), 18));
}

std::string expectedText(std::uint64_t tenths, bool writeZeroIntegerPart)
{
    const std::uint64_t integerPart = tenths / 10;
    std::string text = integerPart == 0 && !writeZeroIntegerPart ? std::string() : std::to_string(integerPart);
    return text + "." + std::to_string(tenths % 10) + "%";
}

TEST(ShareTexts, OracleReadsTheExactExpansionAndItsEighteenDigits)
{
    // 0.15 is stored as 0.1499999999999999944488848768742172978818416595458984375.
    const Decimal fifteen = exactDecimal(0.15);
    EXPECT_EQ(fifteen.digits, "1499999999999999944488848768742172978818416595458984375");
    EXPECT_EQ(fifteen.pointAt, 0);
    EXPECT_EQ(exactDecimal(1234.5).digits, "12345");
    EXPECT_EQ(exactDecimal(1234.5).pointAt, 4);
    EXPECT_EQ(exactDecimal(0.0625).pointAt, -1);
    // The footer's 21 ÷ 80 × 100 in extended precision lies just below 26.25: cut from its exact
    // value it is 26.2, from its 18 digits (26.2500000000000000) 26.3. The rule is the latter.
    const long double footer = 21.0L / 80.0L * 100.0L;
    EXPECT_EQ(tenthsHalfUp(exactDecimal(footer)), 262u);
    EXPECT_EQ(displayedTenths(footer), 263u);
    EXPECT_EQ(footerShareText(21, 80, point), QStringLiteral("26.3%"));
}

TEST(ShareTexts, CellAndFooterTextsMatchTheEighteenDigitRuleWorkedOutFromTheExactValueForCountsUpTo3000)
{
    int checked = 0;
    for (qint32 total = 1; total <= 3000; ++total) {
        const qint32 step = total <= 400 ? 1 : 17;
        for (qint32 medicaid = 0; medicaid <= total; medicaid += (medicaid < 3 || total - medicaid < 3) ? 1 : step) {
            const double share = medicaidShare(medicaid, total);
            const QString cell = shareDisplayText(share, point);
            const std::string expectedCell = expectedText(displayedTenths(share), false);
            if (cell.toStdString() != expectedCell) {
                ADD_FAILURE() << medicaid << " of " << total << ": cell " << cell.toStdString()
                              << ", expected " << expectedCell;
                return;
            }
            const long double footer = static_cast<long double>(medicaid) / total * 100.0L;
            const QString footerText = footerShareText(medicaid, total, point);
            const std::string expectedFooter = expectedText(displayedTenths(footer), true);
            if (footerText.toStdString() != expectedFooter) {
                ADD_FAILURE() << medicaid << " of " << total << ": footer " << footerText.toStdString()
                              << ", expected " << expectedFooter;
                return;
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 100000);
}

} // namespace
