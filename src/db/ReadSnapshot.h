#pragma once
// One moment of the archive for several readers. While a ReadSnapshot lives, the connection's
// default transaction (a read-only snapshot) is not ended by the readers that run in it, so the
// grid's figures, the visit list and whatever else is read inside the scope agree with each
// other. When the outermost scope ends, the transaction ends with it, whether the readers
// succeeded or failed, so that no snapshot holds back the server's garbage collection.
// The transaction itself starts with the first statement that needs it.

namespace bresolan {

class DatabaseConnection;

class ReadSnapshot
{
public:
    explicit ReadSnapshot(DatabaseConnection &connection);
    ~ReadSnapshot();
    ReadSnapshot(const ReadSnapshot &) = delete;
    ReadSnapshot &operator=(const ReadSnapshot &) = delete;

private:
    DatabaseConnection &m_connection;
};

} // namespace bresolan
