#pragma once
// Owners for the OpenSSL objects the signing code uses, and the error that carries OpenSSL's
// reason.

#include "signing/SigningError.h"

#include <QByteArray>
#include <QString>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/ts.h>
#include <openssl/x509.h>

#include <memory>

namespace bresolan {

template <auto Free>
struct OpenSslFree
{
    template <typename T>
    void operator()(T *p) const { Free(p); }
};

using BioPtr = std::unique_ptr<BIO, OpenSslFree<BIO_free_all>>;
using X509Ptr = std::unique_ptr<X509, OpenSslFree<X509_free>>;
using KeyPtr = std::unique_ptr<EVP_PKEY, OpenSslFree<EVP_PKEY_free>>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, OpenSslFree<CMS_ContentInfo_free>>;
using StorePtr = std::unique_ptr<X509_STORE, OpenSslFree<X509_STORE_free>>;
using TsReqPtr = std::unique_ptr<TS_REQ, OpenSslFree<TS_REQ_free>>;
using TsRespPtr = std::unique_ptr<TS_RESP, OpenSslFree<TS_RESP_free>>;
using TsVerifyPtr = std::unique_ptr<TS_VERIFY_CTX, OpenSslFree<TS_VERIFY_CTX_free>>;
using ImprintPtr = std::unique_ptr<TS_MSG_IMPRINT, OpenSslFree<TS_MSG_IMPRINT_free>>;
using AlgorithmPtr = std::unique_ptr<X509_ALGOR, OpenSslFree<X509_ALGOR_free>>;
using IntegerPtr = std::unique_ptr<ASN1_INTEGER, OpenSslFree<ASN1_INTEGER_free>>;
using BignumPtr = std::unique_ptr<BIGNUM, OpenSslFree<BN_free>>;

struct X509StackFree
{
    void operator()(STACK_OF(X509) *stack) const { sk_X509_pop_free(stack, X509_free); }
};
using X509StackPtr = std::unique_ptr<STACK_OF(X509), X509StackFree>;

// A stack whose certificates belong to someone else.
struct X509ViewFree
{
    void operator()(STACK_OF(X509) *stack) const { sk_X509_free(stack); }
};
using X509ViewPtr = std::unique_ptr<STACK_OF(X509), X509ViewFree>;

// `what` followed by OpenSSL's reasons for the last failure ("...: bad decrypt"); empties
// OpenSSL's error queue.
QString openSslFailureText(const QString &what);

// Drops whatever OpenSSL left in its error queue for this thread.
void clearOpenSslErrors();

// A read-only memory BIO over `bytes`, which must outlive it.
BioPtr memoryBio(const QByteArray &bytes);

// What a memory BIO holds.
QByteArray bioBytes(BIO *bio);

// A certificate's subject as one line (RFC 2253, non-ASCII kept as UTF-8).
QString subjectText(const X509 *certificate);

// A certificate's SHA-256 fingerprint: hex pairs separated by colons, upper case.
QString sha256Fingerprint(const X509 *certificate);

// SHA-256 of `bytes`.
QByteArray sha256(QByteArrayView bytes);

} // namespace bresolan
