#pragma once
// Aliases of the Firebird server on this machine: `databases.conf` names a database file by a
// short name ("medical = /srv/practice/medical.gdb"), and an attach that gives that name, with
// or without a host, opens that file. Names are compared as the server compares them here: with
// their case.

#include <QString>

#include <optional>

namespace bresolan {

// The file the alias `name` stands for in the text of a databases.conf; none when `name` is no
// alias there (or its file is written with a macro, "$(dir_sampleDb)/...", that only the server
// expands).
std::optional<QString> aliasedFile(const QString &name, const QByteArray &configuration);

// The same, read from the configuration the server and the embedded engine of this machine use
// ($FIREBIRD/databases.conf, else /etc/firebird/3.0/databases.conf or /opt/firebird/databases.conf);
// the first that exists is read (at most 1 MiB), none when there is none.
std::optional<QString> aliasedFileOnThisMachine(const QString &name);

} // namespace bresolan
