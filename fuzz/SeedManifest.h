#pragma once
// The manifest of the real pack the visit list's and the report's seeds come from, read once.

#include "FuzzCheck.h"
#include "audit/AuditManifest.h"

#include <QFile>

namespace fuzz {

inline const bresolan::AuditManifest &seedManifest()
{
    static const bresolan::AuditManifest manifest = [] {
        QFile file(QStringLiteral(BRESOLAN_SEED_MANIFEST));
        check(file.open(QIODevice::ReadOnly), "the seed pack's manifest cannot be read", QStringLiteral(BRESOLAN_SEED_MANIFEST));
        return bresolan::manifestFromJson(file.readAll());
    }();
    return manifest;
}

} // namespace fuzz
