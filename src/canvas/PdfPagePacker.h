// Deflates the finished pages of a PDF document on threads of its own while the next pages are
// drawn: deflating at zlib's default level (what the library itself writes) is most of the cost
// of a long report, and pages are deflated one by one, apart from each other. The bytes are those
// the library would write. The pages come back in the order they were added; at most a few pages
// wait at any time, so that a long report holds no more than it did when each page was deflated
// as it was finished.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class PdfPagePacker {
public:
    // A page's content, raw when added and deflated when taken; `ok` false when zlib failed (the
    // page is then to be deflated as before, by the library at the save).
    struct Page {
        const void* id = nullptr;
        std::vector<std::uint8_t> bytes;
        bool ok = false;
    };

    // The threads used besides the caller's (none on one core); the report benchmark's plain peer
    // deflates on as many.
    static unsigned DefaultThreads();

    explicit PdfPagePacker(unsigned threads = DefaultThreads());
    ~PdfPagePacker(); // pages not taken are dropped
    PdfPagePacker(const PdfPagePacker&) = delete;
    PdfPagePacker& operator=(const PdfPagePacker&) = delete;

    // Hands `raw` over to be deflated. Without threads, or when enough pages wait, it deflates
    // here or waits for the oldest, so that what is held stays bounded. The threads start with
    // the second page.
    void add(const void* id, std::vector<std::uint8_t> raw);
    // The oldest pages that are deflated, in the order added, up to the first that is not; with
    // `all`, every page added, waiting for them.
    std::vector<Page> take(bool all);

private:
    struct Job {
        Page page;
        bool taken = false; // a thread deflates it
        bool done = false;
    };
    struct Deflater; // zlib's stream, reused from page to page
    void work();
    // Deflates one job, the lock released meanwhile.
    static void pack(Job& job, std::unique_lock<std::mutex>& lock, Deflater& deflater);
    // Deflates the oldest page no thread has taken, or waits for a thread to finish one.
    void packOrWait(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable queued_;   // a page to deflate, or the end: for the threads
    std::condition_variable finished_; // a page deflated: for the caller, when it waits
    bool waiting_ = false;
    std::deque<Job> jobs_; // references stay valid while jobs are added at the back
    bool ending_ = false;
    std::size_t limit_;
    unsigned wanted_; // threads to start at the second page
    std::size_t added_ = 0;
    std::unique_ptr<Deflater> own_; // the caller's, made when first needed
    std::vector<std::thread> threads_;
};
