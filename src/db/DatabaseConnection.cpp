/*
 * Drives one Firebird attachment through the loaded client library's entry points. connect() loads
 * the library on first use, attaches and reads the dialect and read-only flag; the default
 * transaction is started lazily and ended by commit. Every failed call goes through raise(), which
 * drops all handles when the link is lost. The handle that cancelOperation() uses from another
 * thread is published under a mutex after each attach and cleared before each detach.
 */
#include "db/DatabaseConnection.h"

#include "base/BresolanError.h"
#include "base/LittleEndian.h"
#include "db/FbClientLibrary.h"
#include "db/IscErrorText.h"
#include "db/ParameterBlocks.h"

#include <array>

namespace bresolan {

namespace {

// The transaction existence block of isc_start_multiple, as the client library lays it out.
struct TransactionExistenceBlock
{
    // The field order matches the client library's own block; isc_start_multiple reads one such
    // block per database.
    isc_db_handle *database;
    int tpbLength;
    const char *tpb;
};

} // namespace

DatabaseConnection::DatabaseConnection(std::string clientLibrary, QByteArray password)
    : m_clientLibraryName(std::move(clientLibrary)), m_password(std::move(password))
{
}

DatabaseConnection::~DatabaseConnection()
{
    if (!m_client)
        return;
    // Cleared first, so another thread cannot cancel on a handle that is being detached; failures
    // of the commit and detach below are ignored.
    publishForCancel(0);
    ISC_STATUS_ARRAY status{};
    if (m_transaction)
        m_client->commitTransaction(status, &m_transaction);
    if (m_database)
        m_client->detachDatabase(status, &m_database);
}

std::string DatabaseConnection::defaultClientLibrary()
{
#ifdef _WIN32
    return "gds32.dll";
#else
    // A name fixed when the program is built.
    return BRESOLAN_CLIENT_LIBRARY;
#endif
}

void DatabaseConnection::setDatabaseName(const QString &name)
{
    if (isConnected())
        throw BresolanError(QStringLiteral("Cannot change while connected"));
    m_settings.setDatabaseName(name);
}

void DatabaseConnection::setDatabaseTriggers(bool run)
{
    if (isConnected())
        throw BresolanError(QStringLiteral("Cannot change while connected"));
    m_databaseTriggers = run;
}

void DatabaseConnection::connect()
{
    if (isConnected())
        return;
    const QByteArray attachString = m_settings.databaseName().toLocal8Bit();
    // Runs before the library is loaded or anything is attached.
    checkConnectionPath(m_settings.path());
    const QByteArray dpb = buildAttachParameterBlock(m_settings.userName().toLocal8Bit(), m_password, m_databaseTriggers);
    if (!m_client)
        m_client = FbClientLibrary::load(m_clientLibraryName);

    ISC_STATUS_ARRAY status{};
    // A local handle keeps m_database at zero when the attach fails, so isConnected() stays false.
    isc_db_handle database = 0;
    if (m_client->attachDatabase(status, static_cast<short>(attachString.size()), attachString.constData(),
                                 &database, static_cast<short>(dpb.size()), dpb.constData())) {
        raise(status);
    }
    m_database = database;
    ++m_attachmentNumber;
    publishForCancel(m_database);
    // Without this, a failed info request would leave a half-open attachment that isConnected()
    // reports as open.
    try {
        readDatabaseInfo();
    } catch (...) {
        releaseHandles();
        throw;
    }
}

void DatabaseConnection::disconnect() noexcept
{
    if (m_database)
        releaseHandles();
}

void DatabaseConnection::readDatabaseInfo()
{
    const std::array<char, 2> items{isc_info_db_sql_dialect, isc_info_db_read_only};
    std::array<char, 64> reply{};
    ISC_STATUS_ARRAY status{};
    if (m_client->databaseInfo(status, &m_database, static_cast<short>(items.size()), items.data(),
                               static_cast<short>(reply.size()), reply.data())) {
        raise(status);
    }
    m_dialect = 1;
    m_readOnly = false;
    // Each entry is an item byte, a two-byte little-endian length and that many value bytes: a
    // dialect reply of item, 1, 0, 3 sets m_dialect to 3 and moves i on by 4.
    for (std::size_t i = 0; i + 3 <= reply.size() && reply[i] != isc_info_end;) {
        const char item = reply[i];
        const int length = int(littleEndian(&reply[i + 1], 2));
        if (item == isc_info_truncated || i + 3 + length > reply.size())
            break;
        const int value = int(littleEndian(&reply[i + 3], length));
        if (item == isc_info_db_sql_dialect && value > 0)
            m_dialect = value;
        else if (item == isc_info_db_read_only)
            m_readOnly = value != 0;
        i += 3 + static_cast<std::size_t>(length);
    }
}

void DatabaseConnection::executeInOwnWriteTransaction(const QString &sql)
{
    connect();
    if (!m_client->executeImmediate)
        throw BresolanError(QStringLiteral("the Firebird client library cannot run a statement directly"));
    // Nowait makes a lock conflict fail at once instead of waiting; this transaction is separate
    // from the default one.
    static const char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency, isc_tpb_nowait};
    TransactionExistenceBlock teb{&m_database, static_cast<int>(sizeof tpb), tpb};
    ISC_STATUS_ARRAY status{};
    isc_tr_handle transaction = 0;
    if (m_client->startMultiple(status, &transaction, 1, &teb))
        raise(status);
    const QByteArray text = sql.toUtf8();
    if (m_client->executeImmediate(status, &m_database, &transaction, 0, text.constData(),
                                   static_cast<unsigned short>(m_dialect), nullptr)) {
        // The rollback gets its own status vector, so what is raised is the error of the statement
        // or the commit.
        ISC_STATUS_ARRAY ignored{};
        m_client->rollbackTransaction(ignored, &transaction);
        raise(status);
    }
    if (m_client->commitTransaction(status, &transaction)) {
        ISC_STATUS_ARRAY ignored{};
        m_client->rollbackTransaction(ignored, &transaction);
        raise(status);
    }
}

