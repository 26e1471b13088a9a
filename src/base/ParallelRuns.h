// One small pool for reading many files of a folder: on a network share each file costs a round
// trip, which a few threads wait out together.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

// Calls a worker for every index in [0, count), with up to `threads` threads (this one among
// them) claiming runs of 16 indexes, so the shared counter stays out of the way. Each thread
// first calls `makeWorker()` for state of its own, then the worker it returns with each index it
// claims; the caller gives each index its own slot, so the result is the same in every order.
template <typename MakeWorker>
void ForEachInParallelRuns(std::size_t count, unsigned threads, MakeWorker makeWorker) {
    constexpr std::size_t kRun = 16;
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        auto worker = makeWorker();
        for (;;) {
            const std::size_t begin = next.fetch_add(kRun, std::memory_order_relaxed);
            if (begin >= count)
                return;
            for (std::size_t i = begin; i < std::min(begin + kRun, count); ++i)
                worker(i);
        }
    };
    const std::size_t runs = (count + kRun - 1) / kRun;
    const std::size_t helpers =
        runs > 1 ? std::min<std::size_t>(std::max(threads, 1u), runs) - 1 : 0;
    std::vector<std::jthread> pool;
    pool.reserve(helpers);
    for (std::size_t k = 0; k < helpers; ++k) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break; // no thread to be had: the ones running, and this one, do the rest
        }
    }
    work();
} // the pool joins here
