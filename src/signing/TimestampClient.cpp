#include "signing/TimestampClient.h"

#include "base/SystemReason.h"

#include <QDeadlineTimer>
#include <QList>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bresolan {

namespace {

constexpr qsizetype kMaxReplyBytes = 1024 * 1024;
constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
constexpr int kPollSliceMs = 100;

struct SocketClose
{
    void operator()(const int *fd) const
    {
        ::close(*fd);
        delete fd;
    }
};
using Socket = std::unique_ptr<const int, SocketClose>;

class Exchange
{
public:
    Exchange(const QString &url, int timeoutMs, const std::function<bool()> &stop)
        : m_url(url), m_deadline(timeoutMs), m_stop(stop) {}

    [[noreturn]] void fail(const QString &reason) const
    {
        throw SigningError(QStringLiteral("The time-stamping authority %1 %2").arg(m_url, reason));
    }

    // Waits until the socket is ready for `events`; fails at the deadline or on a stop.
    void wait(int fd, short events) const
    {
        for (;;) {
            if (m_stop && m_stop())
                fail(QStringLiteral("was not waited for: the request was stopped"));
            const qint64 left = m_deadline.remainingTime();
            if (left == 0)
                fail(QStringLiteral("did not answer in time"));
            pollfd entry{fd, events, 0};
            const int ready = ::poll(&entry, 1, int(std::min<qint64>(left, kPollSliceMs)));
            if (ready > 0)
                return;
            if (ready < 0 && errno != EINTR)
                fail(QStringLiteral("cannot be reached: %1").arg(systemReason(errno)));
        }
    }

    Socket connectTo(const QByteArray &host, int port) const
    {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *found = nullptr;
        const int looked = ::getaddrinfo(host.constData(), QByteArray::number(port).constData(), &hints, &found);
        if (looked != 0)
            fail(QStringLiteral("cannot be found: %1").arg(QString::fromLocal8Bit(::gai_strerror(looked))));
        const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);
        int error = ECONNREFUSED;
        for (const addrinfo *address = found; address; address = address->ai_next) {
            const int fd = ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                    address->ai_protocol);
            if (fd < 0) {
                error = errno;
                continue;
            }
            Socket socket(new int(fd));
            if (::connect(fd, address->ai_addr, address->ai_addrlen) != 0) {
                if (errno != EINPROGRESS) {
                    error = errno;
                    continue;
                }
                wait(fd, POLLOUT);
                socklen_t length = sizeof error;
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
                    continue;
            }
            return socket;
        }
        fail(QStringLiteral("cannot be reached: %1").arg(systemReason(error)));
    }

    void send(int fd, QByteArrayView bytes) const
    {
        while (!bytes.isEmpty()) {
            wait(fd, POLLOUT);
            const ssize_t sent = ::send(fd, bytes.data(), std::size_t(bytes.size()), MSG_NOSIGNAL);
            if (sent < 0 && errno != EAGAIN && errno != EINTR)
                fail(QStringLiteral("closed the connection: %1").arg(systemReason(errno)));
            if (sent > 0)
                bytes = bytes.sliced(sent);
        }
    }

    // Everything the server sends until it closes the connection, or, once the headers say
    // how long the body is, until the body is complete.
    QByteArray receive(int fd) const
    {
        QByteArray reply;
        char piece[16384];
        for (;;) {
            wait(fd, POLLIN);
            const ssize_t got = ::recv(fd, piece, sizeof piece, 0);
            if (got < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (got < 0)
                fail(QStringLiteral("closed the connection: %1").arg(systemReason(errno)));
            if (got == 0)
                return reply;
            reply.append(piece, got);
            if (reply.size() > kMaxHeaderBytes + kMaxReplyBytes)
                fail(QStringLiteral("sent a reply larger than %1 bytes").arg(kMaxReplyBytes));
            if (complete(reply))
                return reply;
        }
    }

    // The body of a whole HTTP reply with status 200.
    QByteArray body(const QByteArray &reply) const
    {
        const qsizetype end = reply.indexOf("\r\n\r\n");
        if (!reply.startsWith("HTTP/1.") || end < 0)
            fail(QStringLiteral("did not answer in HTTP"));
        const QList<QByteArray> lines = reply.left(end).split('\n');
        const QList<QByteArray> status = lines.first().trimmed().split(' ');
        if (status.size() < 2)
            fail(QStringLiteral("did not answer in HTTP"));
        if (status.at(1) != "200")
            fail(QStringLiteral("answered \"%1\" instead of a timestamp").arg(printable(lines.first().trimmed().mid(9))));
        QByteArray content = reply.mid(end + 4);
        for (const QByteArray &line : lines.mid(1)) {
            const qsizetype colon = line.indexOf(':');
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "transfer-encoding" && value.toLower() != "identity")
                content = unchunked(content);
            else if (name == "content-length") {
                bool ok = false;
                const qlonglong length = value.toLongLong(&ok);
                if (!ok || length < 0 || length > content.size())
                    fail(QStringLiteral("sent an incomplete reply"));
                content.truncate(length);
            }
        }
        if (content.size() > kMaxReplyBytes)
            fail(QStringLiteral("sent a reply larger than %1 bytes").arg(kMaxReplyBytes));
        return content;
    }

