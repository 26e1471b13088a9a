// User-interface texts by section and id, from the active language file with the built-in
// English table as fallback.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/UiText.h"

class LanguageTable {
public:
    // Built-in texts only (no language folder).
    LanguageTable() = default;
    explicit LanguageTable(std::filesystem::path languageFolder);

    // Makes languageFolder/name.txt the active file; a name that is not a plain file name
    // leaves no active file, so every lookup falls back to the built-in texts.
    void SetLanguage(std::string_view name);
    const std::filesystem::path& languageFile() const { return languageFile_; }
    const std::filesystem::path& languageFolder() const { return languageFolder_; }

    // The text of (section, id): the file's value, else the built-in text, else "".
    std::string text(std::string_view section, int id) const;
    std::string text(const UiText& t) const;

    // Names offered by the settings dialog, in the order the folder listing gives them.
    std::vector<std::string> ListLanguages() const;

    // The built-in English text of an id, "" when there is none.
    static std::string_view BuiltInText(int id);

private:
    std::filesystem::path languageFolder_;
    std::filesystem::path languageFile_;
};
