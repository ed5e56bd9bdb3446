#pragma once
// One target, one output: two outputs of a run that name one file would leave only the last
// one written, so the command line is refused before anything is read or written.

#include "cli/ReportOptions.h"

namespace bresolan {

// Throws BresolanError "--csv and --xls name the same file" (the two options as given) when two
// of --csv, --xls, --pdf, --visits and --audit-pack, or one of them and the database file
// (--database, or the configured NetPathMed, when it is on this machine in any form the client
// library takes: LocalDatabaseFile; --backup), name the same place: directly, through symbolic
// links, hard links or "..". The place compared is the file's device and inode where it exists, else its
// resolved folder and name. Standard output ("-") is no file.
void checkOutputTargets(const ReportOptions &options, const QString &programFolder);

} // namespace bresolan
