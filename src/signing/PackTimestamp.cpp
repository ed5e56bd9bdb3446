/*
 * Builds RFC 3161 timestamp requests over a manifest and checks the replies. TimestampRequest
 * makes a SHA-256 imprint with a random nonce, and checkReply confirms that a fresh reply answers
 * that exact request. verifyTimestamp later checks a stored reply against the manifest bytes
 * alone. Both parse through parseReply, check the signature against a store that trusts only the
 * token's own signer, and leave trust to authorityChain, which checkReply enforces and
 * verifyTimestamp only records.
 */
#include "signing/PackTimestamp.h"

#include "signing/CertificateFiles.h"

#include <openssl/rand.h>

namespace bresolan {

namespace {

// Used for a stored reply: DATA hashes the content and compares it with the imprint, and no nonce
// is checked since no request is at hand.
constexpr int kVerifyFlags = TS_VFY_VERSION | TS_VFY_SIGNATURE | TS_VFY_SIGNER | TS_VFY_DATA;

// SHA-256 or stronger for the digest the token signs with and for its signature.
void checkTokenAlgorithms(PKCS7 *token)
{
    // The token is PKCS#7 SignedData, and exactly one signer info is required before its
    // algorithms are read.
    STACK_OF(PKCS7_SIGNER_INFO) *signers = PKCS7_get_signer_info(token);
    if (sk_PKCS7_SIGNER_INFO_num(signers) != 1)
        throw TimestampMismatch(QStringLiteral("the timestamp has not exactly one signer"));
    X509_ALGOR *digest = nullptr, *signature = nullptr;
    PKCS7_SIGNER_INFO_get0_algs(sk_PKCS7_SIGNER_INFO_value(signers, 0), nullptr, &digest, &signature);
    const ASN1_OBJECT *digestOid = nullptr, *signatureOid = nullptr;
    X509_ALGOR_get0(&digestOid, nullptr, nullptr, digest);
    X509_ALGOR_get0(&signatureOid, nullptr, nullptr, signature);
    if (!isStrongDigest(OBJ_obj2nid(digestOid)))
        throw TimestampMismatch(QStringLiteral("the timestamp is signed with %1, weaker than SHA-256")
                                    .arg(algorithmName(OBJ_obj2nid(digestOid))));
    if (!isStrongSignatureAlgorithm(OBJ_obj2nid(signatureOid)))
        throw TimestampMismatch(QStringLiteral("the timestamp's signature algorithm is %1, weaker than SHA-256")
                                    .arg(algorithmName(OBJ_obj2nid(signatureOid))));
}

TsRespPtr parseReply(const QByteArray &reply)
{
    clearOpenSslErrors();
    const auto *begin = reinterpret_cast<const unsigned char *>(reply.constData());
    const unsigned char *end = begin;
    TsRespPtr response(d2i_TS_RESP(nullptr, &end, long(reply.size())));
    if (!response)
        throw TimestampMismatch(openSslFailureText(QStringLiteral("not a timestamp reply")));
    if (end != begin + reply.size())
        throw TimestampMismatch(QStringLiteral("%1 bytes follow the timestamp's DER").arg(begin + reply.size() - end));
    const TS_STATUS_INFO *status = TS_RESP_get_status_info(response.get());
    const long granted = ASN1_INTEGER_get(TS_STATUS_INFO_get0_status(status));
    // Any other status, such as 2, is refused, with the authority's status text lines appended as
    // they come.
    if (granted != 0 && granted != 1) { // granted, granted with modifications
        QString text;
        if (const STACK_OF(ASN1_UTF8STRING) *texts = TS_STATUS_INFO_get0_text(status))
            for (int i = 0; i < sk_ASN1_UTF8STRING_num(texts); ++i) {
                const ASN1_UTF8STRING *line = sk_ASN1_UTF8STRING_value(texts, i);
                text += QString::fromUtf8(reinterpret_cast<const char *>(ASN1_STRING_get0_data(line)),
                                          ASN1_STRING_length(line));
            }
        throw TimestampMismatch(QStringLiteral("the time-stamping authority refused the request (status %1%2)")
                                    .arg(granted).arg(text.isEmpty() ? QString() : QStringLiteral(": ") + text));
    }
    // A granted status is not enough: the token and its TSTInfo must both be present before the
    // imprint is read.
    if (!TS_RESP_get_token(response.get()) || !TS_RESP_get_tst_info(response.get()))
        throw TimestampMismatch(QStringLiteral("the reply holds no timestamp"));
    const X509_ALGOR *algorithm = TS_MSG_IMPRINT_get_algo(TS_TST_INFO_get_msg_imprint(TS_RESP_get_tst_info(response.get())));
    const ASN1_OBJECT *digest = nullptr;
    X509_ALGOR_get0(&digest, nullptr, nullptr, algorithm);
    // This is the hash the authority stamped, separate from the digest the token's own signature
    // uses, which checkTokenAlgorithms tests next.
    if (!isStrongDigest(OBJ_obj2nid(digest)))
        throw TimestampMismatch(QStringLiteral("the timestamp is over a %1 digest, weaker than SHA-256").arg(algorithmName(OBJ_obj2nid(digest))));
    checkTokenAlgorithms(TS_RESP_get_token(response.get()));
    return response;
}

// Runs OpenSSL's check with `flags` and `store` (shared with the context) on a context that
// `configure` prepares; true when it holds.
template <typename Configure>
bool responseHolds(TS_RESP *response, X509_STORE *store, int flags, Configure configure)
{
    TsVerifyPtr context(TS_VERIFY_CTX_new());
    // The caller also owns the store, so a reference is taken before the context adopts it, and
    // each side then frees its own.
    if (!context || !X509_STORE_up_ref(store))
        throw SigningError(openSslFailureText(QStringLiteral("Out of memory")));
    TS_VERIFY_CTX_set_store(context.get(), store); // the context frees its reference
    configure(context.get());
    TS_VERIFY_CTX_add_flags(context.get(), flags);
    // Returns false instead of throwing, leaving the reasons queued for the caller's failure text.
    return TS_RESP_verify_response(context.get(), response) == 1;
}

// The certificate that signed the timestamp, among those the reply carries.
TimestampFinding describe(TS_RESP *response)
{
    // Exactly one signer certificate must be found in the token; the request's cert_req flag asks
    // the authority to include it.
    const X509ViewPtr signers(PKCS7_get0_signers(TS_RESP_get_token(response), nullptr, 0));
    if (!signers || sk_X509_num(signers.get()) != 1)
        throw TimestampMismatch(openSslFailureText(QStringLiteral("the authority's certificate is not in the timestamp")));
    TimestampFinding finding;
    const X509 *signer = sk_X509_value(signers.get(), 0);
    finding.authority = subjectText(signer);
    finding.fingerprint = sha256Fingerprint(signer);
    // The authority's stated time, in UTC; a time that cannot be read is refused rather than left
    // invalid.
    finding.time = asn1TimeUtc(TS_TST_INFO_get_time(TS_RESP_get_tst_info(response)));
    if (!finding.time.isValid())
        throw TimestampMismatch(openSslFailureText(QStringLiteral("the timestamp's time cannot be read")));
    return finding;
}

// The authority's chain to `anchors`, now, among the certificates the token carries.
ChainCheck authorityChain(TS_RESP *response, const STACK_OF(X509) *anchors)
{
    PKCS7 *token = TS_RESP_get_token(response);
    const X509ViewPtr signers(PKCS7_get0_signers(token, nullptr, 0));
    if (!signers || sk_X509_num(signers.get()) != 1)
        throw TimestampMismatch(openSslFailureText(QStringLiteral("the authority's certificate is not in the timestamp")));
    // The token's own certificate set, borrowed from the signed data, serves as intermediates; a
    // token that is not SignedData offers none.
    STACK_OF(X509) *carried = PKCS7_type_is_signed(token) ? token->d.sign->cert : nullptr;
    return checkChain(sk_X509_value(signers.get(), 0), carried, anchors, CertificateRole::Authority);
}

// A store trusting the certificates that signed the reply: the signature is checked as it
// stands, whoever the authority is.
StorePtr signersStore(TS_RESP *response)
{
    const X509ViewPtr signers(PKCS7_get0_signers(TS_RESP_get_token(response), nullptr, 0));
    if (!signers)
        throw TimestampMismatch(openSslFailureText(QStringLiteral("the authority's certificate is not in the timestamp")));
    // Trusting the signer itself lets the signature check pass for any authority whose signature
    // is sound, which keeps the signature check apart from the trust decision.
    return storeTrusting(signers.get());
}

} // namespace

TimestampRequest::TimestampRequest(const QByteArray &content)
{
    clearOpenSslErrors();
    const QByteArray digest = sha256(content);
    m_request.reset(TS_REQ_new());
    ImprintPtr imprint(TS_MSG_IMPRINT_new());
    AlgorithmPtr algorithm(X509_ALGOR_new());
    unsigned char nonceBytes[8];
    BignumPtr nonceNumber;
    IntegerPtr nonce;
    // Each step runs only if the one before it succeeded, and any failure, including a refused
    // RAND_bytes, falls to the single error below. Clearing the top nonce byte's high bit keeps
    // the value below 2^63, so as a positive DER INTEGER it needs no leading zero byte. The comma
    // expressions test each owner as a bool.
    const bool made = m_request && imprint && algorithm && TS_REQ_set_version(m_request.get(), 1)
                      && X509_ALGOR_set0(algorithm.get(), OBJ_nid2obj(NID_sha256), V_ASN1_NULL, nullptr)
                      && TS_MSG_IMPRINT_set_algo(imprint.get(), algorithm.get())
                      && TS_MSG_IMPRINT_set_msg(imprint.get(), reinterpret_cast<unsigned char *>(const_cast<char *>(digest.constData())),
                                                int(digest.size()))
                      && TS_REQ_set_msg_imprint(m_request.get(), imprint.get())
                      && RAND_bytes(nonceBytes, sizeof nonceBytes) == 1
                      && (nonceBytes[0] &= 0x7f, nonceNumber.reset(BN_bin2bn(nonceBytes, sizeof nonceBytes, nullptr)), nonceNumber)
                      && (nonce.reset(BN_to_ASN1_INTEGER(nonceNumber.get(), nullptr)), nonce)
                      && TS_REQ_set_nonce(m_request.get(), nonce.get()) && TS_REQ_set_cert_req(m_request.get(), 1);
    if (!made)
        throw SigningError(openSslFailureText(QStringLiteral("Cannot make the timestamp request")));
}

QByteArray TimestampRequest::der() const
{
    BioPtr out(BIO_new(BIO_s_mem()));
    if (!out || i2d_TS_REQ_bio(out.get(), m_request.get()) != 1)
        throw SigningError(openSslFailureText(QStringLiteral("Cannot write the timestamp request")));
    return bioBytes(out.get());
}

TimestampFinding TimestampRequest::checkReply(const QByteArray &reply, const STACK_OF(X509) *anchors) const
{
    const TsRespPtr response = parseReply(reply);
    // describe runs first so that the authority's subject is known for the chain message below.
    TimestampFinding finding = describe(response.get());
    // Digest, nonce and version as asked, and the signature as it stands.
    const auto asRequested = [&](X509_STORE *store) {
        // The verify context takes its expected values from m_request, and the store is adopted
        // with a reference of its own, as in responseHolds.
        TsVerifyPtr context(TS_REQ_to_TS_VERIFY_CTX(m_request.get(), nullptr));
        if (!context || !X509_STORE_up_ref(store))
            throw SigningError(openSslFailureText(QStringLiteral("Out of memory")));
        TS_VERIFY_CTX_set_store(context.get(), store);
        TS_VERIFY_CTX_add_flags(context.get(), TS_VFY_SIGNATURE | TS_VFY_SIGNER);
        return TS_RESP_verify_response(context.get(), response.get()) == 1;
    };
    // The store trusts only the reply's own signer, so this step shows that the reply answers the
    // request, not that the authority is trusted.
    const StorePtr own = signersStore(response.get());
    if (!asRequested(own.get()))
        throw TimestampMismatch(openSslFailureText(QStringLiteral("the reply does not answer the request")));
    // Unlike in verifyTimestamp, a failed chain is an error here, so a pack is never sealed with a
    // timestamp that its own settings reject.
    if (anchors) {
        finding.chain = authorityChain(response.get(), anchors);
        if (!finding.chain->holds)
            throw TimestampMismatch(
                QStringLiteral("the time-stamping authority's certificate (%1) is not chained to the trusted time-stamping "
                               "authorities: %2")
                    .arg(finding.authority, finding.chain->reason));
    }
    clearOpenSslErrors();
    return finding;
}

TimestampFinding verifyTimestamp(const QByteArray &content, const QByteArray &reply, const STACK_OF(X509) *anchors)
{
    const TsRespPtr response = parseReply(reply);
    TimestampFinding finding = describe(response.get());
    const auto withData = [&](TS_VERIFY_CTX *context) {
        // Wraps content without copying it; the context that takes it is freed inside
        // responseHolds, before content goes out of scope.
        BIO *data = BIO_new_mem_buf(content.constData(), int(content.size()));
        if (!data)
            throw SigningError(openSslFailureText(QStringLiteral("Out of memory")));
        TS_VERIFY_CTX_set_data(context, data); // the context frees it
    };
    const StorePtr own = signersStore(response.get());
    if (!responseHolds(response.get(), own.get(), kVerifyFlags, withData))
        throw TimestampMismatch(openSslFailureText(QStringLiteral("does not match manifest.json")));
    // The chain result is recorded, not enforced; checkTimestampFile decides what a failed chain
    // means.
    if (anchors)
        finding.chain = authorityChain(response.get(), anchors);
    clearOpenSslErrors();
    return finding;
}

} // namespace bresolan
