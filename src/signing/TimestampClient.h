#pragma once
// The one HTTP request a timestamp needs: the query POSTed to the authority's URL
// (application/timestamp-query), the reply's body read back. Plain http:// only: a timestamp
// protects itself (it is signed and carries our digest and nonce), so RFC 3161 authorities serve
// it over plain HTTP.

#include "signing/SigningError.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace bresolan {

// Sends `query` and returns the reply's body. The whole exchange (name lookup, connection,
// request, reply) must end within `timeoutMs`; `stopRequested`, when given, is asked several
// times a second and ends the exchange when it answers true. A URL that is not http://, a
// refused connection, a timeout, a status other than 200, a reply larger than 1 MiB or one that
// is not HTTP throws SigningError saying which, with the authority's URL.
QByteArray postTimestampQuery(const QString &url, const QByteArray &query, int timeoutMs,
                              const std::function<bool()> &stopRequested = {});

} // namespace bresolan
