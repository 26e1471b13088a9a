// The pool of ForEachInParallelRuns: every index once, and a pool that grows while its workers
// wait, to its bound and no further, but not while they compute.
#include "base/ParallelRuns.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

struct Visits {
    std::vector<std::atomic<int>> seen;
    std::atomic<int> busy{0}, mostBusy{0};
    explicit Visits(std::size_t n) : seen(n) {}

    void visit(std::size_t i, std::chrono::microseconds wait) {
        const int now = ++busy;
        for (int most = mostBusy.load();
             now > most && !mostBusy.compare_exchange_weak(most, now);) {
        }
        if (wait.count() > 0)
            std::this_thread::sleep_for(wait);
        ++seen[i];
        --busy;
    }
    bool eachOnce() const {
        for (const std::atomic<int>& s : seen)
            if (s.load() != 1)
                return false;
        return true;
    }
};

struct Case {
    const char* name;
    ParallelRunsPool pool;
    std::size_t count;
    std::chrono::microseconds wait; // per index, spent sleeping as on a share's round trip
    int lowest, highest;            // threads busy at once, at the peak
};

class ParallelRunsTest : public testing::TestWithParam<Case> {};

TEST_P(ParallelRunsTest, VisitsEachIndexOnceWithThePoolItGrows) {
    const Case& c = GetParam();
    Visits v(c.count);
    ForEachInParallelRuns(c.count, c.pool,
                          [&] { return [&](std::size_t i) { v.visit(i, c.wait); }; });
    EXPECT_TRUE(v.eachOnce());
    EXPECT_GE(v.mostBusy.load(), c.lowest);
    EXPECT_LE(v.mostBusy.load(), c.highest);
}

using std::chrono::microseconds;
INSTANTIATE_TEST_SUITE_P(
    Pools, ParallelRunsTest,
    testing::Values(
        // Waiting reads: the pool grows to its bound, never past it.
        Case{"WaitingGrowsToItsBound", {2, 8, microseconds(250)}, 1600, microseconds(1000), 8, 8},
        // The same waits with a pool that may not grow.
        Case{"FixedPoolStays", {2, 0, microseconds(250)}, 400, microseconds(1000), 1, 2},
        // Quick work, as on a local disk: no thread joins.
        Case{"QuickWorkStays", {2, 8, microseconds(250)}, 20000, microseconds(0), 1, 2},
        // Fewer runs of 16 than threads: one thread a run at most.
        Case{"NoMoreThreadsThanRuns", {6, 32, microseconds(250)}, 40, microseconds(1000), 1, 3},
        Case{"NothingToDo", {6, 32, microseconds(250)}, 0, microseconds(0), 0, 0}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
