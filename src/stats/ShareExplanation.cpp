#include "stats/ShareExplanation.h"

#include <optional>
#include <string>

namespace bresolan {

namespace {

constexpr int kShareDecimals = 3;
constexpr int kThresholds[] = {30, 20}; // the band bounds, highest first

// The number a share text shows, in tenths: "20.0%" gives 200, ".3%" gives 3; none when the
// text is not a share text (NAN, INF).
std::optional<qint64> shownTenths(const QString &text, QChar decimalSeparator)
{
    QString digits = text;
    if (digits.endsWith(QLatin1Char('%')))
        digits.chop(1);
    const qsizetype separator = digits.indexOf(decimalSeparator);
    if (separator < 0 || separator != digits.size() - 2)
        return std::nullopt;
    digits.remove(separator, 1);
    bool ok = false;
    const qint64 tenths = digits.toLongLong(&ok);
    if (!ok || tenths < 0)
        return std::nullopt;
    return tenths;
}

// 10^n as a count of units; shortfalls below 10^-18 points cannot arise from 64-bit counts.
qint64 pow10(int n)
{
    qint64 value = 1;
    for (int i = 0; i < n && i < 18; ++i)
        value *= 10;
    return value;
}

} // namespace

QString exactQuotientText(qint64 p, qint64 q, int decimals, QChar decimalSeparator)
{
    // Long division, digit by digit, so nothing overflows and nothing is rounded on the way.
    const qint64 integerPart = p / q;
    qint64 remainder = p % q;
    std::string fraction;
    for (int i = 0; i < decimals; ++i) {
        const qint64 next = remainder * 10; // remainder < q, so this fits while q < 2^59
        fraction += char('0' + next / q);
        remainder = next % q;
    }
    std::string whole = std::to_string(integerPart);
    // Half up: the next digit decides.
    if (remainder * 10 / q >= 5) {
        int i = int(fraction.size()) - 1;
        while (i >= 0 && fraction[std::size_t(i)] == '9')
            fraction[std::size_t(i--)] = '0';
        if (i >= 0)
            ++fraction[std::size_t(i)];
        else
            whole = std::to_string(integerPart + 1);
    }
    QString text = QString::fromStdString(whole);
    if (decimals > 0)
        text += decimalSeparator + QString::fromStdString(fraction);
    return text;
}

QString shareDescription(qint64 medicaid, qint64 total, int bandFloor, QChar decimalSeparator)
{
    const qint64 numerator = total > 0 ? medicaid * 100 : 0;
    const qint64 denominator = total > 0 ? total : 1;
    // Enough decimals that a share under a bound never reads as the bound (29.9996 is not "30.000").
    int decimals = kShareDecimals;
    for (const int threshold : kThresholds) {
        if (qint64(threshold) * denominator <= numerator)
            continue;
        while (decimals < 18
               && exactQuotientText(numerator, denominator, decimals, decimalSeparator)
                      == QString::number(threshold) + decimalSeparator + QString(decimals, QLatin1Char('0')))
            ++decimals;
    }
    const QString band = bandFloor >= 30   ? QStringLiteral("30 % or more")
                         : bandFloor >= 20 ? QStringLiteral("under 30 %")
                                           : QStringLiteral("under 20 %");
    return QStringLiteral("%1 %, %2").arg(exactQuotientText(numerator, denominator, decimals, decimalSeparator), band);
}

QString shareExplanation(qint64 medicaid, qint64 total, const QString &shownText, QChar decimalSeparator)
{
    if (shownText.isEmpty())
        return {};
    const QString visits = total == 1 ? QStringLiteral("visit") : QStringLiteral("visits");
    // A total of 0 has the share 0, as the grid shows it.
    const qint64 numerator = total > 0 ? medicaid * 100 : 0;
    const qint64 denominator = total > 0 ? total : 1;
    const auto line = [&](const QString &exact) {
        return QStringLiteral("%1 of %2 %3 = %4 %").arg(medicaid).arg(total).arg(visits, exact);
    };

    const std::optional<qint64> shown = shownTenths(shownText, decimalSeparator);
    for (const int threshold : kThresholds) {
        // The text reaches the threshold and the exact share, 100 m / t, does not.
        const qint64 shortfall = qint64(threshold) * denominator - numerator; // in 1 / t points
        if (!shown || *shown < threshold * 10 || shortfall <= 0)
            continue;
        // Enough decimals that neither the share reads as the threshold nor the distance as 0.
        const auto reads = [&](const QString &text, qint64 whole) {
            return text == QString::number(whole) + decimalSeparator
                               + QString(text.size() - QString::number(whole).size() - 1, QLatin1Char('0'));
        };
        int shareDecimals = kShareDecimals;
        while (reads(exactQuotientText(numerator, denominator, shareDecimals, decimalSeparator), threshold))
            ++shareDecimals;
        // The distance gets two decimals, or as many as reach its first significant digit.
        int distanceDecimals = 2;
        while (distanceDecimals < 18 && shortfall * pow10(distanceDecimals) < denominator)
            ++distanceDecimals;
        return line(exactQuotientText(numerator, denominator, shareDecimals, decimalSeparator))
               + QStringLiteral("\n%1 points under %2 %")
                     .arg(exactQuotientText(shortfall, denominator, distanceDecimals, decimalSeparator))
                     .arg(threshold);
    }
    return line(exactQuotientText(numerator, denominator, kShareDecimals, decimalSeparator));
}

} // namespace bresolan
