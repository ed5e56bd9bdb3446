#pragma once
// The file a database name stands for, when that file is on this machine.
//
// The client library takes a database name in several forms: a plain path (an embedded attach),
// "host:path", "host/port:path", "[address]:path" and "[address]/port:path", and the URL forms
// "inet://host[:port]/path", "inet4://", "inet6://" and "xnet://path". When the host is this
// machine (localhost, a loopback address, the machine's own host name or any address of its
// interfaces) or there is none, the path is a file here, or an alias of the server's
// configuration (DatabaseAliases) that stands for one.

#include <QString>

#include <optional>

namespace bresolan {

// The local file `name` attaches to, as given in the name (an alias resolved); none when the host is another
// machine (or cannot be told to be this one).
std::optional<QString> localDatabaseFile(const QString &name);

// Whether `host` (a name, or an IPv4 or IPv6 address, brackets removed) is this machine.
bool isThisMachine(const QString &host);

} // namespace bresolan
