// One user row of the table ORB_KX30 of a classic user database file, as the import sees it.
#pragma once

#include <optional>
#include <string>

struct MdbUserRow {
    int row = 0;           // 1-based position in the table, for messages
    std::optional<int> id; // none when the ID is empty
    std::string userName;  // UTF-8
    std::string passWord;  // as typed in the old program: wipe it with WipePasswords once hashed
    int passWordFlag = 0;  // 0 or 1
    std::string casePath;  // as stored, usually a Windows path
};