private:
    static QString printable(const QByteArray &bytes)
    {
        QString text;
        for (const char c : bytes.left(200))
            text += c >= 0x20 && c < 0x7f ? QChar::fromLatin1(c) : QChar(u'?');
        return text;
    }

    static bool complete(const QByteArray &reply)
    {
        const qsizetype end = reply.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        const QByteArray headers = reply.left(end).toLower();
        const qsizetype at = headers.indexOf("\ncontent-length:");
        if (at < 0)
            return false;
        bool ok = false;
        const qlonglong length = headers.mid(at + 16, headers.indexOf('\n', at + 1) - at - 16).trimmed().toLongLong(&ok);
        return ok && reply.size() - end - 4 >= length;
    }

    QByteArray unchunked(const QByteArray &chunked) const
    {
        QByteArray out;
        qsizetype at = 0;
        for (;;) {
            const qsizetype lineEnd = chunked.indexOf("\r\n", at);
            if (lineEnd < 0)
                fail(QStringLiteral("sent an incomplete reply"));
            bool ok = false;
            const qlonglong size = chunked.mid(at, lineEnd - at).split(';').first().trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0 || size > chunked.size() - lineEnd - 2)
                fail(QStringLiteral("sent an incomplete reply"));
            if (size == 0)
                return out;
            out += chunked.mid(lineEnd + 2, size);
            at = lineEnd + 2 + size + 2;
        }
    }

    QString m_url;
    QDeadlineTimer m_deadline;
    const std::function<bool()> &m_stop;
};

} // namespace

QByteArray postTimestampQuery(const QString &url, const QByteArray &query, int timeoutMs,
                              const std::function<bool()> &stopRequested)
{
    const QUrl parsed(url, QUrl::StrictMode);
    const Exchange exchange(url, timeoutMs, stopRequested);
    if (!parsed.isValid() || parsed.scheme() != QLatin1String("http") || parsed.host().isEmpty())
        exchange.fail(QStringLiteral("is not an http:// address"));
    const QByteArray host = parsed.host(QUrl::FullyEncoded).toUtf8();
    const int port = parsed.port(80);
    QByteArray path = parsed.path(QUrl::FullyEncoded).toUtf8();
    if (path.isEmpty())
        path = "/";
    if (parsed.hasQuery())
        path += '?' + parsed.query(QUrl::FullyEncoded).toUtf8();
    const QByteArray named = host.contains(':') && !host.startsWith('[') ? '[' + host + ']' : host;
    const QByteArray hostHeader = parsed.port() < 0 ? named : named + ':' + QByteArray::number(port);
    const QByteArray request = "POST " + path + " HTTP/1.1\r\nHost: " + hostHeader
                               + "\r\nContent-Type: application/timestamp-query\r\nAccept: application/timestamp-reply"
                                 "\r\nContent-Length: "
                               + QByteArray::number(query.size()) + "\r\nConnection: close\r\n\r\n" + query;
    const QByteArray bareHost = host.startsWith('[') ? host.mid(1, host.size() - 2) : host;
    const Socket socket = exchange.connectTo(bareHost, port);
    exchange.send(*socket, request);
    return exchange.body(exchange.receive(*socket));
}

} // namespace bresolan