isc_tr_handle *DatabaseConnection::defaultTransaction()
{
    connect();
    if (!m_transaction) {
        const QByteArray tpb = buildTransactionParameterBlock();
        TransactionExistenceBlock teb{&m_database, static_cast<int>(tpb.size()), tpb.constData()};
        ISC_STATUS_ARRAY status{};
        isc_tr_handle transaction = 0;
        // The handle is stored only after a successful start, so a failure leaves no default
        // transaction.
        if (m_client->startMultiple(status, &transaction, 1, &teb))
            raise(status);
        m_transaction = transaction;
    }
    return &m_transaction;
}

void DatabaseConnection::commitDefaultTransaction()
{
    if (!m_transaction)
        return;
    ISC_STATUS_ARRAY status{};
    // A failed commit throws before the handle is cleared, so it is kept unless raise() released
    // it for a lost link.
    if (m_client->commitTransaction(status, &m_transaction))
        raise(status);
    m_transaction = 0;
}

void DatabaseConnection::endDefaultTransactionUnlessHeld()
{
    // While a ReadSnapshot holds the transaction, this does nothing and later readers see the same
    // moment.
    if (m_snapshotHolds == 0)
        commitDefaultTransaction();
}

void DatabaseConnection::endDefaultTransactionQuietly() noexcept
{
    if (!m_transaction)
        return;
    // Nothing was written, so a failed commit loses nothing; a rollback then frees the handle.
    ISC_STATUS_ARRAY status{};
    if (m_client->commitTransaction(status, &m_transaction)) {
        ISC_STATUS_ARRAY ignored{};
        m_client->rollbackTransaction(ignored, &m_transaction);
    }
    m_transaction = 0;
}

void DatabaseConnection::raise(const ISC_STATUS *status)
{
    // The text is built before any release, while the library and the status are still at hand.
    const QString text = formatIscErrorText(iscStatusCode(status), iscMessageLines(*m_client, status));
    if (m_database && isConnectionLost(status))
        releaseHandles();
    throw BresolanError(text);
}

void DatabaseConnection::releaseHandles()
{
    // The client library frees a lost attachment's resources on detach even though the call
    // itself reports the broken link; the result is of no interest here.
    publishForCancel(0);
    ISC_STATUS_ARRAY ignored{};
    if (m_transaction)
        m_client->rollbackTransaction(ignored, &m_transaction);
    if (m_database)
        m_client->detachDatabase(ignored, &m_database);
    // Zeroed explicitly, since the calls above may fail on a broken link.
    m_transaction = 0;
    m_database = 0;
}

void DatabaseConnection::publishForCancel(isc_db_handle database)
{
    const std::lock_guard lock(m_cancelMutex);
    // The library is published only with a nonzero handle, so a reader sees both set or both
    // cleared.
    m_cancelClient = database ? m_client : nullptr;
    m_cancelHandle = database;
}

bool DatabaseConnection::cancelOperation()
{
    std::shared_ptr<const FbClientLibrary> client;
    isc_db_handle database = 0;
    {
        const std::lock_guard lock(m_cancelMutex);
        // Copied under the lock and used outside it; the shared pointer keeps the library object
        // alive even if the connection lets go of its own.
        client = m_cancelClient;
        database = m_cancelHandle;
    }
    if (!client || !client->cancelOperation || !database)
        return false;
    // The handle is a copy: should the owning thread detach meanwhile, the library answers
    // "invalid database handle" and nothing else happens.
    ISC_STATUS_ARRAY status{};
    // The server took the request only when the call's status is 0.
    return client->cancelOperation(status, &database, fb_cancel_raise) == 0;
}

} // namespace bresolan
