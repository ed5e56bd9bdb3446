#pragma once
// How the window signs and checks packs: section [Signing] of telvosetup.ini.
//
//   [Signing]
//   SignKey=/etc/bresolan/practice.key      ; PEM private key, unencrypted
//   SignCert=/etc/bresolan/practice.pem     ; PEM certificate (then any intermediates)
//   TimestampUrl=http://tsa.example/tsr     ; RFC 3161 authority; empty: no timestamp
//   TrustCa=/etc/bresolan/trusted.pem       ; what signers and authorities must chain to
//   TimestampOptional=1                     ; write the pack unstamped when the authority fails
//
// Without SignKey and SignCert packs are written unsigned; without TrustCa a pack's signature is
// checked as it stands.

#include "signing/PackSeal.h"

#include <QString>

namespace bresolan {

PackSigningSettings packSigningSettings(const QString &configPath);

} // namespace bresolan
