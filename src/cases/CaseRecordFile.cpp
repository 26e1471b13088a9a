/*
 * Opens the file's folder first, then reaches the file by name through that descriptor, returning
 * the first error met.
 */
#include "cases/CaseRecordFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
// A bare "7.dt" has an empty parent path, so "." is opened instead.
fs::path FolderOf(const fs::path& file) {
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}
} // namespace

std::error_code WriteFileBlock(const fs::path& file, std::span<const std::uint8_t> bytes,
                               BlockWrite how, bool flush) {
    FdResult dir = OpenFolder(FolderOf(file));
    if (!dir)
        return dir.error;
    const std::string name = file.filename().string();
    FdResult f = OpenRegularAt(dir.fd.get(), name, O_WRONLY);
    // Only a missing file leads to creation; any other open error is returned unchanged.
    if (!f && f.error == std::errc::no_such_file_or_directory && how != BlockWrite::UpdateExisting)
        f = CreateExclusiveAt(dir.fd.get(), name, ModesOfFolder(dir.fd.get()));
    if (!f)
        return f.error;
    std::int64_t offset = 0;
    // Appending to a 276-byte file starts at offset 276; the other modes overwrite from 0.
    if (how == BlockWrite::Append) {
        struct stat st {};
        if (::fstat(f.fd.get(), &st) != 0)
            return {errno, std::generic_category()};
        offset = st.st_size;
    }
    std::error_code ec = WriteAllAt(f.fd.get(), bytes, offset);
    if (!ec && flush)
        ec = SyncFd(f.fd.get());
    // The close runs even after a failed write, but its error never replaces an earlier one.
    if (std::error_code cec = f.fd.close(); !ec)
        ec = cec;
    return ec;
}

std::error_code CreateFileExclusive(const fs::path& file) {
    FdResult dir = OpenFolder(FolderOf(file));
    if (!dir)
        return dir.error;
    FdResult f =
        CreateExclusiveAt(dir.fd.get(), file.filename().string(), ModesOfFolder(dir.fd.get()));
    if (!f)
        return f.error;
    return f.fd.close();
}
