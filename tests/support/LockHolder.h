// The folder lock held by another process, as another download holds it: a child that takes
// flock(LOCK_EX) on the lock file and keeps it until released, or for a given time.
#pragma once

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

class LockHolder {
public:
    // `hold` zero: until Release() or the end of the holder.
    explicit LockHolder(const std::filesystem::path& lockFile,
                        std::chrono::milliseconds hold = {}) {
        int ready[2], release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT, 0660);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
                ::_exit(1);
            const char one = 1;
            if (::write(ready[1], &one, 1) != 1)
                ::_exit(1);
            pollfd p{release[0], POLLIN, 0};
            ::poll(&p, 1, hold.count() > 0 ? static_cast<int>(hold.count()) : -1);
            ::_exit(0); // the lock goes with the process
        }
        ::close(ready[1]);
        ::close(release[0]);
        releaseFd_ = release[1];
        char one = 0;
        holding_ = pid_ > 0 && ::read(ready[0], &one, 1) == 1;
        ::close(ready[0]);
    }
    ~LockHolder() { Release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // True once the child holds the lock.
    bool holding() const { return holding_; }
    void Release() {
        if (releaseFd_ >= 0)
            ::close(releaseFd_);
        releaseFd_ = -1;
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int releaseFd_ = -1;
    bool holding_ = false;
};
