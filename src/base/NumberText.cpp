#include "base/NumberText.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

using u128 = unsigned __int128;

constexpr std::uint64_t kTen16 = 10'000'000'000'000'000ULL;
constexpr std::uint64_t kTen17 = 100'000'000'000'000'000ULL;

constexpr u128 Pow10(int p) {
    u128 r = 1;
    while (p-- > 0)
        r *= 10;
    return r;
}

// 10^0 .. 10^22: times a 53-bit mantissa the product stays below 2^127.
constexpr int kMaxPow = 22;
constexpr auto kPow10 = [] {
    struct Table {
        u128 v[kMaxPow + 1];
    } t{};
    for (int p = 0; p <= kMaxPow; ++p)
        t.v[p] = Pow10(p);
    return t;
}();

char* Fallback(char* out, double v) {
    return std::to_chars(out, out + kG17MaxChars, v, std::chars_format::general, 17).ptr;
}

// v · 10^p rounded to an integer (ties to even, as printf rounds the exact binary value), for
// v = m · 2^e. False when the exact product does not fit the 128-bit arithmetic.
bool ScaledRound(std::uint64_t m, int e, int p, std::uint64_t& q) {
    if (p < 0 || p > kMaxPow)
        return false;
    const u128 n = u128(m) * kPow10.v[p];
    if (e >= 0) {
        if (e > 10 || (n >> (127 - e)) != 0)
            return false;
        const u128 r = n << e;
        if (r >> 64)
            return false;
        q = std::uint64_t(r);
        return true;
    }
    const int s = -e;
    if (s > 126)
        return false;
    const u128 whole = n >> s;
    const u128 rest = n - (whole << s);
    const u128 half = u128(1) << (s - 1);
    if (whole >> 64)
        return false;
    q = std::uint64_t(whole);
    if (rest > half || (rest == half && (q & 1)))
        ++q;
    return true;
}

char* Digits17(char* out, std::uint64_t q) {
    for (int i = 16; i >= 0; --i) {
        out[i] = char('0' + q % 10);
        q /= 10;
    }
    return out + 17;
}

} // namespace

char* FormatG17To(char* out, double v) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    const int biased = int((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t(1) << 52) - 1);
    // Zero, subnormals, infinities and NaNs: the standard library's exact form.
    if (biased == 0 || biased == 0x7FF)
        return Fallback(out, v);
    const std::uint64_t m = fraction | (std::uint64_t(1) << 52);
    const int e = biased - 1075; // v = ±m · 2^e
    // floor(log10 |v|), or one less: log2 |v| lies in [e + 52, e + 53).
    int x = int(std::floor((e + 52) * 0.30102999566398120));
    std::uint64_t q = 0;
    if (!ScaledRound(m, e, 16 - x, q))
        return Fallback(out, v);
    if (q >= kTen17) { // the estimate was one low
        ++x;
        if (!ScaledRound(m, e, 16 - x, q))
            return Fallback(out, v);
    }
    if (q == kTen17) { // rounded up to the next power of ten
        q = kTen16;
        ++x;
    }
    if (q < kTen16)
        return Fallback(out, v);

    char d[17];
    Digits17(d, q);
    int last = 16; // the last digit to print: trailing zeros go, as %g drops them
    while (last > 0 && d[last] == '0')
        --last;
    if (bits >> 63)
        *out++ = '-';
    if (x >= -4 && x < 17) {
        if (x >= 0) {
            std::memcpy(out, d, std::size_t(x) + 1);
            out += x + 1;
            if (last > x) {
                *out++ = '.';
                std::memcpy(out, d + x + 1, std::size_t(last - x));
                out += last - x;
            }
        } else {
            *out++ = '0';
            *out++ = '.';
            for (int i = 0; i < -x - 1; ++i)
                *out++ = '0';
            std::memcpy(out, d, std::size_t(last) + 1);
            out += last + 1;
        }
        return out;
    }
    *out++ = d[0];
    if (last > 0) {
        *out++ = '.';
        std::memcpy(out, d + 1, std::size_t(last));
        out += last;
    }
    *out++ = 'e';
    *out++ = x < 0 ? '-' : '+';
    const int ax = x < 0 ? -x : x;
    if (ax >= 100)
        *out++ = char('0' + ax / 100);
    *out++ = char('0' + ax / 10 % 10);
    *out++ = char('0' + ax % 10);
    return out;
}

std::string FormatG17(double v) {
    char buf[kG17MaxChars];
    return std::string(buf, FormatG17To(buf, v));
}
