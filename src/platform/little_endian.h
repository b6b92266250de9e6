#pragma once
// Little-endian integers in byte buffers, as the Jet and Flash formats and
// WAV files store them. Byte by byte, so any alignment and any host will do.
#include <cstdint>

namespace platform {

inline std::uint16_t readLe16(const void* at)
{
    const auto* p = static_cast<const unsigned char*>(at);
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t readLe32(const void* at)
{
    const auto* p = static_cast<const unsigned char*>(at);
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline std::uint64_t readLe64(const void* at)
{
    const auto* p = static_cast<const unsigned char*>(at);
    return static_cast<std::uint64_t>(readLe32(p)) | (static_cast<std::uint64_t>(readLe32(p + 4)) << 32);
}

inline void writeLe16(void* at, std::uint16_t v)
{
    auto* p = static_cast<unsigned char*>(at);
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

inline void writeLe32(void* at, std::uint32_t v)
{
    auto* p = static_cast<unsigned char*>(at);
    writeLe16(p, static_cast<std::uint16_t>(v));
    writeLe16(p + 2, static_cast<std::uint16_t>(v >> 16));
}

// Appends to any container of bytes with push_back (std::vector<uint8_t>,
// std::string, QByteArray).
template <class Bytes>
void appendLe16(Bytes& out, std::uint16_t v)
{
    using Byte = typename Bytes::value_type;
    out.push_back(static_cast<Byte>(v & 0xFF));
    out.push_back(static_cast<Byte>(v >> 8));
}

template <class Bytes>
void appendLe32(Bytes& out, std::uint32_t v)
{
    appendLe16(out, static_cast<std::uint16_t>(v));
    appendLe16(out, static_cast<std::uint16_t>(v >> 16));
}

} // namespace platform
