// The report benchmark's second peer, the floor: the fewest steps that put the report's curves into
// a PDF file. It reads the case folder and computes each case's two curves as the cairo peer does
// (two cases a page), drops points by the canvas's rule (a segment is drawn only when it starts
// inside the plot; one that goes straight on from the last, or has no length, only moves the
// path's end), writes integer coordinates with its own digit writer into one reused buffer, and
// deflates each page at zlib level 6 with one reused stream per thread. Pages are deflated on
// THREADS threads (the number the report's PDF canvas packs its pages with), in order. No texts,
// grids or tables.
//   bench_plain_curves FOLDER OUT.pdf [THREADS]
#include "canvas/PdfCanvas.h"
#include "cases/CaseStore.h"
#include "charts/CurveChartGeometry.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <zlib.h>

namespace {

constexpr int kSlotHeight = 3000;
constexpr int kChartWidth = 2100;

// Appends the decimal digits of v.
void PutInt(std::string& out, int v) {
    char buf[12];
    char* end = buf + sizeof buf;
    char* p = end;
    unsigned u = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
    do {
        *--p = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (v < 0)
        *--p = '-';
    out.append(p, end);
}

void PutPoint(std::string& out, Point p, char op) {
    PutInt(out, p.x);
    out += ' ';
    PutInt(out, -p.y);
    out += ' ';
    out += op;
    out += '\n';
}

// One curve as the canvas draws it: one path, corners only, stroked once.
void PutCurve(std::string& out, const std::vector<Point>& pts, const Rect& plot) {
    bool open = false;
    Point corner{}, end{};
    for (std::size_t i = 1; i < pts.size(); ++i) {
        if (!plot.contains(pts[i - 1]))
            continue;
        const Point from = pts[i - 1], to = pts[i];
        if (open && from == end) {
            const long dx1 = end.x - corner.x, dy1 = end.y - corner.y;
            const long dx2 = to.x - end.x, dy2 = to.y - end.y;
            const bool straightOn =
                (dx1 == 0 && dy1 == 0) || (dx1 * dy2 == dy1 * dx2 && dx1 * dx2 + dy1 * dy2 >= 0);
            if (!straightOn) {
                PutPoint(out, end, 'l');
                corner = end;
            }
            end = to;
            continue;
        }
        if (open)
            PutPoint(out, end, 'l');
        open = true;
        PutPoint(out, from, 'm');
        corner = from;
        end = to;
    }
    if (open) {
        PutPoint(out, end, 'l');
        out += "S\n";
    }
}

struct Deflater {
    z_stream z{};
    Deflater() { deflateInit(&z, 6); }
    ~Deflater() { deflateEnd(&z); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    bool pack(const std::string& in, std::string& out) {
        deflateReset(&z);
        out.resize(deflateBound(&z, in.size()));
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = static_cast<uInt>(in.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        if (deflate(&z, Z_FINISH) != Z_STREAM_END)
            return false;
        out.resize(z.total_out);
        return true;
    }
};

// A page's content, raw and then deflated.
struct PageJob {
    std::string raw, packed;
    bool done = false, failed = false;
};

class Writer {
public:
    explicit Writer(FILE* f) : f_(f) { put("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"); }
    void put(const std::string& s) {
        std::fwrite(s.data(), 1, s.size(), f_);
        at_ += s.size();
    }
    // Starts object `n` at the current offset.
    void object(std::size_t n, const std::string& head) {
        if (offsets_.size() <= n)
            offsets_.resize(n + 1);
        offsets_[n] = at_;
        put(std::to_string(n) + " 0 obj\n" + head);
    }
    void page(const std::string& packed) {
        const std::size_t n = 3 + 2 * pages_++;
        object(n, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents " +
                      std::to_string(n + 1) + " 0 R >>\nendobj\n");
        object(n + 1, "<< /Length " + std::to_string(packed.size()) +
                          " /Filter /FlateDecode >>\nstream\n");
        put(packed);
        put("\nendstream\nendobj\n");
    }
    bool finish() {
        std::string kids;
        for (std::size_t i = 0; i < pages_; ++i)
            kids += std::to_string(3 + 2 * i) + " 0 R ";
        object(1, "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
        object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages_) +
                      " >>\nendobj\n");
        const std::size_t xref = at_;
        std::string table =
            "xref\n0 " + std::to_string(offsets_.size()) + "\n0000000000 65535 f \n";
        char line[24];
        for (std::size_t i = 1; i < offsets_.size(); ++i) {
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets_[i]);
            table += line;
        }
        put(table + "trailer\n<< /Size " + std::to_string(offsets_.size()) +
            " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
        return std::fflush(f_) == 0;
    }

private:
    FILE* f_;
    std::size_t at_ = 0, pages_ = 0;
    std::vector<std::size_t> offsets_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: bench_plain_curves FOLDER OUT.pdf [THREADS]\n");
        return 2;
    }
    const int threads = argc == 4 ? std::max(1, std::atoi(argv[3])) : 1;
    CaseList cases;
    if (!ScanCaseFolder(argv[1], cases))
        return 1;
    FILE* f = std::fopen(argv[2], "wb");
    if (!f)
        return 1;
    static char buffer[1 << 16];
    std::setvbuf(f, buffer, _IOFBF, sizeof buffer);
    Writer out(f);

    // Pages wait in order; the workers deflate the oldest not taken, the writer takes them in turn.
    std::mutex m;
    std::condition_variable changed;
    std::deque<PageJob> queue;
    std::size_t taken = 0; // jobs of the queue handed to a worker
    bool ending = false;
    const std::size_t inFlight = static_cast<std::size_t>(threads) * 2;
    std::vector<std::thread> workers;
    for (int t = 1; t < threads; ++t)
        workers.emplace_back([&] {
            Deflater d;
            std::unique_lock lock(m);
            for (;;) {
                changed.wait(lock, [&] { return ending || taken < queue.size(); });
                if (taken >= queue.size())
                    return;
                PageJob& job = queue[taken++];
                lock.unlock();
                const bool ok = d.pack(job.raw, job.packed);
                lock.lock();
                job.failed = !ok;
                job.done = true;
                changed.notify_all();
            }
        });
    Deflater own;
    bool failed = false;
    // Writes the oldest page when it is done (or deflates it here when no worker has taken it).
    const auto writeOldest = [&](bool wait) {
        std::unique_lock lock(m);
        if (queue.empty())
            return false;
        if (taken == 0) {
            ++taken;
            PageJob& job = queue.front();
            lock.unlock();
            job.failed = !own.pack(job.raw, job.packed);
            lock.lock();
            job.done = true;
        }
        if (!queue.front().done && !wait)
            return false;
        changed.wait(lock, [&] { return queue.front().done; });
        PageJob job = std::move(queue.front());
        queue.pop_front();
        --taken;
        lock.unlock();
        failed = failed || job.failed;
        out.page(job.packed);
        return true;
    };

    std::string content;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const CaseEntry& e = cases[i];
        const std::vector<CurveSample> samples = ReadCurveSamples(argv[1], e.fileName, e.results);
        if (i % 2 == 0)
            content = "0.12 0 0 0.12 0 842 cm\n1 J\n1 j\n1 w\n0 0 0 RG\n";
        const int top = 500 + int(i % 2) * kSlotHeight + 1200;
        int left = 350;
        for (CurveChartKind kind : {CurveChartKind::VolumeTime, CurveChartKind::FlowVolume}) {
            const Rect plot{left, top, left + kChartWidth - 300, top + 1500};
            const AxisUnits units = InitialUnits(kind, plot);
            PutCurve(content,
                     CurvePoints(kind, plot, units.x, units.y, samples, e.header.stepVolume), plot);
            left += kChartWidth + 200;
        }
        if (i % 2 == 1 || i + 1 == cases.size()) {
            {
                std::lock_guard lock(m);
                queue.emplace_back().raw = std::move(content);
                changed.notify_all();
            }
            content.clear();
            while (true) {
                std::unique_lock lock(m);
                const bool full = queue.size() > inFlight;
                lock.unlock();
                if (!writeOldest(full))
                    break;
            }
        }
    }
    while (writeOldest(true)) {
    }
    {
        std::lock_guard lock(m);
        ending = true;
        changed.notify_all();
    }
    for (std::thread& t : workers)
        t.join();
    const bool ok = !failed && out.finish();
    return std::fclose(f) == 0 && ok ? 0 : 1;
}
