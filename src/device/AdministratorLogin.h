// The administrator login of the serial-number service. The name and the password's Argon2id hash
// are settings of System.ini provisioned by service staff (kx30ctl admin set); the program has no
// built-in credentials, so without them every login fails. The password is never stored.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view kAdminNameKey = "ADMINNAME";
inline constexpr std::string_view kAdminPasswordKey = "ADMINPASSWORD";
// Longest administrator name or password accepted when provisioning.
inline constexpr std::size_t kAdminFieldMaxBytes = 64;

struct AdministratorCredentials {
    std::string name;
    std::string passwordHash;
};

// Both keys of section SYSTEM, or nullopt when either is missing or empty (or the file cannot be
// read).
std::optional<AdministratorCredentials>
ReadAdministratorCredentials(const std::filesystem::path& systemIni);

// True only when credentials are provisioned, `name` equals the stored name byte for byte and
// `password` matches the stored hash. Read from the file at each login, so a change made with
// kx30ctl takes effect without a restart.
bool CheckAdministratorLogin(const std::filesystem::path& systemIni, std::string_view name,
                             std::string_view password);

enum class AdminStoreResult {
    Stored,
    BadName,     // empty, too long, blanks at either end, or a control character
    BadPassword, // empty, too long, or a control character
    HashFailed,  // the hashing library could not start or ran out of memory
    WriteFailed, // System.ini could not be written
};

// Hashes `password` and writes both keys (the hash first, so that a half-done write never leaves
// a name that matches an old password).
AdminStoreResult StoreAdministrator(const std::filesystem::path& systemIni, std::string_view name,
                                    std::string_view password);

// Removes both keys; every later login fails. False when System.ini could not be written.
bool ClearAdministrator(const std::filesystem::path& systemIni);
