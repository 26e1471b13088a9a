// kx30ctl cases, trend, grade and export on a folder of 20,000 cases (more than a block of the
// lines formatted by threads, enough for the scan's zone table), in a zone with daylight saving:
// the bytes of each output against those the commands wrote before they were made faster
// (length and FNV-1a digest; to regenerate after a change meant to alter them, print
// Digest(out) and out.size() below and replace the table).
#include "TempFolder.h"
#include "cases/CaseRecord.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kCases = 20'000;

void WriteCases(const std::filesystem::path& folder) {
    std::atomic<int> next{1};
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t)
        writers.emplace_back([&] {
            for (int n; (n = next.fetch_add(1)) <= kCases;) {
                std::mt19937 rng{unsigned(n)};
                CaseHeader h = DefaultCaseHeader();
                h.number = n;
                h.plausible = int(rng() % 2);
                h.age = 20 + int(rng() % 60);
                h.height = 150 + int(rng() % 40);
                h.weight = 50 + int(rng() % 50);
                h.stepVolume = 10;
                // Ten years around the clock changes of 2010-2019, many tests in the same minute
                // and some in the hour the clocks skip; a few days past their month's end.
                char date[20];
                std::snprintf(date, sizeof date, "%d-%02d-%02d %02d:%02d", 2010 + int(rng() % 10),
                              rng() % 4 ? 3 : 1 + int(rng() % 12), 24 + int(rng() % 8),
                              int(rng() % 4), int(rng() % 4) * 15);
                SetFieldText(h.dateTime, date);
                SetFieldText(h.fileName, std::to_string(n) + ".dt");
                const auto hundredths = [&](int lo, int hi) {
                    return (lo + int(rng() % unsigned(hi - lo))) / 100.0;
                };
                CaseResults r{};
                r.fvc = hundredths(200, 600);
                r.fev1 = hundredths(150, int(r.fvc * 100));
                r.pef = hundredths(300, 1100);
                r.fev1Pct = r.fev1 / r.fvc * 100;
                r.fef25 = hundredths(200, 900);
                r.fef50 = hundredths(100, 700);
                r.fef75 = hundredths(50, 400);
                r.fef2575 = hundredths(100, 600);
                r.sampleCount = 40 + int(rng() % 80);
                const auto hb = EncodeCaseHeader(h);
                const auto rb = EncodeCaseResults(r);
                std::string bytes(hb.begin(), hb.end());
                bytes.append(rb.begin(), rb.end());
                int step = 0;
                for (int k = 0; k < r.sampleCount; ++k) {
                    step += std::max(1, 40 - k / 3);
                    const auto sb = EncodeCurveSample({(k + 1) * 1000, step});
                    bytes.append(sb.begin(), sb.end());
                }
                const std::string file = (folder / FieldText(h.fileName)).string();
                const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                ASSERT_TRUE(fd >= 0 &&
                            ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()));
                ::close(fd);
            }
        });
    for (std::thread& t : writers)
        t.join();
}

std::string Output(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    EXPECT_EQ(pclose(p), 0) << command;
    return out;
}

std::uint64_t Digest(const std::string& bytes) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

} // namespace

TEST(CtlListings, WriteTheBytesTheyAlwaysWrote) {
    TempFolder dir;
    WriteCases(dir.path());
    struct Expected {
        const char* command;
        std::size_t size;
        std::uint64_t digest;
    };
    const Expected expected[] = {
        {"cases", 3839956, 4635234198664002650ull},
        {"trend", 1815180, 12225001345843998685ull},
        {"grade", 29125, 5596596904556127471ull},
        {"export", 5178583, 13406128560348128461ull},
    };
    for (const Expected& e : expected) {
        const std::string out = Output("TZ=Europe/Berlin '" + std::string(KX30CTL) + "' " +
                                       e.command + " '" + dir.path().string() + "'");
        EXPECT_EQ(out.size(), e.size) << e.command;
        EXPECT_EQ(Digest(out), e.digest) << e.command;
    }
}
