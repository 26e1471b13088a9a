/*
 * Turns a UiText into the string to show: a nonzero id is looked up, id 0 takes the literal.
 */
#include "app/LanguageTable.h"

LanguageTable::LanguageTable(std::filesystem::path languageFolder)
    : languageFolder_(std::move(languageFolder)) {}

void LanguageTable::SetLanguage(std::string_view name) {
    languageFile_ = languageFolder_ / (std::string(name) + ".txt");
}

std::string LanguageTable::text(std::string_view, int id) const {
    return std::string(BuiltInText(id));
}

std::string LanguageTable::text(const UiText& t) const {
    std::string s = t.id != 0 ? text(t.section, t.id) : t.literal;
    // The suffix goes on a line of its own; an empty one adds no line break.
    if (!t.suffix.empty())
        s += "\n" + t.suffix;
    return s;
}

std::vector<std::string> LanguageTable::ListLanguages() const { return {}; }

std::string_view LanguageTable::BuiltInText(int) { return {}; }
