// The folder scan on a slow share (every open 1 ms late, the slow-opens shim of the benchmarks):
// the pool grows to keep more opens in flight than its six threads, up to its bound, and lists
// exactly what one thread lists; a scan asked for a number of threads keeps to it.
#include "SlowOpens.h"
#include "TempFolder.h"
#include "cases/CaseRecord.h"
#include "cases/CaseStore.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

constexpr int kCases = 1200;

void WriteCases(const std::filesystem::path& folder) {
    for (int n = 1; n <= kCases; ++n) {
        CaseHeader h = DefaultCaseHeader();
        h.number = n;
        // Many cases in the same minute, so that the order of equal dates counts too.
        const std::string date = "2020-0" + std::to_string(1 + n % 9) + "-1" +
                                 std::to_string(n % 7) + " 10:0" + std::to_string(n % 3);
        SetFieldText(h.dateTime, date);
        SetFieldText(h.fileName, std::to_string(n) + ".dt");
        const auto hb = EncodeCaseHeader(h);
        const auto rb = EncodeCaseResults(CaseResults{});
        std::ofstream out(folder / FieldText(h.fileName), std::ios::binary);
        out.write(reinterpret_cast<const char*>(hb.data()), std::streamsize(hb.size()));
        out.write(reinterpret_cast<const char*>(rb.data()), std::streamsize(rb.size()));
    }
}

std::vector<std::string> Names(const CaseList& list) {
    std::vector<std::string> names;
    for (const CaseEntry& e : list)
        names.push_back(e.fileName + " " + FieldText(e.header.dateTime));
    return names;
}

} // namespace

TEST(CaseScanShare, PoolGrowsWhileOpensWaitAndListsAsOneThread) {
    TempFolder dir;
    WriteCases(dir.path());
    CaseList oneThread, pool, fixed;
    ASSERT_TRUE(ScanCaseFolder(dir.path(), oneThread, 1));
    ASSERT_EQ(oneThread.size(), std::size_t(kCases));

    slow_opens::Enable(true);
    ASSERT_TRUE(ScanCaseFolder(dir.path(), pool));
    const long grown = slow_opens::MostInFlight();
    slow_opens::Enable(true);
    ASSERT_TRUE(ScanCaseFolder(dir.path(), fixed, kScanThreads));
    const long kept = slow_opens::MostInFlight();
    slow_opens::Enable(false);

    EXPECT_GE(grown, long(2 * kScanThreads));
    // The opendir waits too, before any reader starts.
    EXPECT_LE(grown, long(kMostScanThreads));
    EXPECT_LE(kept, long(kScanThreads));
    EXPECT_EQ(Names(pool), Names(oneThread));
    EXPECT_EQ(Names(fixed), Names(oneThread));
}
