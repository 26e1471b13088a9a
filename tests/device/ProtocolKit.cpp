/*
 * Works out both sides of a download by hand: the packets a device sends for a stored test, and
 * the bytes of the case file that test must become. Packet does the framing, TestPackets strings
 * the packets of one test together, and DeviceStream puts the device info before the tests and the
 * end byte after them. ExpectedCaseFile writes the same test through the Put helpers, which append
 * to one string, so the order of its calls is the file's layout.
 */
#include "ProtocolKit.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace kit {

Bytes Concat(std::initializer_list<Bytes> pieces) {
    Bytes out;
    for (const auto& p : pieces)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes Packet(std::uint8_t command, const Bytes& data) {
    // With no data the packet is the bare command byte, without a high-bit byte, as in Packet(6).
    Bytes p{command};
    if (data.empty())
        return p;
    // Bit k keeps the top bit of data byte k, which the set bit 7 hides below. An fvc of 412 is
    // 0x9C, 0x01, so its low byte adds bit 0 here. At most seven data bytes fit, since bit 7 is
    // already set.
    std::uint8_t high = 0x80;
    for (std::size_t k = 0; k < data.size(); ++k)
        if (data[k] & 0x80)
            high |= static_cast<std::uint8_t>(1u << k);
    p.push_back(high);
    for (auto b : data)
        p.push_back(static_cast<std::uint8_t>(b | 0x80));
    return p;
}

std::vector<StoredTest> SampleTests() {
    std::vector<StoredTest> tests(3);
    for (int i = 0; i < 40; ++i)
        tests[0].times.push_back(80000 + 1200 * static_cast<std::uint32_t>(i) + i * i);
    tests[1].age = 8;
    tests[1].height = 130;
    tests[1].weight = 27;
    tests[1].male = false;
    tests[1].standard = 5;
    tests[1].drug = true;
    tests[1].smoke = false;
    tests[1].fvc = 1001; // just over 10 l: implausible
    tests[1].pef = 1600;
    // The two bytes differ, so a swap of low and high would show.
    tests[1].stepVolume = 0x1234;
    tests[1].year = 2026;
    tests[1].month = 12;
    tests[1].day = 31;
    tests[1].hour = 23;
    tests[1].minute = 59;
    // 300 is 0x012C: TestPackets sends the 1 in packet 3 and the 0x2C in packet 4. Times start at
    // 70000, which the case file holds as -10000.
    for (int i = 0; i < 300; ++i) // high sample count byte in use, times below the offset
        tests[1].times.push_back(70000u + 977u * static_cast<std::uint32_t>(i));
    tests[2].fvc = 0; // no FEV1% to compute
    tests[2].fev1 = 0;
    tests[2].times = {0xFFFFFFFFu, 0x80000000u, 80000u};
    return tests;
}

Bytes TestPackets(const StoredTest& t, const std::string& serial) {
    auto lo = [](int v) { return static_cast<std::uint8_t>(v & 0xFF); };
    auto hi = [](int v) { return static_cast<std::uint8_t>((v >> 8) & 0xFF); };
    Bytes s;
    auto add = [&](const Bytes& p) { s.insert(s.end(), p.begin(), p.end()); };
    // The low four bits hold the standard and 0x10 marks a female, so the second sample test gives
    // 0x15.
    const auto sexStd = static_cast<std::uint8_t>((t.male ? 0x00 : 0x10) | (t.standard & 0x0F));
    add(Packet(
        1, {0, lo(t.age), lo(t.height), lo(t.weight), lo(t.stepVolume), hi(t.stepVolume), sexStd}));
    const auto ds = static_cast<std::uint8_t>((t.drug ? 0x10 : 0x20) | (t.smoke ? 1 : 2));
    add(Packet(2, {ds, lo(t.year), hi(t.year), lo(t.month), lo(t.day), lo(t.hour), lo(t.minute)}));
    // A serial goes out as three numbered chunks of six characters, padded with zeros. Eight
    // characters fill chunk 1, put two in chunk 2 and leave chunk 3 all zeros; anything past 18 is
    // dropped.
    for (int c = 0; c < 3 && !serial.empty(); ++c) {
        Bytes d{static_cast<std::uint8_t>(c + 1)};
        for (int k = 0; k < 6; ++k) {
            const std::size_t i = static_cast<std::size_t>(c * 6 + k);
            d.push_back(i < serial.size() ? static_cast<std::uint8_t>(serial[i]) : 0);
        }
        add(Packet(8, d));
    }
    const int n = static_cast<int>(t.times.size());
    add(Packet(3, {lo(t.fvc), hi(t.fvc), lo(t.fev1), hi(t.fev1), lo(t.pef), hi(t.pef), hi(n)}));
    add(Packet(4, {lo(t.fef25), hi(t.fef25), lo(t.fef75), hi(t.fef75), lo(t.fef2575), hi(t.fef2575),
                   lo(n)}));
    for (auto v : t.times)
        add(Packet(5, {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                       static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)}));
    add(Packet(6));
    return s;
}

