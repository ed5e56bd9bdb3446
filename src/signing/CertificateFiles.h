#pragma once
// The PEM files a practice gives: its private key with its certificate (and any intermediate
// certificates after it in the same file), and the certificates it trusts. Each is read whole,
// without blocking, or refused.

#include "signing/OpenSslHandles.h"

#include <QString>

namespace bresolan {

// The key and certificate a pack is signed with.
struct SigningIdentity
{
    KeyPtr key;
    X509Ptr certificate;
    X509StackPtr chain; // further certificates of the certificate file, sent with the signature
};

// Reads the key (unencrypted PEM; an encrypted key is refused, since the program never asks for a
// passphrase) and the certificate file, and checks that the key belongs to the certificate, that
// the certificate is valid now and for signing, and that it and its intermediates are signed with
// SHA-256 or stronger: a signature nobody could verify is not made. Throws SigningError naming
// the file.
SigningIdentity loadSigningIdentity(const QString &keyFile, const QString &certificateFile);

// Every certificate of a PEM file, as trust anchors; throws SigningError naming the file when
// it cannot be read, holds a block that cannot be read, or holds no certificate.
X509StackPtr loadTrustedCertificates(const QString &file, const QString &what);

// A store that trusts exactly `certificates` (also ones that are not self-signed), for any
// purpose: for checking that a signature is intact as it stands, whoever made it.
StorePtr storeTrusting(const STACK_OF(X509) *certificates);

} // namespace bresolan
