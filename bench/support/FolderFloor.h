// The floor the listings and the folder scan are judged against: the least a program can do that
// lists a case folder as they do. It reads the folder's names with readdir, then `threads`
// threads (the calling one among them) claim runs of 16 files, open each, read its 276 bytes of
// header and results and put a line for it (name, number, date-time) in a buffer of their own;
// the buffers go to `sink` in one write each. No sort, no checks beyond a failed open or read.
// Returns the number of files read.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

inline std::size_t ReadFolderFloor(const char* folder, unsigned threads, std::FILE* sink) {
    constexpr std::size_t kHead = 276, kRun = 16;
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder);
    if (!dir)
        std::abort();
    while (const dirent* e = ::readdir(dir)) {
        const std::size_t n = std::strlen(e->d_name);
        if (e->d_name[0] != '.' && n > 3 && std::strcmp(e->d_name + n - 3, ".dt") == 0)
            names.emplace_back(e->d_name, n);
    }
    ::closedir(dir);
    const int dirFd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        std::abort();
    std::atomic<std::size_t> next{0};
    std::vector<std::string> out(std::max(threads, 1u));
    const auto work = [&](std::string& lines) {
        unsigned char head[kHead];
        char line[160];
        for (;;) {
            const std::size_t begin = next.fetch_add(kRun, std::memory_order_relaxed);
            if (begin >= names.size())
                return;
            for (std::size_t i = begin; i < std::min(begin + kRun, names.size()); ++i) {
                const int fd = ::openat(dirFd, names[i].c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0 || ::read(fd, head, kHead) != static_cast<ssize_t>(kHead))
                    std::abort();
                ::close(fd);
                std::int32_t number;
                std::memcpy(&number, head + 4, sizeof number);
                // The date-time field of the header: 20 bytes at offset 52.
                const int n = std::snprintf(line, sizeof line, "%s\t%d\t%.20s\n", names[i].c_str(),
                                            number, reinterpret_cast<const char*>(head + 52));
                lines.append(line, static_cast<std::size_t>(n));
            }
        }
    };
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < out.size(); ++t)
        pool.emplace_back(work, std::ref(out[t]));
    work(out[0]);
    for (std::thread& t : pool)
        t.join();
    ::close(dirFd);
    for (const std::string& lines : out)
        std::fwrite(lines.data(), 1, lines.size(), sink);
    std::fflush(sink);
    return names.size();
}
