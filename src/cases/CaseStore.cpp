#include "cases/CaseStore.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <fstream>
#include <system_error>

#include "cases/CaseDate.h"
#include "cases/CaseOrder.h"

namespace fs = std::filesystem;

namespace {

bool EndsWithDt(std::string_view name) {
    return name.size() >= 3 && name.substr(name.size() - 3) == ".dt";
}

// Folders and special files (reading a FIFO would block) are no case files. A broken link stays:
// it is listed as unreadable and can be deleted.
bool MayBeCaseFile(const fs::directory_entry& e) {
    std::error_code ec;
    if (e.is_regular_file(ec))
        return true;
    return !(e.is_directory(ec) || e.is_fifo(ec) || e.is_socket(ec) || e.is_block_file(ec) ||
             e.is_character_file(ec));
}

// The order a Windows folder enumeration gives (names compared upper-cased, byte by byte), so
// that cases of equal date list the same way on every file system. Exact bytes break ties.
bool EnumerationLess(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        auto ca = static_cast<unsigned char>(a[i]);
        auto cb = static_cast<unsigned char>(b[i]);
        if (ca >= 'a' && ca <= 'z')
            ca -= 'a' - 'A';
        if (cb >= 'a' && cb <= 'z')
            cb -= 'a' - 'A';
        if (ca != cb)
            return ca < cb;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

bool IsGone(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() == fs::file_type::not_found;
}

bool RemoveNonFolder(const fs::path& file) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(file, ec);
    if (ec || !fs::exists(st) || fs::is_directory(st))
        return false;
    return fs::remove(file, ec) && !ec;
}

// Removes what lies below `folder`, continuing past failures; links are removed, not followed.
void RemoveContents(const fs::path& folder) {
    std::error_code ec;
    std::vector<fs::path> children;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        children.push_back(it->path());
    for (const fs::path& child : children) {
        std::error_code sec;
        if (fs::is_directory(fs::symlink_status(child, sec)))
            RemoveContents(child);
        fs::remove(child, sec);
    }
}

} // namespace

bool ScanCaseFolder(const fs::path& folder, CaseList& list) {
    list.clear();
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return false;
    std::vector<std::string> names;
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.' || !EndsWithDt(name) || !MayBeCaseFile(*it))
            continue;
        names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end(), EnumerationLess);

    CaseList scanned(names.size());
    std::vector<std::int64_t> keys(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        CaseEntry& e = scanned[i];
        if (auto rec = ReadCaseFile(folder / names[i])) {
            e.header = rec->header;
            e.results = rec->results;
        }
        e.fileName = std::move(names[i]);
        // Each date is normalised once; the sort compares the keys.
        const NormalisedCaseDate date = NormaliseCaseDate(FieldText(e.header.dateTime));
        SetFieldText(e.header.dateTime, date.text);
        keys[i] = date.key;
    }
    list.reserve(scanned.size());
    for (std::size_t index : NewestFirstOrder(keys))
        list.push_back(std::move(scanned[index]));
    return true;
}

int NextCaseNumber(const fs::path& folder) {
    int highest = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code dec;
        if (name.empty() || name[0] == '.' || it->is_directory(dec))
            continue;
        std::string_view stem = name;
        while (!stem.empty() && (stem.back() == '.' || stem.back() == 'd' || stem.back() == 't'))
            stem.remove_suffix(1);
        std::int64_t value = 0;
        for (std::size_t i = 0; i < stem.size() && stem[i] >= '0' && stem[i] <= '9'; ++i) {
            value = value * 10 + (stem[i] - '0');
            if (value > INT_MAX)
                break;
        }
        if (value <= INT_MAX)
            highest = std::max(highest, static_cast<int>(value));
    }
    return highest;
}

bool SaveCaseHeader(const fs::path& folder, CaseList& list, std::size_t index,
                    const CaseHeader& header) {
    if (index >= list.size() || !IsPlainFileName(list[index].fileName))
        return false;
    const fs::path file = folder / list[index].fileName;
    std::error_code ec;
    if (!fs::is_regular_file(file, ec))
        return false;
    // in|out opens an existing file only: it neither creates nor truncates.
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    if (!f.is_open())
        return false;
    const auto bytes = EncodeCaseHeader(header);
    f.seekp(0);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    f.close();
    if (f.fail())
        return false;
    list[index].header = header;
    return true;
}

bool DeleteCaseFile(const fs::path& file) { return RemoveNonFolder(file); }

bool DeleteCaseFile(const fs::path& folder, std::string_view fileName) {
    if (!IsPlainFileName(fileName))
        return false;
    return RemoveNonFolder(folder / std::string(fileName));
}

bool DeleteUnfinishedDownload(const fs::path& folder, int number) {
    return RemoveNonFolder(folder / (std::to_string(number) + ".dt"));
}

bool EnsureFolder(const fs::path& folder) {
    std::error_code ec;
    if (IsGone(folder))
        fs::create_directory(folder, ec);
    return fs::is_directory(folder, ec);
}

bool DeleteFolderTree(const fs::path& folder) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(folder, ec);
    if (st.type() == fs::file_type::not_found)
        return true;
    // A link to a folder is removed as a link: what it points to is not part of this tree.
    if (fs::is_directory(st))
        RemoveContents(folder);
    else if (!fs::is_symlink(st))
        return false; // not a folder
    fs::remove(folder, ec);
    return IsGone(folder);
}

std::string NormaliseDateText(std::string_view text) { return NormaliseCaseDate(text).text; }
