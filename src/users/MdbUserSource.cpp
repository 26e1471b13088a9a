#include "users/MdbUserSource.h"

#include "users/BoundedProcess.h"
#include "users/MdbRowFrames.h"

#include <sodium.h>
#include <system_error>

namespace {
MdbUserRead Failure(std::string text, bool damaged = false) {
    MdbUserRead r;
    r.error = std::move(text);
    r.damaged = damaged;
    return r;
}

// The classic program's files hold a few hundred users; these bounds leave room for 50,000 rows
// of the longest values and stop a reader that libmdb sent round in circles.
ProcessLimits ReaderLimits() {
    ProcessLimits limits;
    limits.deadline = std::chrono::seconds(60);
    limits.cpuSeconds = 30;
    limits.addressSpace = std::uint64_t(512) << 20;
    limits.maxOutput = std::size_t(64) << 20;
    return limits;
}
} // namespace

std::filesystem::path MdbReaderPath() {
    // On Linux the running program's file; another system asks its loader (on Windows
    // GetModuleFileName).
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path(kMdbReaderProgram) : self.parent_path() / kMdbReaderProgram;
}

MdbUserRead ReadMdbUsers(const std::filesystem::path& file) {
    const std::string name = file.string();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return Failure(name + ": no such file");
    const std::filesystem::path reader = MdbReaderPath();
    if (!std::filesystem::is_regular_file(reader, ec))
        return Failure(name + ": cannot be read, since the reader of .mdb files " +
                       reader.string() + " is not installed");
    ProcessOutcome run = RunBoundedProcess(reader, {name}, ReaderLimits());
    if (run.end == ProcessOutcome::End::NotStarted)
        return Failure(name + ": cannot be read, since the reader of .mdb files " +
                       reader.string() + " does not start: " + run.startError);
    const bool ended = run.end == ProcessOutcome::End::Exited;
    DecodedMdbFrames frames = ended ? DecodeMdbFrames(run.output) : DecodedMdbFrames{};
    // The output held the clear passwords.
    sodium_memzero(run.output.data(), run.output.size());
    using Kind = DecodedMdbFrames::Kind;
    if (ended && run.code == 0 && frames.kind == Kind::Rows) {
        MdbUserRead result;
        result.rows = std::move(frames.rows);
        return result;
    }
    if (ended && run.code == 1 && frames.kind == Kind::Refused)
        return Failure(name + ": " + frames.error);
    // A crash (libmdb follows broken pointers of a damaged file), a limit, or output that is not
    // what the reader writes.
    WipePasswords(frames.rows);
    return Failure(name + ": the file is damaged or not a user file", true);
}

void WipePasswords(std::vector<MdbUserRow>& rows) {
    for (MdbUserRow& r : rows) {
        sodium_memzero(r.passWord.data(), r.passWord.size());
        r.passWord.clear();
    }
}
