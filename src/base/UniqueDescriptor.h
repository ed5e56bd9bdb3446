#pragma once
// A file descriptor with one owner: closed when the owner goes, also when a constructor that
// opened it throws.

#include <unistd.h>

namespace bresolan {

class UniqueDescriptor
{
public:
    UniqueDescriptor() = default;
    explicit UniqueDescriptor(int descriptor) : m_descriptor(descriptor) {}
    ~UniqueDescriptor() { reset(); }
    UniqueDescriptor(const UniqueDescriptor &) = delete;
    UniqueDescriptor &operator=(const UniqueDescriptor &) = delete;
    UniqueDescriptor(UniqueDescriptor &&other) noexcept : m_descriptor(other.m_descriptor) { other.m_descriptor = -1; }
    UniqueDescriptor &operator=(UniqueDescriptor &&other) noexcept
    {
        if (this != &other) {
            reset(other.m_descriptor);
            other.m_descriptor = -1;
        }
        return *this;
    }

    int get() const { return m_descriptor; }
    bool valid() const { return m_descriptor >= 0; }
    // Closes the one held and takes `descriptor` (-1: none).
    void reset(int descriptor = -1)
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_descriptor = descriptor;
    }

private:
    int m_descriptor = -1;
};

} // namespace bresolan
