/*
 * Keeps one administrator name and password hash in an INI file and checks logins against them.
 * Each check reads the file again through ReadAdministratorCredentials, so no state is held
 * between calls. Storing and clearing use the same two keys in opposite order, because the name is
 * what makes a login possible.
 */
#include "device/AdministratorLogin.h"

#include "base/IniFile.h"
#include "base/SystemSettings.h"
#include "users/PasswordHash.h"

namespace {

bool HasControlCharacter(std::string_view s) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8
    // letters would count as control characters.
    for (const char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    return false;
}

} // namespace

std::optional<AdministratorCredentials>
ReadAdministratorCredentials(const std::filesystem::path& systemIni) {
    const std::optional<IniFile> ini = IniFile::Load(systemIni);
    if (!ini)
        return std::nullopt;
    const auto name = ini->find(kSettingsSection, kAdminNameKey);
    const auto hash = ini->find(kSettingsSection, kAdminPasswordKey);
    if (!name || !hash || name->empty() || hash->empty())
        return std::nullopt;
    // The result owns its strings, so it does not depend on ini, which ends with this function.
    return AdministratorCredentials{std::string(*name), std::string(*hash)};
}

bool CheckAdministratorLogin(const std::filesystem::path& systemIni, std::string_view name,
                             std::string_view password) {
    const std::optional<AdministratorCredentials> stored = ReadAdministratorCredentials(systemIni);
    if (!stored)
        return false;
    // The hash is checked even for a wrong name, so the answer takes as long either way.
    const bool passwordMatches = VerifyPassword(stored->passwordHash, password);
    return passwordMatches && name == stored->name;
}

AdminStoreResult StoreAdministrator(const std::filesystem::path& systemIni, std::string_view name,
                                    std::string_view password) {
    // The INI file trims values, so a name with blanks at its ends could never match.
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    // The empty test must come before front() and back(), which are undefined on an empty view.
    // The limit counts bytes, not characters.
    if (name.empty() || name.size() > kAdminFieldMaxBytes || HasControlCharacter(name) ||
        isBlank(name.front()) || isBlank(name.back()))
        return AdminStoreResult::BadName;
    if (password.empty() || password.size() > kAdminFieldMaxBytes || HasControlCharacter(password))
        return AdminStoreResult::BadPassword;
    // Hashing comes before both writes, so a failure here leaves the stored login as it was.
    const std::optional<std::string> hash = HashPassword(password);
    if (!hash)
        return AdminStoreResult::HashFailed;
    // If writing the hash fails, the name is not written at all.
    if (!WriteIniString(systemIni, kSettingsSection, kAdminPasswordKey, *hash) ||
        !WriteIniString(systemIni, kSettingsSection, kAdminNameKey, name))
        return AdminStoreResult::WriteFailed;
    return AdminStoreResult::Stored;
}

bool ClearAdministrator(const std::filesystem::path& systemIni) {
    // The name first: without it no login can succeed, whatever happens to the second write.
    const bool name = static_cast<bool>(RemoveIniKey(systemIni, kSettingsSection, kAdminNameKey));
    // This removal is tried even when the first one failed.
    const bool password =
        static_cast<bool>(RemoveIniKey(systemIni, kSettingsSection, kAdminPasswordKey));
    return name && password;
}
