/*
 * Sends a timestamp query to an authority over plain HTTP with libcurl and returns the reply's
 * body. One Exchange is shared by three callbacks during curl_easy_perform: the header callback
 * keeps the last status line, the body callback appends up to 1 MiB, and the progress callback
 * polls the caller's stop function. Afterwards the stop and size flags are checked before
 * libcurl's result code, because both end the transfer with an error code that would otherwise be
 * reported as a generic failure. Then the HTTP status must be 200.
 */
#include "signing/TimestampClient.h"

#include "base/PrintableText.h"
#include "base/SystemReason.h"

#include <QUrl>

#include <curl/curl.h>

#include <memory>

namespace bresolan {

namespace {

constexpr qsizetype kMaxReplyBytes = 1024 * 1024;

struct EasyCleanup
{
    void operator()(CURL *easy) const { curl_easy_cleanup(easy); }
};
struct ListFree
{
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

// What the exchange gathers while libcurl runs it.
struct Exchange
{
    const std::function<bool()> *stop = nullptr;
    QByteArray statusLine; // the last status line: a 100 Continue comes before the real one
    QByteArray body;
    bool tooLarge = false;
    bool stopped = false;
};

std::size_t takeHeader(char *data, std::size_t size, std::size_t count, void *context)
{
    auto *exchange = static_cast<Exchange *>(context);
    // Each header line arrives on its own, so a 100 Continue line is overwritten by the final
    // status line, such as "HTTP/1.1 404 Not Found".
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    if (line.startsWith("HTTP/"))
        exchange->statusLine = line;
    return size * count;
}

std::size_t takeBody(char *data, std::size_t size, std::size_t count, void *context)
{
    auto *exchange = static_cast<Exchange *>(context);
    // With 1,048,000 bytes already held, a 16,384-byte chunk would pass 1,048,576, so it is
    // refused and none of it is kept.
    if (exchange->body.size() + qsizetype(size * count) > kMaxReplyBytes) {
        exchange->tooLarge = true;
        return 0; // ends the transfer with a write error
    }
    exchange->body.append(data, qsizetype(size * count));
    return size * count;
}

// Called several times a second while the transfer runs, also while nothing arrives.
int askStop(void *context, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto *exchange = static_cast<Exchange *>(context);
    // An empty std::function converts to false, so the default argument never stops the exchange;
    // a nonzero return makes libcurl abort the transfer.
    exchange->stopped = *exchange->stop && (*exchange->stop)();
    return exchange->stopped ? 1 : 0;
}

} // namespace

QByteArray postTimestampQuery(const QString &url, const QByteArray &query, int timeoutMs,
                              const std::function<bool()> &stopRequested)
{
    const auto fail = [&url](const QString &reason) {
        return SigningError(QStringLiteral("The time-stamping authority %1 %2").arg(url, reason));
    };
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme() != QLatin1String("http") || parsed.host().isEmpty())
        throw fail(QStringLiteral("is not an http:// address"));

    const std::unique_ptr<CURL, EasyCleanup> easy(curl_easy_init());
    if (!easy)
        throw fail(QStringLiteral("cannot be asked: the HTTP library could not start"));
    curl_slist *list = nullptr;
    // "Expect:" with no value removes the Expect: 100-continue header that libcurl otherwise adds
    // to a POST.
    for (const char *header : {"Content-Type: application/timestamp-query", "Accept: application/timestamp-reply",
                               "Expect:"}) {
        curl_slist *longer = curl_slist_append(list, header);
        // When curl_slist_append fails it leaves the old list untouched, so that list is freed
        // here before the throw.
        if (!longer) {
            curl_slist_free_all(list);
            throw fail(QStringLiteral("cannot be asked: out of memory"));
        }
        list = longer;
    }
    const std::unique_ptr<curl_slist, ListFree> headers(list);

    Exchange exchange;
    exchange.stop = &stopRequested;
    char detail[CURL_ERROR_SIZE] = {};
    const QByteArray address = parsed.toEncoded();
    CURL *e = easy.get();
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(e, CURLOPT_URL, address.constData());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http");
    // Redirects are not followed, so a 3xx answer fails at the status check below.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeouts.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    // libcurl does not copy these bytes; `query` is the caller's argument and so outlives
    // curl_easy_perform.
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, query.constData());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(query.size()));
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, long(timeoutMs));
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, takeHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, takeBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, askStop);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &exchange);

    const CURLcode result = curl_easy_perform(e);
    if (exchange.stopped)
        throw fail(QStringLiteral("was not waited for: the request was stopped"));
    if (exchange.tooLarge)
        throw fail(QStringLiteral("sent a reply larger than %1 bytes").arg(kMaxReplyBytes));
    const QString why = QString::fromLocal8Bit(detail[0] ? detail : curl_easy_strerror(result));
    switch (result) {
    case CURLE_OK:
        break;
    case CURLE_OPERATION_TIMEDOUT:
        throw fail(QStringLiteral("did not answer in time"));
    case CURLE_COULDNT_RESOLVE_HOST:
        throw fail(QStringLiteral("cannot be found: %1").arg(why));
    case CURLE_COULDNT_CONNECT: {
        long error = 0;
        // The system's error number is preferred; 0 means none was recorded, and libcurl's text is
        // used instead.
        curl_easy_getinfo(e, CURLINFO_OS_ERRNO, &error);
        throw fail(QStringLiteral("cannot be reached: %1").arg(error ? systemReason(int(error)) : why));
    }
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
        throw fail(QStringLiteral("did not answer in HTTP"));
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
        throw fail(QStringLiteral("sent an incomplete reply"));
    default:
        throw fail(QStringLiteral("could not be asked: %1").arg(why));
    }
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) {
        // Takes the text after the first space: "HTTP/1.1 503 Service Unavailable" gives "503
        // Service Unavailable". A line with no space is kept whole, because indexOf gives -1.
        const QByteArray reason = exchange.statusLine.mid(exchange.statusLine.indexOf(' ') + 1);
        throw fail(QStringLiteral("answered \"%1\" instead of a timestamp").arg(printableText(QString::fromLatin1(reason.left(200)), Unprintable::AsciiOnly)));
    }
    return exchange.body;
}

} // namespace bresolan
