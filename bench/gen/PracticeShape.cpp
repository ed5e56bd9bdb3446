/*
 * Generates the benchmark practice deterministically. practiceProviders derives every provider
 * field from its index, and TransactionStream turns those providers into rows. The stream draws
 * from one pseudo-random state, so each row depends on every draw made before it, and adding,
 * removing or reordering a random() or uniform() call changes all later rows. Dates advance evenly
 * through the weekdays of the span, while the renderer is picked by weight.
 */
#include "PracticeShape.h"

#include <algorithm>
#include <array>

namespace gen {

namespace {

constexpr std::array<const char *, 19> kVisitCodes = {"99201", "99202", "99203", "99204", "99205", "99212", "99213",
                                                      "99214", "99215", "99381", "99382", "99383", "99384", "99385",
                                                      "99391", "99392", "99393", "99394", "99395"};
// Codes counted nowhere, among them the ones between 99205 and 99212.
constexpr std::array<const char *, 12> kOtherCodes = {"99206", "99207", "99208", "99209", "99210", "99211",
                                                      "99396", "90658", "36415", "85025", "93000", "81002"};
constexpr std::array<const char *, 3> kMedicaid = {"MCD", "MCDHMO", "CHIP"};
constexpr std::array<const char *, 5> kOthers = {"MCR", "BCBS", "AETNA", "UHC", "SELF"};

constexpr std::array<const char *, 24> kLastNames = {
    "Alvarez", "O'Brien", "Nguyen", "Washington", "Kowalski", "Haddad", "Fitzgerald", "Okafor",
    "Lindqvist", "Moreau", "Patel", "Schmidt", "Yamamoto", "Brennan", "Delgado", "Ivanova",
    "Thompson", "Castillo", "Adeyemi", "Reyes", "M\xfcller", "Sk\xe5ne", "Garc\xed" "a", "Novak"};
constexpr std::array<const char *, 16> kFirstNames = {"Maria", "Kathleen", "Thanh", "Denise", "Peter", "Samir",
                                                      "Anne", "Chinedu", "Erik", "C\xe9line", "Anjali", "J\xfcrgen",
                                                      "Kenji", "Siobhan", "Rosa", "Luis"};
constexpr std::array<const char *, 4> kTitles = {"MD", "DO", "NP", "PA-C"};

// Days since 17 November 1858 of a civil date (proleptic Gregorian).
int dayNumber(int year, int month, int day)
{
    // Counting years from March puts the leap day last, so January and February belong to the
    // previous year: 1 January 1970 gives y 1969, era 4, yoe 369, doy 306, doe 135080 and unixDays
    // 0.
    const int y = year - (month <= 2);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const int unixDays = era * 146097 + doe - 719468;
    return unixDays + 40587; // 1 January 1970 is day 40587
}

} // namespace

std::vector<Provider> practiceProviders(int listedProviders)
{
    std::vector<Provider> providers;
    // One unlisted provider per twenty listed, rounded up: 60 listed gives 3 unlisted, and 61
    // gives 4.
    const int unlisted = (listedProviders + 19) / 20;
    for (int i = 0; i < listedProviders + unlisted; ++i) {
        Provider p;
        p.addrId = 101 + i;
        // The last name cycles every 24 providers, the first name steps by 7 and shifts after each
        // full cycle of last names, and the title changes every three providers; the trailing
        // addr_id keeps every name distinct.
        p.sigName = std::string(kLastNames[static_cast<std::size_t>(i) % kLastNames.size()]) + ", "
                    + kFirstNames[static_cast<std::size_t>(i * 7 + i / 24) % kFirstNames.size()] + " "
                    + kTitles[static_cast<std::size_t>(i / 3) % kTitles.size()] + " #" + std::to_string(p.addrId);
        if (i < listedProviders) {
            p.typeProvider = i % 10 == 7 ? 2 : 1;
            // The rate runs from 0.02 to 0.45 in steps of 0.01; for example, i = 1 gives 0.02 + 37
            // / 100 = 0.39.
            p.medicaidRate = 0.02 + static_cast<double>((i * 37) % 44) / 100.0;
            p.weight = 4 + (i * 7) % 7;
            // Every sixth provider's visits are billed under the provider before it.
            p.billedBy = i % 6 == 3 ? p.addrId - 1 : p.addrId;
        } else {
            const int kind = i % 3;
            p.typeProvider = kind == 0 ? std::optional<int>(0) : kind == 1 ? std::optional<int>(-1) : std::nullopt;
            p.medicaidRate = 0.3;
            p.weight = 2;
            p.billedBy = p.addrId;
        }
        providers.push_back(std::move(p));
    }
    return providers;
}

const std::vector<Carrier> &practiceCarriers()
{
    static const std::vector<Carrier> carriers = {{"MCD", "MC"},  {"MCDHMO", "MC"}, {"CHIP", "MC"},  {"MCR", "MB"},
                                                  {"BCBS", "BL"}, {"AETNA", "CI"},  {"UHC", "CI"}, {"SELF", "09"}};
    return carriers;
}

TransactionStream::TransactionStream(const std::vector<Provider> &providers, std::int64_t totalRows, int years)
    : m_providers(providers), m_total(totalRows)
{
    // A running sum of the weights: weights 4, 4 and 2 give 4, 8 and 10, the ranges that
    // pickRenderer searches.
    int sum = 0;
    for (const Provider &p : providers)
        m_cumulativeWeights.push_back(sum += p.weight);
    // 1 January 2010 (a Friday) to 31 January 2011; or whole years up to 31 December 2010.
    const int first = years > 1 ? dayNumber(2011 - years, 1, 1) : dayNumber(2010, 1, 1);
    // With years 3 the span runs from 1 January 2008 to 31 December 2010; with years 1 it covers
    // thirteen months.
    const int last = years > 1 ? dayNumber(2010, 12, 31) : dayNumber(2011, 1, 31);
    for (int day = first; day <= last; ++day) {
        // For example, 1 January 1970, day 40587, gives (40587 + 2) % 7 = 3, a Thursday.
        const int weekday = (day + 2) % 7; // 0 = Monday: 17 November 1858 was a Wednesday
        if (weekday < 5)
            m_weekdays.push_back(day);
    }
}

std::uint64_t TransactionStream::random()
{
    // splitmix64
    std::uint64_t z = (m_state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

const Provider &TransactionStream::pickRenderer()
{
    // target falls in 0 to the total weight minus one, and upper_bound finds the first running sum
    // above it, so with sums 4, 8 and 10 a target of 3 picks the first provider and 4 the second.
    // This needs at least one provider with a positive weight.
    const int target = static_cast<int>(random() % static_cast<std::uint64_t>(m_cumulativeWeights.back()));
    const auto it = std::upper_bound(m_cumulativeWeights.begin(), m_cumulativeWeights.end(), target);
    return m_providers[static_cast<std::size_t>(it - m_cumulativeWeights.begin())];
}

ArchiveRow TransactionStream::next()
{
    ArchiveRow t{};
    t.transactionId = static_cast<int>(++m_produced);
    // Spreads the rows evenly over the weekdays in order: with 1000 rows over 280 weekdays, row 1
    // falls on index 0 and row 1000 on 999 * 280 / 1000 = 279, while std::min keeps the index in
    // range.
    const auto dayIndex = static_cast<std::size_t>((m_produced - 1) * static_cast<std::int64_t>(m_weekdays.size()) / m_total);
    t.dayNumber = m_weekdays[std::min(dayIndex, m_weekdays.size() - 1)];

    const Provider &renderer = pickRenderer();
    t.renderedBy = renderer.addrId;
    t.billedBy = renderer.billedBy;
    t.cptCode = uniform() < 0.78 ? kVisitCodes[random() % kVisitCodes.size()] : kOtherCodes[random() % kOtherCodes.size()];

    t.carrier = kOthers[random() % kOthers.size()];
    t.carrierOther = nullptr;
    // Apart from the dual-eligible case, rows with a Medicaid primary get a second Medicaid
    // carrier 5 % of the time, and rows off Medicaid get a second other carrier 10 % of the time.
    if (uniform() < renderer.medicaidRate) {
        if (uniform() < 0.15) { // dual eligible: Medicare first, Medicaid second
            t.carrier = "MCR";
            t.carrierOther = kMedicaid[random() % kMedicaid.size()];
        } else {
            t.carrier = kMedicaid[random() % kMedicaid.size()];
            if (uniform() < 0.05)
                t.carrierOther = kMedicaid[random() % kMedicaid.size()];
        }
    } else if (uniform() < 0.1) {
        t.carrierOther = kOthers[random() % kOthers.size()];
    }
    // Only the primary carrier is cleared to NULL; any second carrier chosen above stays.
    if (uniform() < 0.01)
        t.carrier = nullptr;
    return t;
}

} // namespace gen
