#pragma once
// What a pack's manifest records of the backup its figures were read from: the file, its size,
// the SHA-256 of the bytes restored and what the backup says of itself. The command line and the
// window's backup window record it the same way.

#include "audit/AuditManifest.h"

class QCryptographicHash;

namespace bresolan {

class RestoredCopy;

// `digest` has had every byte of the backup restored into `copy` (RestoreHooks::bytesRead).
PackBackupSource packBackupSource(const RestoredCopy &copy, const QCryptographicHash &digest);

} // namespace bresolan
