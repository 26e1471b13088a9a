// User-interface texts by section and id, from the active language file with the built-in
// English table as fallback.
#pragma once

#include "base/IniFile.h"
#include "base/UiText.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// At most this many characters of a language file's value are used.
inline constexpr std::size_t kLanguageValueMaxChars = 511;

class LanguageTable {
public:
    // Built-in texts only (no language folder).
    LanguageTable() = default;
    explicit LanguageTable(std::filesystem::path languageFolder);

    // Makes languageFolder/name.txt the active file; a name that is not a plain file name (or a
    // table without a folder) leaves no active file, so every lookup gives the built-in texts.
    void SetLanguage(std::string_view name);
    const std::filesystem::path& languageFile() const { return languageFile_; }
    const std::filesystem::path& languageFolder() const { return languageFolder_; }
    // A copy that reads the file once and no longer looks at it for changes: for a worker of
    // one batch (an export's pages), which needs no edit made while it runs and would otherwise
    // ask the file system at every lookup.
    LanguageTable Snapshot() const {
        LanguageTable copy = *this;
        copy.snapshot_ = true;
        return copy;
    }

    // The text of (section, id): the file's value, else the built-in text, else "".
    std::string text(std::string_view section, int id) const;
    std::string text(const UiText& t) const;

    // Names offered by the settings dialog, in the order the folder listing gives them.
    std::vector<std::string> ListLanguages() const;

    // The built-in English text of an id, "" when there is none.
    static std::string_view BuiltInText(int id);

private:
    // The active file, parsed once and parsed again when its time stamp or size changes.
    struct Parsed {
        std::filesystem::path file;
        std::filesystem::file_time_type modified{};
        std::uintmax_t size = 0;
        std::optional<IniFile> ini; // nullopt when the file cannot be read
    };
    // Lookups are const and may come from more than one thread; a copy starts with no cache.
    struct Cache {
        Cache() = default;
        Cache(const Cache&) {}
        Cache& operator=(const Cache&) {
            std::lock_guard lock(mutex);
            parsed.reset();
            return *this;
        }
        std::mutex mutex;
        std::unique_ptr<Parsed> parsed;
    };
    const IniFile* activeFile() const; // call with cache_.mutex held

    std::filesystem::path languageFolder_;
    std::filesystem::path languageFile_;
    mutable Cache cache_;
    bool snapshot_ = false;
};

// True when `name` can only name a file inside the language folder: no path separator, no
// drive colon and no "..".
bool IsPlainLanguageName(std::string_view name);

// The index the language list preselects for `current`: the first entry that begins with it
// (case ignored), searching from the second entry to the end and then the first; 0 when none
// matches (or the list is empty).
std::size_t PreselectLanguage(const std::vector<std::string>& names, std::string_view current);

// Sets `target` to the fixed English abbreviation of `month` (1..12) and returns true; a month
// outside 1..12 leaves `target` as it was and returns false.
bool MonthAbbreviation(int month, std::string& target);

// Text of a language file as UTF-8: valid UTF-8 as it is, anything else converted from GBK
// (a byte sequence GBK does not have becomes U+FFFD).
std::string LanguageFileTextToUtf8(std::string_view bytes);
