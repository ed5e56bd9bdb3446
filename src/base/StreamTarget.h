#pragma once
// A target that is a stream, not a file: a pipe (FIFO), a character device, or a name for one of
// the process's own descriptors (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N). Such a
// target has no contents to keep and cannot be replaced: what is meant for it is held until the
// run has decided, then written into it; a descriptor is written through a duplicate, so that
// its offset and append mode are the caller's (--csv /dev/stdout >> log.txt appends to log.txt).
// A pipe is opened without waiting: with no reader it fails at once instead of hanging.

#include <QByteArray>
#include <QByteArrayView>

#include <cstdio>
#include <memory>

namespace bresolan {

class StreamTarget
{
public:
    // None when `path` is a regular file, a folder or nothing yet; a failure to look is an errno
    // value in `error`.
    static std::unique_ptr<StreamTarget> of(const QByteArray &path, int &error);

    // Holds bytes until write(); 0 or an errno value.
    int hold(QByteArrayView bytes);
    // Writes what was held into the stream; 0 or an errno value. `call` names the failing call.
    int write(const char *&call);

private:
    StreamTarget(QByteArray path, int descriptor);
    QByteArray m_path;
    int m_descriptor; // the process's own descriptor it names; -1: open m_path
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> m_held;
};

} // namespace bresolan
