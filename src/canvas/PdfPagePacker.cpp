#include "canvas/PdfPagePacker.h"

#include <algorithm>
#include <system_error>
#include <utility>
#include <zlib.h>

namespace {
// Threads beyond these gain nothing: a report's page takes about three times as long to deflate
// as to draw, so four threads keep up with the one that draws.
constexpr unsigned kMaxThreads = 4;
} // namespace

struct PdfPagePacker::Deflater {
    z_stream z{};
    bool ready = false;
    Deflater() { ready = deflateInit(&z, Z_DEFAULT_COMPRESSION) == Z_OK; }
    ~Deflater() {
        if (ready)
            deflateEnd(&z);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // One whole stream, as zlib's compress2 at the default level (and the library) would write it.
    bool pack(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out) {
        if (!ready || deflateReset(&z) != Z_OK)
            return false;
        out.resize(deflateBound(&z, static_cast<uLong>(in.size())));
        z.next_in = const_cast<Bytef*>(in.data());
        z.avail_in = static_cast<uInt>(in.size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        if (deflate(&z, Z_FINISH) != Z_STREAM_END)
            return false;
        out.resize(z.total_out);
        out.shrink_to_fit();
        return true;
    }
};

unsigned PdfPagePacker::DefaultThreads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores <= 1 ? 0 : std::min(cores - 1, kMaxThreads);
}

PdfPagePacker::PdfPagePacker(unsigned threads)
    : limit_(2 * std::max(threads, 1u)), wanted_(threads) {}

PdfPagePacker::~PdfPagePacker() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    queued_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

void PdfPagePacker::pack(Job& job, std::unique_lock<std::mutex>& lock, Deflater& deflater) {
    job.taken = true;
    lock.unlock();
    std::vector<std::uint8_t> packed;
    const bool ok = deflater.pack(job.page.bytes, packed);
    lock.lock();
    if (ok)
        job.page.bytes = std::move(packed);
    job.page.ok = ok;
    job.done = true;
}

void PdfPagePacker::work() {
    Deflater deflater;
    std::unique_lock lock(mutex_);
    for (;;) {
        auto next = jobs_.end();
        queued_.wait(lock, [&] {
            next = std::find_if(jobs_.begin(), jobs_.end(), [](const Job& j) { return !j.taken; });
            return ending_ || next != jobs_.end();
        });
        if (ending_)
            return;
        pack(*next, lock, deflater);
        // Waking the drawing thread costs a system call: only when it waits.
        if (waiting_)
            finished_.notify_one();
    }
}

void PdfPagePacker::packOrWait(std::unique_lock<std::mutex>& lock) {
    auto first = std::find_if(jobs_.begin(), jobs_.end(), [](const Job& j) { return !j.taken; });
    if (first != jobs_.end()) {
        if (!own_)
            own_ = std::make_unique<Deflater>();
        pack(*first, lock, *own_);
        return;
    }
    waiting_ = true;
    finished_.wait(lock);
    waiting_ = false;
}

void PdfPagePacker::add(const void* id, std::vector<std::uint8_t> raw) {
    std::unique_lock lock(mutex_);
    jobs_.push_back(Job{Page{id, std::move(raw), false}});
    if (wanted_ == 0) {
        if (!own_)
            own_ = std::make_unique<Deflater>();
        pack(jobs_.back(), lock, *own_);
        return;
    }
    // A document of one page (an attachment of the FHIR or HL7 export, a case's report) starts no
    // threads: its page is deflated at the save, as before.
    if (++added_ == 1)
        return;
    if (threads_.empty()) {
        // Where no thread can be started (a process limit) the caller deflates them all, as
        // enough pages wait and at the end.
        try {
            for (unsigned i = 0; i < wanted_; ++i)
                threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
        }
        if (threads_.empty()) {
            wanted_ = 0; // and no second try
            return;
        }
    }
    queued_.notify_one();
    // Enough wait: pages are deflated here or awaited, so that the drawing keeps the pace.
    while (jobs_.size() > limit_ && !jobs_.front().done)
        packOrWait(lock);
}

std::vector<PdfPagePacker::Page> PdfPagePacker::take(bool all) {
    std::vector<Page> out;
    std::unique_lock lock(mutex_);
    for (;;) {
        while (!jobs_.empty() && jobs_.front().done) {
            out.push_back(std::move(jobs_.front().page));
            jobs_.pop_front();
        }
        if (!all || jobs_.empty())
            return out;
        packOrWait(lock);
    }
}
