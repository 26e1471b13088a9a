/*
 * Looks up interface texts by section and id in a language file and falls back to the built-in
 * table when the file gives no text. SetLanguage picks the file; each text lookup then goes
 * through activeFile, which parses the file on first use and keeps the result in a cache guarded
 * by a mutex. File bytes become UTF-8 before they are parsed, and line breaks written as an escape
 * are expanded only when a value is returned. ListLanguages and PreselectLanguage supply the names
 * to choose from and the entry to start on.
 */
#include "base/LanguageTable.h"

#include "base/BuiltInTexts.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <iconv.h>
#include <system_error>

namespace {

char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The order a Windows folder listing gives: names compared after folding to upper case.
bool FolderOrderLess(const std::string& a, const std::string& b) {
    // Compared as unsigned, so bytes from 0x80 up sort after ASCII whether or not char is signed.
    const auto key = [](char c) { return static_cast<unsigned char>(UpperAscii(c)); };
    const bool less = std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                                   [&](char x, char y) { return key(x) < key(y); });
    if (less || !EqualsNoCase(a, b))
        return less;
    return a < b; // names that differ only in case: a fixed order all the same
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

std::string ReplaceLineBreaks(std::string s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};

std::string GbkToUtf8(std::string_view bytes) {
    iconv_t raw = iconv_open("UTF-8", "GBK");
    // iconv_open reports failure as -1, not null, so the test must come before the unique_ptr
    // takes the handle; its deleter would otherwise close an invalid one.
    if (raw == reinterpret_cast<iconv_t>(-1)) {
        // No converter on this system: keep the ASCII and mark the rest.
        std::string out;
        for (char c : bytes)
            out += static_cast<unsigned char>(c) < 0x80 ? std::string(1, c) : "\xEF\xBF\xBD";
        return out;
    }
    const std::unique_ptr<void, IconvCloser> cd(raw);
    std::string out;
    std::array<char, 4096> chunk{};
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* outPtr = chunk.data();
        std::size_t outLeft = chunk.size();
        // iconv advances in and inLeft itself. E2BIG only means that chunk is full: what was
        // converted is appended and the next round continues with an empty chunk.
        const std::size_t r = iconv(raw, &in, &inLeft, &outPtr, &outLeft);
        out.append(chunk.data(), chunk.size() - outLeft);
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // EILSEQ or a truncated sequence at the end: mark it and go on after the byte.
            out += "\xEF\xBF\xBD";
            ++in;
            --inLeft;
        }
    }
    return out;
}

} // namespace

std::string LanguageFileTextToUtf8(std::string_view bytes) {
    // UTF-8 is tested first because many valid UTF-8 sequences also form GBK pairs and would be
    // converted to wrong characters.
    return IsValidUtf8(bytes) ? std::string(bytes) : GbkToUtf8(bytes);
}

LanguageTable::LanguageTable(std::filesystem::path languageFolder)
    : languageFolder_(std::move(languageFolder)) {}

bool IsPlainLanguageName(std::string_view name) {
    // The explicit length 4 brings the NUL into the set; without it the literal would end before
    // that character.
    return name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos &&
           name.find("..") == std::string_view::npos;
}

void LanguageTable::SetLanguage(std::string_view name) {
    if (!languageFolder_.empty() && IsPlainLanguageName(name))
        languageFile_ = languageFolder_ / (std::string(name) + ".txt");
    else
        languageFile_.clear();
    std::lock_guard lock(cache_.mutex);
    // Makes even a snapshot read the file again at its next lookup.
    cache_.parsed.reset();
}

