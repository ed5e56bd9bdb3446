#pragma once
// A pack's folder read as untrusted input. Only plain files that sit in the folder itself are
// read: each is opened without following a symbolic link and without blocking (a named pipe
// cannot stall the reading), and the open file is checked (a regular file, its size) before a
// byte is read. Files are read in pieces, so no file's size decides how much memory is used.

#include "base/BresolanError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace bresolan {

// A file of the pack that cannot be used; the message says why ("missing", "is a symbolic
// link", "cannot be read (Permission denied)").
class PackFileProblem : public BresolanError
{
public:
    using BresolanError::BresolanError;
};

// A file or the folder of the pack could not be read at all (an I/O error, no permission): not a
// sign that the pack was changed, and reported as such ("cannot be read (Input/output error)").
class PackFileUnreadable : public PackFileProblem
{
public:
    using PackFileProblem::PackFileProblem;
};

// One plain file of the pack, open for reading; closed when destroyed.
class PackFileHandle
{
public:
    PackFileHandle(int fd, qint64 size);
    ~PackFileHandle();
    PackFileHandle(const PackFileHandle &) = delete;
    PackFileHandle &operator=(const PackFileHandle &) = delete;

    qint64 size() const { return m_size; } // as the open file says
    // Reads the file from its start in pieces of at most `piece` bytes, each handed to `chunk`,
    // up to its size at opening. A file that shrinks or grows meanwhile throws PackFileProblem;
    // one that cannot be read throws PackFileUnreadable.
    void readPieces(const std::function<void(QByteArrayView)> &chunk, qint64 piece = 1 << 20) const;
    // The whole file; only for files whose size the caller has bounded.
    QByteArray readAll() const;

private:
    int m_fd;
    qint64 m_size;
};

class PackFolder
{
public:
    // Opens the folder. A path that is empty, missing or not a folder throws PackFileProblem
    // with the reason, one that cannot be read PackFileUnreadable.
    explicit PackFolder(const QString &path);
    ~PackFolder();
    PackFolder(const PackFolder &) = delete;
    PackFolder &operator=(const PackFolder &) = delete;

    const QString &path() const { return m_path; }
    // A plain file directly in the folder; throws PackFileProblem (PackFileUnreadable when it
    // cannot be opened or examined).
    std::unique_ptr<PackFileHandle> open(const QString &name) const;
    // Throws PackFileProblem unless the open file has `expected` bytes (any when negative) and at
    // most `bound`.
    static void checkSize(const PackFileHandle &file, qint64 expected, qint64 bound);
    // A plain file opened once and read whole, after its size was checked as checkSize does.
    QByteArray read(const QString &name, qint64 expected, qint64 bound) const;
    // A pack holds a few files; a folder with more entries than this is not listed further.
    static constexpr std::size_t kMaxNames = 10000;
    // The names of everything in the folder but "." and "..", sorted; a folder that cannot be
    // listed throws PackFileUnreadable, one with more than kMaxNames entries PackFileProblem.
    QStringList names() const;

private:
    QString m_path;
    int m_fd = -1;
};

} // namespace bresolan
