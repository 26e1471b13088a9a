// One user as stored in the user database, and the lookup the rest of the program needs.
#pragma once

#include <string>
#include <string_view>

struct UserAccount {
    int id = -1;              // ID; -1 = none
    std::string userName;     // UserName
    std::string userPassWord; // UserPassWord: an Argon2id hash, never the password itself
    int passWordFlag = 0;     // 1 = remembered (switching needs no password)
    std::string casePath;     // base folder; the user's cases are in casePath / ID
};

// The user-number lookup by name, as the download and the report need it.
class UserLookup {
public:
    virtual ~UserLookup() = default;
    // ID of the first user of that name (letter case ignored); -1 for an empty name or none.
    virtual int FindUserNumberByName(std::string_view name) = 0;
};
