/*
 * Computes SHA-1 digests and builds name-based UUIDs from them, with conversion to and from text.
 * NameUuid hashes the namespace bytes followed by the name, keeps the first 16 digest bytes and
 * overwrites the version and variant bits. Sha1 feeds whole 64-byte blocks to Sha1Block, then the
 * padded tail, all updating the same five-word state. No state outlives a call.
 */
#include "base/NameUuid.h"

#include <bit>
#include <vector>

namespace {

std::uint32_t BigEndian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
           std::uint32_t{p[3]};
}

// FIPS 180-4, section 6.1.2, on one 64-byte block.
void Sha1Block(std::array<std::uint32_t, 5>& h, const std::uint8_t* block) {
    std::uint32_t w[80];
    for (int t = 0; t < 16; ++t)
        w[t] = BigEndian32(block + 4 * t);
    // Each later word mixes four earlier ones, so the schedule has to be filled in ascending
    // order.
    for (int t = 16; t < 80; ++t)
        w[t] = std::rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int t = 0; t < 80; ++t) {
        std::uint32_t f, k;
        if (t < 20) {
            // Takes each bit from c where b has a 1 and from d where it has a 0; the third group
            // of rounds below takes the majority of the three.
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const std::uint32_t temp = std::rotl(a, 5) + f + e + k + w[t];
        // The shift runs from e up to a, so that each value is copied before it is overwritten.
        e = d;
        d = c;
        c = std::rotl(b, 30);
        b = a;
        a = temp;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

} // namespace

Sha1Digest Sha1(std::span<const std::uint8_t> bytes) {
    std::array<std::uint32_t, 5> h{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    const std::size_t whole = bytes.size() / 64 * 64;
    for (std::size_t at = 0; at < whole; at += 64)
        Sha1Block(h, bytes.data() + at);
    // The tail, the 0x80 marker and the length in bits fill one or two last blocks.
    std::uint8_t tail[128] = {};
    const std::size_t rest = bytes.size() - whole;
    for (std::size_t i = 0; i < rest; ++i)
        tail[i] = bytes[whole + i];
    tail[rest] = 0x80;
    // The marker needs 1 byte and the length 8: a rest of 55 just fills 64, while 56 needs a
    // second block. Empty input still gives one block.
    const std::size_t tailSize = rest < 56 ? 64 : 128;
    const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
    // Writes the length with its lowest byte last, as the big-endian format requires.
    for (int i = 0; i < 8; ++i)
        tail[tailSize - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
    for (std::size_t at = 0; at < tailSize; at += 64)
        Sha1Block(h, tail + at);
    Sha1Digest out{};
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j)
            out[static_cast<std::size_t>(4 * i + j)] =
                static_cast<std::uint8_t>(h[i] >> (24 - 8 * j));
    return out;
}

Sha1Digest Sha1(std::string_view bytes) {
    return Sha1(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Uuid NameUuid(const Uuid& space, std::string_view name) {
    // The namespace has a fixed 16 bytes, so no separator is needed. The name is hashed byte for
    // byte, and a difference in case gives another UUID.
    std::vector<std::uint8_t> input(space.begin(), space.end());
    input.insert(input.end(), name.begin(), name.end());
    const Sha1Digest digest = Sha1(input);
    Uuid u{};
    for (std::size_t i = 0; i < u.size(); ++i)
        u[i] = digest[i];
    // Only the high four bits change: 0xAB becomes 0x5B.
    u[6] = static_cast<std::uint8_t>((u[6] & 0x0F) | 0x50); // version 5
    u[8] = static_cast<std::uint8_t>((u[8] & 0x3F) | 0x80); // the RFC 4122 variant
    return u;
}

std::string HexText(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string s;
    s.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        s += kDigits[b >> 4];
        s += kDigits[b & 0x0F];
    }
    return s;
}

std::string UuidText(const Uuid& uuid) {
    const std::string hex = HexText(uuid);
    // The offsets count hex digits without hyphens, giving groups of 8, 4, 4, 4 and 12.
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
           hex.substr(16, 4) + "-" + hex.substr(20);
}

// Accepts digits in either case and does not check version or variant bits.
std::optional<Uuid> ParseUuid(std::string_view text) {
    if (text.size() != 36)
        return std::nullopt;
    Uuid u{};
    std::size_t digit = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-')
                return std::nullopt;
            continue;
        }
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            return std::nullopt;
        // Of 36 characters 4 are hyphens, so digit stays below 32 and the index below 16. For "a7"
        // the first digit stores 0xA0 and the second makes it 0xA7.
        u[digit / 2] = static_cast<std::uint8_t>(u[digit / 2] | (digit % 2 ? v : v << 4));
        ++digit;
    }
    return u;
}
