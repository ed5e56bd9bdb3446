#include "signing/PackTimestamp.h"

#include "signing/CertificateFiles.h"

#include <QTimeZone>

#include <openssl/rand.h>

#include <ctime>

namespace bresolan {

namespace {

constexpr int kVerifyFlags = TS_VFY_VERSION | TS_VFY_SIGNATURE | TS_VFY_SIGNER | TS_VFY_DATA;

TsRespPtr parseReply(const QByteArray &reply)
{
    clearOpenSslErrors();
    const BioPtr in = memoryBio(reply);
    TsRespPtr response(d2i_TS_RESP_bio(in.get(), nullptr));
    if (!response)
        throw TimestampMismatch(openSslFailureText(QStringLiteral("not a timestamp reply")));
    const TS_STATUS_INFO *status = TS_RESP_get_status_info(response.get());
    const long granted = ASN1_INTEGER_get(TS_STATUS_INFO_get0_status(status));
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
    if (!TS_RESP_get_token(response.get()) || !TS_RESP_get_tst_info(response.get()))
        throw TimestampMismatch(QStringLiteral("the reply holds no timestamp"));
    const X509_ALGOR *algorithm = TS_MSG_IMPRINT_get_algo(TS_TST_INFO_get_msg_imprint(TS_RESP_get_tst_info(response.get())));
    const ASN1_OBJECT *digest = nullptr;
    X509_ALGOR_get0(&digest, nullptr, nullptr, algorithm);
    if (OBJ_obj2nid(digest) != NID_sha256)
        throw TimestampMismatch(QStringLiteral("the timestamp is not over a SHA-256 digest"));
    return response;
}

// Runs OpenSSL's check with `flags` and `store` (shared with the context) on a context that
// `configure` prepares; true when it holds.
template <typename Configure>
bool responseHolds(TS_RESP *response, X509_STORE *store, int flags, Configure configure)
{
    TsVerifyPtr context(TS_VERIFY_CTX_new());
    if (!context || !X509_STORE_up_ref(store))
        throw SigningError(openSslFailureText(QStringLiteral("Out of memory")));
    TS_VERIFY_CTX_set_store(context.get(), store); // the context frees its reference
    configure(context.get());
    TS_VERIFY_CTX_add_flags(context.get(), flags);
    return TS_RESP_verify_response(context.get(), response) == 1;
}

// The certificate that signed the timestamp, among those the reply carries.
TimestampFinding describe(TS_RESP *response)
{
    const X509ViewPtr signers(PKCS7_get0_signers(TS_RESP_get_token(response), nullptr, 0));
    if (!signers || sk_X509_num(signers.get()) != 1)
        throw TimestampMismatch(openSslFailureText(QStringLiteral("the authority's certificate is not in the timestamp")));
    TimestampFinding finding;
    const X509 *signer = sk_X509_value(signers.get(), 0);
    finding.authority = subjectText(signer);
    finding.fingerprint = sha256Fingerprint(signer);
    std::tm when{};
    if (ASN1_TIME_to_tm(TS_TST_INFO_get_time(TS_RESP_get_tst_info(response)), &when) != 1)
        throw TimestampMismatch(openSslFailureText(QStringLiteral("the timestamp's time cannot be read")));
    finding.time = QDateTime(QDate(when.tm_year + 1900, when.tm_mon + 1, when.tm_mday),
                             QTime(when.tm_hour, when.tm_min, when.tm_sec), QTimeZone::utc());
    return finding;
}

// A store trusting the certificates that signed the reply: the signature is checked as it
// stands, whoever the authority is.
StorePtr signersStore(TS_RESP *response)
{
    const X509ViewPtr signers(PKCS7_get0_signers(TS_RESP_get_token(response), nullptr, 0));
    if (!signers)
        throw TimestampMismatch(openSslFailureText(QStringLiteral("the authority's certificate is not in the timestamp")));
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

TimestampFinding TimestampRequest::checkReply(const QByteArray &reply, X509_STORE *anchors) const
{
    const TsRespPtr response = parseReply(reply);
    TimestampFinding finding = describe(response.get());
    // Digest, nonce and version as asked, and the signature as it stands.
    const auto asRequested = [&](X509_STORE *store) {
        TsVerifyPtr context(TS_REQ_to_TS_VERIFY_CTX(m_request.get(), nullptr));
        if (!context || !X509_STORE_up_ref(store))
            throw SigningError(openSslFailureText(QStringLiteral("Out of memory")));
        TS_VERIFY_CTX_set_store(context.get(), store);
        TS_VERIFY_CTX_add_flags(context.get(), TS_VFY_SIGNATURE | TS_VFY_SIGNER);
        return TS_RESP_verify_response(context.get(), response.get()) == 1;
    };
    const StorePtr own = signersStore(response.get());
    if (!asRequested(own.get()))
        throw TimestampMismatch(openSslFailureText(QStringLiteral("the reply does not answer the request")));
    if (anchors) {
        finding.chained = asRequested(anchors);
        if (!finding.chained)
            throw TimestampMismatch(openSslFailureText(
                QStringLiteral("the time-stamping authority's certificate (%1) is not chained to the trusted certificates")
                    .arg(finding.authority)));
    }
    clearOpenSslErrors();
    return finding;
}

TimestampFinding verifyTimestamp(const QByteArray &content, const QByteArray &reply, X509_STORE *anchors)
{
    const TsRespPtr response = parseReply(reply);
    TimestampFinding finding = describe(response.get());
    const auto withData = [&](TS_VERIFY_CTX *context) {
        BIO *data = BIO_new_mem_buf(content.constData(), int(content.size()));
        if (!data)
            throw SigningError(openSslFailureText(QStringLiteral("Out of memory")));
        TS_VERIFY_CTX_set_data(context, data); // the context frees it
    };
    const StorePtr own = signersStore(response.get());
    if (!responseHolds(response.get(), own.get(), kVerifyFlags, withData))
        throw TimestampMismatch(openSslFailureText(QStringLiteral("does not match manifest.json")));
    if (anchors)
        finding.chained = responseHolds(response.get(), anchors, kVerifyFlags, withData);
    clearOpenSslErrors();
    return finding;
}

} // namespace bresolan
