#pragma once
// Checks an audit pack against itself and against the database: are its files the ones the
// manifest lists, byte for byte, and does the database still give its figures and its visits?

#include "AuditManifest.h"

#include <QString>

#include <functional>

class DatabaseConnection;

struct PackVerification
{
    enum Outcome { Intact, FiguresChanged, Altered, Unsupported };
    Outcome outcome = Intact;
    QString report; // the lines to show, each ended by a line break
};

// Reads manifest.json and checks the files. nullopt-free: an altered pack or one that is not a
// pack comes back as Altered / Unsupported with the reasons; the manifest otherwise.
struct PackCheck
{
    std::optional<AuditManifest> manifest;
    PackVerification failure; // when manifest is empty
};
PackCheck checkPackFiles(const QString &folder);

// Reads the figures and the visits again with the pack's parameters, in one snapshot, and
// compares them with the pack's. Reading failures raise BresolanError.
PackVerification compareWithDatabase(DatabaseConnection &connection, const QString &folder,
                                     const AuditManifest &manifest);
