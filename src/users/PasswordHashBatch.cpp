#include "users/PasswordHashBatch.h"

#include "users/PasswordHash.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <sodium.h>
#include <thread>

#if defined(__unix__)
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using Outcome = PasswordHashes::Outcome;
// Told each hash as it finishes (true when it was made); false from it stops the batch.
using Finished = std::function<bool(std::size_t index, std::optional<std::string> hash)>;

// The batch on this thread, one hash after the other.
Outcome HashHere(const std::vector<std::string_view>& passwords, const Finished& finished) {
    for (std::size_t i = 0; i < passwords.size(); ++i)
        if (!finished(i, HashPassword(passwords[i])))
            return Outcome::Stopped;
    return Outcome::Hashed;
}

#if defined(__unix__)
// Worker processes, each hashing every k-th password and writing back one record a hash: the
// index, a made/failed byte, the length and the hash string. Processes and not threads: libsodium
// maps a fresh 64 MiB (populated) for every hash and unmaps it after, and in one process those
// map and unmap calls queue behind each other's on the address space's lock, so threads stop
// gaining at about twice one thread; processes each have their own address space.
struct Worker {
    pid_t pid = -1;
    int fd = -1;
    std::string pending; // bytes of a record not complete yet
};

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

[[noreturn]] void RunWorker(const std::vector<std::string_view>& passwords, std::size_t first,
                            std::size_t step, int fd) {
    for (std::size_t i = first; i < passwords.size(); i += step) {
        const std::optional<std::string> hash = HashPassword(passwords[i]);
        std::string record(sizeof(std::uint32_t) + 2, '\0');
        const auto index = static_cast<std::uint32_t>(i);
        std::memcpy(record.data(), &index, sizeof index);
        record[4] = hash ? 1 : 0;
        record[5] = static_cast<char>(hash ? hash->size() : 0);
        if (hash)
            record += *hash;
        if (!WriteAll(fd, record.data(), record.size()) || !hash)
            ::_exit(1);
    }
    ::_exit(0); // no exit handlers, no stdio flush: the parent's state is the parent's
}

void EndWorkers(std::vector<Worker>& workers, bool kill) {
    for (Worker& w : workers) {
        if (w.fd >= 0)
            ::close(w.fd);
        w.fd = -1;
        if (w.pid > 0) {
            if (kill)
                ::kill(w.pid, SIGKILL);
            int status = 0;
            while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        w.pid = -1;
    }
}

// Takes the complete records out of `w.pending`; false on a malformed one.
bool TakeRecords(Worker& w, std::size_t total, const Finished& finished, bool& stop) {
    for (;;) {
        if (w.pending.size() < 6)
            return true;
        const std::size_t length = static_cast<unsigned char>(w.pending[5]);
        if (w.pending.size() < 6 + length)
            return true;
        std::uint32_t index = 0;
        std::memcpy(&index, w.pending.data(), sizeof index);
        std::optional<std::string> hash;
        if (w.pending[4] == 1)
            hash = w.pending.substr(6, length);
        w.pending.erase(0, 6 + length);
        if (index >= total)
            return false;
        if (!finished(index, std::move(hash))) {
            stop = true;
            return true;
        }
    }
}

// nullopt when the workers cannot be started: the caller hashes on its own thread instead.
std::optional<Outcome> HashInProcesses(const std::vector<std::string_view>& passwords,
                                       unsigned processes, const Finished& finished) {
    std::vector<Worker> workers;
    for (unsigned k = 0; k < processes; ++k) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            EndWorkers(workers, true);
            return std::nullopt;
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ends[0]);
            RunWorker(passwords, k, processes, ends[1]);
        }
        ::close(ends[1]);
        workers.push_back({pid, ends[0], {}});
        if (pid < 0) {
            EndWorkers(workers, true);
            return std::nullopt;
        }
    }
    std::size_t received = 0;
    bool stop = false, broken = false;
    const Finished counting = [&](std::size_t i, std::optional<std::string> hash) {
        ++received;
        return finished(i, std::move(hash));
    };
    while (received < passwords.size() && !stop && !broken) {
        if (std::none_of(workers.begin(), workers.end(),
                         [](const Worker& w) { return w.fd >= 0; })) {
            broken = true; // every worker ended, and some hash was never told
            break;
        }
        std::vector<pollfd> fds;
        for (const Worker& w : workers)
            fds.push_back({w.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            broken = true;
            break;
        }
        for (std::size_t k = 0; k < workers.size() && !stop && !broken; ++k) {
            if (workers[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[512];
            const ssize_t n = ::read(workers[k].fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) { // the worker is done; one that ended early leaves hashes untold
                ::close(workers[k].fd);
                workers[k].fd = -1;
                broken = !workers[k].pending.empty() || n < 0;
                continue;
            }
            workers[k].pending.append(buf, static_cast<std::size_t>(n));
            broken = !TakeRecords(workers[k], passwords.size(), counting, stop);
        }
    }
    EndWorkers(workers, stop || broken);
    if (stop)
        return Outcome::Stopped;
    return broken ? Outcome::Failed : Outcome::Hashed;
}
#endif

} // namespace

unsigned PasswordHashesInFlight(unsigned cores) {
    const std::size_t byMemory =
        std::max<std::size_t>(1, kPasswordHashMemoryBudget / PasswordHashMemLimit());
    return static_cast<unsigned>(std::clamp<std::size_t>(cores, 1, byMemory));
}

PasswordHashes HashPasswords(const std::vector<std::string_view>& passwords,
                             const std::function<bool(std::size_t done)>& progress) {
    PasswordHashes result;
    const std::size_t total = passwords.size();
    const auto goOn = [&](std::size_t done) { return !progress || progress(done); };
    if (!goOn(0)) {
        result.outcome = Outcome::Stopped;
        return result;
    }
    if (total == 0)
        return result;
    if (sodium_init() < 0) { // here, so that no worker starts the library on its own
        result.outcome = Outcome::Failed;
        return result;
    }
    std::vector<std::optional<std::string>> slots(total);
    std::size_t done = 0;
    bool failed = false;
    // A failed hash ends the batch as a stop does; the outcome then says Failed.
    const Finished finished = [&](std::size_t i, std::optional<std::string> hash) {
        if (!hash) {
            failed = true;
            return false;
        }
        slots[i] = std::move(hash);
        return goOn(++done);
    };
    const unsigned inFlight = static_cast<unsigned>(
        std::min<std::size_t>(PasswordHashesInFlight(std::thread::hardware_concurrency()), total));
    std::optional<Outcome> outcome;
#if defined(__unix__)
    if (inFlight > 1)
        outcome = HashInProcesses(passwords, inFlight, finished);
#endif
    if (!outcome && !failed && done == 0)
        outcome = HashHere(passwords, finished);
    result.outcome = failed ? Outcome::Failed : outcome.value_or(Outcome::Failed);
    if (result.outcome == Outcome::Hashed && done != total)
        result.outcome = Outcome::Failed;
    if (result.outcome == Outcome::Hashed)
        for (auto& s : slots)
            result.hashes.push_back(std::move(*s));
    return result;
}
