#pragma once
// conMain: the one connection to the practice database, with its default transaction.
//
// Closed at creation; connect() makes one attach attempt; a statement over a closed connection
// attaches first (the implicit connect). When a call fails because the link to the server is
// lost, the connection releases its handles and returns to closed, so that the next statement
// attaches again. It never writes to the database.

#include "db/ConnectionSettings.h"
#include "db/SavedPassword.h"

#include <ibase.h>

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <string>

namespace bresolan {

class FbClientLibrary;

class DatabaseConnection
{
public:
    // clientLibrary: the file name under which the client library is loaded at the first attach;
    // password: what is sent with the user name (the saved password unless a test says otherwise).
    explicit DatabaseConnection(std::string clientLibrary = defaultClientLibrary(),
                                QByteArray password = savedPassword());
    ~DatabaseConnection();
    DatabaseConnection(const DatabaseConnection &) = delete;
    DatabaseConnection &operator=(const DatabaseConnection &) = delete;

    static std::string defaultClientLibrary();

    // Throws "Cannot change while connected" while open, changing nothing.
    void setDatabaseName(const QString &name);
    QString databaseName() const { return m_settings.databaseName(); }
    const ConnectionSettings &settings() const { return m_settings; }

    // Whether the database's own triggers (on connect, on transaction start, ...) run when this
    // connection attaches and works: yes by default; a restored copy is opened without them.
    // Throws "Cannot change while connected" while open.
    void setDatabaseTriggers(bool run);

    void connect(); // does nothing while open
    bool isConnected() const { return m_database != 0; }
    // Ends the transaction and detaches; raises nothing. The next statement attaches again.
    void disconnect() noexcept;

    // Known once attached: the database's SQL dialect (1 when it reports none) and whether the
    // database is read-only.
    int sqlDialect() const { return m_dialect; }
    bool isReadOnly() const { return m_readOnly; }

    // For statements. Each attach gets a new number, so that a statement prepared on an earlier
    // attachment knows its handle is gone.
    const FbClientLibrary &client() const { return *m_client; }
    isc_db_handle *databaseHandle() { return &m_database; }
    isc_tr_handle *defaultTransaction(); // started when first needed
    bool hasTransaction() const { return m_transaction != 0; }
    // Ends the default transaction (the program writes nothing, so a commit only lets the
    // server collect old record versions); the next statement starts a new one.
    void commitDefaultTransaction();
    // What a reader calls once its rows are read: ends the default transaction unless a
    // ReadSnapshot keeps it for further readers that must see the same moment.
    void endDefaultTransactionUnlessHeld();
    // Ends it whatever happens and raises nothing (for the end of a failed run).
    void endDefaultTransactionQuietly() noexcept;
    // Runs `sql` (no parameters, no result) in a transaction of its own that may write, and
    // commits it. Only the restore worker calls it, on the copy it restored itself.
    void executeInOwnWriteTransaction(const QString &sql);
    unsigned attachmentNumber() const { return m_attachmentNumber; }

    // Every statement text prepared over this connection, in order (for diagnostics and tests).
    const QStringList &preparedStatements() const { return m_prepared; }
    void notePrepared(const QString &sql) { m_prepared << sql; }

    // Asks the server to stop the call now running on this attachment (fb_cancel_operation with
    // fb_cancel_raise): that call then fails with "operation was cancelled" and the attachment
    // stays usable. The one member that may be called from another thread while a thread works
    // with the connection. Returns whether the server took the request: false while no
    // attachment exists (an attach in progress cannot be cancelled) or no call is running.
    bool cancelOperation();

    // Turns a failed call's status vector into the user's error text and throws it; first
    // releases every handle when the connection itself is lost.
    [[noreturn]] void raise(const ISC_STATUS *status);

private:
    void readDatabaseInfo();
    void releaseHandles();
    void publishForCancel(isc_db_handle database);

    std::string m_clientLibraryName;
    QByteArray m_password;
    std::shared_ptr<const FbClientLibrary> m_client;
    ConnectionSettings m_settings;
    isc_db_handle m_database = 0;
    isc_tr_handle m_transaction = 0;
    friend class ReadSnapshot;
    int m_snapshotHolds = 0; // open ReadSnapshot scopes
    int m_dialect = 1;
    bool m_readOnly = false;
    bool m_databaseTriggers = true;
    unsigned m_attachmentNumber = 0;
    QStringList m_prepared;

    // What cancelOperation reads from another thread: a copy of the attachment's handle and the
    // library, set after an attach and cleared before a detach.
    std::mutex m_cancelMutex;
    std::shared_ptr<const FbClientLibrary> m_cancelClient;
    isc_db_handle m_cancelHandle = 0;
};

} // namespace bresolan
