// The tests already stored in a case folder, so that a download does not store a test again that
// the folder holds. Two tests are the same when they have the same date-time, the same step
// volume, and byte for byte the same results block and curve samples (everything after the
// header). The patient fields of the header are not compared: the user may have corrected them in
// the stored case since; the number and file name differ by design. A test that merely shares a
// date-time with a stored one is a different test.
#pragma once

#include "cases/CaseRecord.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class StoredTests {
public:
    // Every visible case file of `folder` (an unreadable folder gives none).
    void Load(const std::filesystem::path& folder);
    // A case file that became part of the folder during this download.
    void Add(const std::string& fileName, const CaseHeader& header);
    // Adds the visible case files of the open folder that are not known yet (stored meanwhile by
    // another download into the folder): one read of each new file's header, none of the others.
    void Refresh(int folderFd);

    // The stored case file holding the same test as the complete case file `candidate` of
    // `folder` (with `header`, its header), or nothing.
    std::optional<std::string> FindSame(const std::filesystem::path& folder,
                                        std::string_view candidate, const CaseHeader& header) const;
    // The same for a candidate open as `candidateFd`, the stored files reached through the
    // folder's descriptor.
    std::optional<std::string> FindSame(int folderFd, int candidateFd,
                                        const CaseHeader& header) const;

    std::size_t size() const { return count_; }

private:
    struct Entry {
        std::string fileName;
        int stepVolume;
    };
    std::map<std::string, std::vector<Entry>> byDateTime_; // by the normalised date-time text
    std::set<std::string> names_;
    std::size_t count_ = 0;
};

// True when the two files have the same bytes from `offset` to their ends (and so the same size).
bool SameBytesFrom(const std::filesystem::path& a, const std::filesystem::path& b,
                   std::uintmax_t offset);
// The same for two open files (regular files only).
bool SameBytesFrom(int a, int b, std::uintmax_t offset);
