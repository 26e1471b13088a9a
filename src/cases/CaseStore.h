// A case folder as a whole: scanning it newest first, the next free case number, rewriting a
// header, deleting case files and folders.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cases/CaseRecord.h"

// One listed case. `fileName` is the name the folder scan found; every later read, rewrite or
// delete goes through it, never through the name stored inside the header.
struct CaseEntry {
    CaseHeader header;
    CaseResults results;
    std::string fileName;
};
using CaseList = std::vector<CaseEntry>;

// Empties `list`, reads every "*.dt" file of `folder` and orders the cases newest first.
void ScanCaseFolder(const std::filesystem::path& folder, CaseList& list);

// The highest case number present in `folder` (0 when there is none).
int NextCaseNumber(const std::filesystem::path& folder);

// Rewrites the first 204 bytes of the case file of list[index] (only when the file exists) and
// stores `header` at that index. False when nothing was written.
bool SaveCaseHeader(const std::filesystem::path& folder, CaseList& list, std::size_t index,
                    const CaseHeader& header);

// Removes the file when it exists.
bool DeleteCaseFile(const std::filesystem::path& file);

// Removes "<number>.dt" from `folder` when it exists (a download that ended mid-case).
bool DeleteUnfinishedDownload(const std::filesystem::path& folder, int number);

// Creates the folder (last level only) when nothing of that name exists.
bool EnsureFolder(const std::filesystem::path& folder);

// Deletes everything below `folder`, then the folder itself; true when the folder is gone.
bool DeleteFolderTree(const std::filesystem::path& folder);

// The canonical "%Y-%m-%d %H:%M" text of a header's date-time text (out-of-range parts replaced,
// overflowing days and minutes rolled over).
std::string NormaliseDateText(std::string_view text);
