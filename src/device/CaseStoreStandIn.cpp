// Stand-in for the case store's folder functions until the store lands; removed then.
#include <algorithm>
#include <string>
#include <system_error>

#include "cases/CaseStore.h"

// Works on case files named by number, such as 12.dt: finds the highest number in a folder (0 when
// there is none), deletes one file, and makes a folder.
int NextCaseNumber(const std::filesystem::path& folder) {
    int best = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        std::string n = e.path().filename().string();
        if (n.empty() || n[0] == '.' || e.is_directory())
            continue;
        // Strips the ending from the back, so "12.dt" is read as "12".
        while (!n.empty() && (n.back() == '.' || n.back() == 'd' || n.back() == 't'))
            n.pop_back();
        int v = 0;
        for (char c : n) {
            // Stops at the first other character and before overflow: from 200000000 one more
            // digit gives at most 2000000009, which a 32-bit int holds.
            if (c < '0' || c > '9' || v > 200000000)
                break;
            v = v * 10 + (c - '0');
        }
        best = std::max(best, v);
    }
    return best;
}

bool DeleteUnfinishedDownload(const std::filesystem::path& folder, int number) {
    std::error_code ec;
    return std::filesystem::remove(folder / (std::to_string(number) + ".dt"), ec);
}

bool EnsureFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    if (std::filesystem::exists(folder, ec))
        return true;
    return std::filesystem::create_directory(folder, ec);
}