const IniFile* LanguageTable::activeFile() const {
    if (languageFile_.empty())
        return nullptr;
    // A snapshot asks the file system nothing once this path is cached, and a failed read is kept
    // as well.
    if (snapshot_ && cache_.parsed && cache_.parsed->file == languageFile_)
        return cache_.parsed->ini ? &*cache_.parsed->ini : nullptr;
    std::error_code ec;
    const auto modified = std::filesystem::last_write_time(languageFile_, ec);
    const std::uintmax_t size = ec ? 0 : std::filesystem::file_size(languageFile_, ec);
    Parsed* p = cache_.parsed.get();
    // Requiring p->ini means that an unreadable file is tried again at the next lookup. The stamps
    // are taken before the read, so a later change to either shows up as a difference.
    if (p && p->file == languageFile_ && !ec && p->ini && p->modified == modified &&
        p->size == size)
        return &*p->ini;
    auto fresh = std::make_unique<Parsed>();
    fresh->file = languageFile_;
    if (!ec) {
        fresh->modified = modified;
        fresh->size = size;
        // A regular file of bounded size only: a pipe or a device in its place is not read.
        if (const std::optional<std::string> bytes = ReadWholeFile(languageFile_, kIniFileMaxBytes))
            fresh->ini.emplace(LanguageFileTextToUtf8(*bytes));
    }
    // Destroys the previous IniFile, so a pointer returned earlier is valid only while the caller
    // still holds the mutex.
    cache_.parsed = std::move(fresh);
    return cache_.parsed->ini ? &*cache_.parsed->ini : nullptr;
}

std::string LanguageTable::text(std::string_view section, int id) const {
    std::string value;
    {
        std::lock_guard lock(cache_.mutex);
        if (const IniFile* ini = activeFile()) {
            // The value is copied under the lock. The cut precedes ReplaceLineBreaks, so a written
            // \n uses two characters of the limit.
            if (const auto v = ini->find(section, std::to_string(id)))
                value = std::string(CutUtf8Chars(*v, kLanguageValueMaxChars));
        }
    }
    // An empty value in the file counts as missing and gives the built-in text.
    if (!value.empty())
        return ReplaceLineBreaks(std::move(value));
    return std::string(BuiltInText(id));
}

std::string LanguageTable::text(const UiText& t) const {
    std::string s = t.id != 0 ? text(t.section, t.id) : t.literal;
    // A reason gets the line feed even without a suffix; with both, the reason follows the suffix
    // directly on the same line.
    if (!t.suffix.empty() || t.reasonId != 0)
        s += "\n" + t.suffix;
    if (t.reasonId != 0)
        s += text(t.section, t.reasonId);
    return s;
}

std::vector<std::string> LanguageTable::ListLanguages() const {
    std::vector<std::string> files;
    std::error_code ec;
    std::filesystem::directory_iterator it(languageFolder_, ec);
    if (ec)
        return {};
    for (const std::filesystem::directory_entry& entry : it) {
        std::string name = entry.path().filename().string();
        if (name.empty() || name.front() == '.' || entry.is_directory(ec))
            continue;
        files.push_back(std::move(name));
    }
    // Sorted with the extension still on: "en-GB.txt" comes before "en.txt" because '-' is below
    // '.', while the bare names would sort the other way round.
    std::sort(files.begin(), files.end(), FolderOrderLess);
    for (std::string& name : files)
        if (name.size() > 4 && name.ends_with(".txt"))
            name.resize(name.size() - 4);
    return files;
}

std::string_view LanguageTable::BuiltInText(int id) {
    return BuiltInTextOf(id);
}

std::size_t PreselectLanguage(const std::vector<std::string>& names, std::string_view current) {
    // If entries 0 and 2 both match, the result is 2. A result of 0 does not tell a match there
    // from no match.
    for (std::size_t i = 1; i < names.size(); ++i)
        if (StartsWithNoCase(names[i], current))
            return i;
    return 0;
}

bool MonthAbbreviation(int month, std::string& target) {
    static constexpr std::array<std::string_view, 12> kMonths{"Jan.",  "Feb.", "Mar.", "Apr.",
                                                              "May",   "Jun",  "Jul.", "Aug",
                                                              "Sept.", "Oct.", "Nov.", "Dec"};
    // Must precede the index: month 0 would turn into a huge size_t.
    if (month < 1 || month > 12)
        return false;
    target = kMonths[static_cast<std::size_t>(month - 1)];
    return true;
}