Bytes DeviceStream(const std::vector<StoredTest>& tests, const std::string& serial) {
    Bytes s = Packet(9, {13, 1, 0});
    for (const auto& t : tests) {
        const Bytes p = TestPackets(t, serial);
        s.insert(s.end(), p.begin(), p.end());
    }
    s.push_back(7);
    return s;
}

namespace {
// Writes the low 32 bits, lowest byte first, on any host. Negative values come out in two's
// complement: -10000 becomes F0 D8 FF FF.
void PutI32(std::string& out, std::int64_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}
void PutF64(std::string& out, double v) {
    const auto u = std::bit_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}
void PutText(std::string& out, const std::string& text, std::size_t width) {
    std::string f = text.substr(0, width);
    f.resize(width, '\0');
    out += f;
}
} // namespace

std::string ExpectedCaseFile(const StoredTest& t, int number, const std::string& serial) {
    std::string f;
    const double fvc = t.fvc * 0.01, fev1 = t.fev1 * 0.01, pef = t.pef * 0.01;
    // Both limits are exclusive: a pef of 1600 is exactly 16.0 and passes, while an fvc of 1001
    // makes this field 0.
    PutI32(f, fvc > 10.0 || pef > 16.0 ? 0 : 1);
    PutI32(f, number);
    PutText(f, "", 20);
    PutI32(f, t.male ? 1 : 0);
    PutI32(f, 0);
    PutI32(f, t.standard);
    PutI32(f, t.age);
    PutI32(f, t.height);
    PutI32(f, t.weight);
    char date[32];
    std::snprintf(date, sizeof date, "%d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute);
    PutText(f, date, 20);
    PutI32(f, t.stepVolume);
    PutText(f, std::to_string(number) + ".dt", 100);
    PutI32(f, t.drug ? 1 : 0);
    PutI32(f, t.smoke ? 1 : 0);
    PutText(f, serial.substr(0, 18), 20);
    // results
    PutF64(f, fvc);
    PutF64(f, fev1);
    PutF64(f, pef);
    PutF64(f, fvc != 0 ? fev1 * 100 / fvc : 0);
    PutF64(f, t.fef25 * 0.01);
    PutF64(f, 0);
    PutF64(f, t.fef75 * 0.01);
    PutF64(f, t.fef2575 * 0.01);
    PutI32(f, static_cast<std::int64_t>(t.times.size()));
    PutI32(f, 0);
    int step = 0;
    for (auto v : t.times) {
        // The subtraction is done in 64 bits, so times below 80000 turn negative and the largest
        // 32-bit times do not overflow before PutI32 cuts them.
        PutI32(f, static_cast<std::int64_t>(v) - 80000);
        PutI32(f, step++);
    }
    return f;
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

} // namespace kit
