#pragma once
// The practice of the report's fault and interrupt tests: enough visits (4,000 over four
// providers and a quarter, a third of them Medicaid) that a run takes a while and its outputs
// have some size.

#include "PracticeFixture.h"

namespace bresolan {

inline PracticeData manyVisits()
{
    PracticeData data;
    data.carriers = {{QStringLiteral("M"), QStringLiteral("MC")}};
    for (int p = 1; p <= 4; ++p)
        data.providers.push_back({p, QStringLiteral("Provider %1, MD").arg(p), 1});
    for (int i = 0; i < 4000; ++i)
        data.transactions.push_back({QStringLiteral("99213"), QDateTime(QDate(2010, 10, 1).addDays(i % 90), QTime(0, 0)),
                                     1 + i % 4, 1 + (i / 4) % 4, i % 3 == 0 ? std::optional<QString>(QStringLiteral("M")) : std::nullopt, {}});
    return data;
}

} // namespace bresolan
