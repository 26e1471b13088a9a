// One small pool for reading many files of a folder: on a network share each file costs a round
// trip, which a few threads wait out together, and more threads join while the reads keep waiting.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <ctime>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

// A pool that starts with `threads` and may grow to `most` while its workers spend their time
// waiting rather than computing (a share's round trips): a thread whose last two runs each took
// `slowWait` or more per index, the second of them waiting for that long, starts one more thread.
// On a local disk an open takes microseconds and the pool stays as it started (more threads only
// queue on the kernel there).
struct ParallelRunsPool {
    unsigned threads = 1;
    unsigned most = 0; // at most this many threads; below `threads`: never grows
    std::chrono::microseconds slowWait{250};
};

namespace parallel_runs_detail {
// The time this thread has computed, so that waiting is told apart from work. Where the system
// cannot say, all the time counts as computing and the pool never grows.
inline std::chrono::nanoseconds ThreadCpuTime() {
#ifdef CLOCK_THREAD_CPUTIME_ID
    timespec ts{};
    if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) == 0)
        return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
#endif
    return std::chrono::nanoseconds(-1);
}
} // namespace parallel_runs_detail

// Calls a worker for every index in [0, count), with the pool's threads (this one among them)
// claiming runs of 16 indexes, so the shared counter stays out of the way. Each thread first
// calls `makeWorker()` for state of its own, then the worker it returns with each index it
// claims; the caller gives each index its own slot, so the result is the same in every order.
template <typename MakeWorker>
void ForEachInParallelRuns(std::size_t count, ParallelRunsPool pool, MakeWorker makeWorker) {
    using Clock = std::chrono::steady_clock;
    constexpr std::size_t kRun = 16;
    const std::size_t runs = (count + kRun - 1) / kRun;
    const std::size_t start = std::min<std::size_t>(std::max(pool.threads, 1u), runs);
    const std::size_t most = std::min<std::size_t>(std::max<std::size_t>(pool.most, start), runs);
    // Apart on cache lines of their own: every run claims from `next` and reads `running`.
    alignas(64) std::atomic<std::size_t> next{0};
    std::mutex guard;
    std::vector<std::jthread> helpers; // under `guard`
    bool closed = false;               // under `guard`: the pool is being joined, none may join
    alignas(64) std::atomic<std::size_t> running{start};

    // One more thread, when the pool is still open and below its size, and work is left.
    std::function<void()> work;
    const auto grow = [&] {
        std::lock_guard lock(guard);
        if (closed || running.load() >= most || next.load(std::memory_order_relaxed) >= count)
            return;
        try {
            helpers.emplace_back(work);
            ++running;
        } catch (const std::system_error&) {
            // no thread to be had: the ones running do the rest
        }
    };
    work = [&] {
        auto worker = makeWorker();
        // A run slow on the wall clock alone may be this thread waiting for a busy processor: the
        // next run is timed against the thread's own processor time too, and only when that one
        // waited as well does the pool grow. On a local disk no run is slow, and the processor
        // time (a system call) is never asked for.
        bool suspect = false;
        for (;;) {
            const std::size_t begin = next.fetch_add(kRun, std::memory_order_relaxed);
            if (begin >= count)
                return;
            const std::size_t end = std::min(begin + kRun, count);
            const bool mayGrow = running.load(std::memory_order_relaxed) < most;
            const Clock::time_point wall = mayGrow ? Clock::now() : Clock::time_point{};
            const std::chrono::nanoseconds cpu = mayGrow && suspect
                                                     ? parallel_runs_detail::ThreadCpuTime()
                                                     : std::chrono::nanoseconds{};
            for (std::size_t i = begin; i < end; ++i)
                worker(i);
            if (!mayGrow)
                continue;
            const auto limit = pool.slowWait * static_cast<long>(end - begin);
            const auto elapsed = Clock::now() - wall;
            if (suspect && elapsed >= limit && cpu.count() >= 0 &&
                elapsed - (parallel_runs_detail::ThreadCpuTime() - cpu) >= limit)
                grow();
            suspect = elapsed >= limit;
        }
    };
    {
        std::lock_guard lock(guard);
        for (std::size_t k = 1; k < start; ++k) {
            try {
                helpers.emplace_back(work);
            } catch (const std::system_error&) {
                running = k;
                break; // no thread to be had: the ones running, and this one, do the rest
            }
        }
    }
    work();
    std::vector<std::jthread> joining;
    {
        std::lock_guard lock(guard);
        closed = true;
        joining = std::move(helpers);
    }
} // the pool joins here

// The same with a pool of `threads` that never grows.
template <typename MakeWorker>
void ForEachInParallelRuns(std::size_t count, unsigned threads, MakeWorker makeWorker) {
    ForEachInParallelRuns(count, ParallelRunsPool{threads, 0, {}}, std::move(makeWorker));
}
