#pragma once
// An unsigned integer stored least significant byte first, as Firebird's service replies and
// backup headers and BIFF8 records store them: the value of the `length` bytes at `bytes` (of
// the first four, when more are given). The caller has checked that they are there.

#include <cstdint>

namespace bresolan {

template <typename Byte>
constexpr std::uint32_t littleEndian(const Byte *bytes, int length)
{
    std::uint32_t value = 0;
    for (int i = 0; i < length && i < 4; ++i)
        value |= std::uint32_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return value;
}

} // namespace bresolan
