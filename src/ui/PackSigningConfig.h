#pragma once
// How the window signs and checks packs: section [Signing] of telvosetup.ini.
//
//   [Signing]
//   SignKey=/etc/bresolan/practice.key      ; PEM private key, unencrypted
//   SignCert=/etc/bresolan/practice.pem     ; PEM certificate (then any intermediates)
//   TimestampUrl=http://tsa.example/tsr     ; RFC 3161 authority; empty: no timestamp
//   TrustCa=/etc/bresolan/practice-ca.pem   ; what a pack's signer must chain to
//   TrustTsa=/etc/bresolan/tsa-ca.pem       ; what a time-stamping authority must chain to
//   TimestampOptional=1                     ; write the pack unstamped when the authority fails
//
// Without SignKey and SignCert packs are written unsigned. With TrustCa (TrustTsa) a pack
// verifies only with a signature (timestamp) chained to it; without, a pack's signature is
// checked as it stands.

#include "signing/PackSeal.h"

#include <QString>

namespace bresolan {

PackSigningSettings packSigningSettings(const QString &configPath);

} // namespace bresolan
