// A small INI reader and writer with the semantics settings and language files have always had:
// section and key names match without regard to (ASCII) case, values lose their leading and
// trailing blanks, a missing file, section or key gives the caller's default, and writing one key
// keeps every other line of the file as it was. Text is UTF-8; values are byte strings.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The parsed lines of one INI file. Lines are kept verbatim so that a write can put them back.
class IniFile {
public:
    IniFile() = default;
    // Parses `text` (a leading UTF-8 byte-order mark is kept aside and written back).
    explicit IniFile(std::string_view text);

    // The file's contents, or nullopt when it cannot be opened for reading.
    static std::optional<IniFile> Load(const std::filesystem::path& file);

    // The trimmed value of the first `key` of the first `section`, nullopt when there is none.
    std::optional<std::string_view> find(std::string_view section, std::string_view key) const;

    // Sets `key` of `section`: the first such key gets the new value, else the key is appended
    // after the section's last entry, else the section is appended at the end with the key.
    void set(std::string_view section, std::string_view key, std::string_view value);

    // Removes every `key` of the first `section`; false when there was none.
    bool remove(std::string_view section, std::string_view key);

    // The file's text with the change of set() and every other line as it was.
    std::string text() const;

private:
    struct Line {
        std::string raw;     // the line without its line break
        std::string section; // for a section line: its trimmed name
        std::string key;     // for an entry line: its trimmed key
        std::string value;   // for an entry line: its trimmed value
        bool isSection = false;
        bool isEntry = false;
    };
    static Line parse(std::string raw);
    // Index of the first line of the first section named `section`, or npos.
    std::size_t sectionStart(std::string_view section) const;

    std::string bom_;
    std::string newline_ = "\n";
    bool endsWithNewline_ = true;
    std::vector<Line> lines_;
};

// String of `key` in `section` read into a buffer of `bufferSize` bytes: at most bufferSize - 1
// bytes, cut before a character that would not fit whole. Missing file or key: `def`.
std::string ReadIniString(const std::filesystem::path& file, std::string_view section,
                          std::string_view key, std::string_view def, std::size_t bufferSize);

// Integer of `key` in `section`: the leading decimal number of the value (optional sign; a value
// that does not start with one reads 0; a number too large wraps as 32-bit); `def` when the file,
// the key or the value is missing.
int ReadIniInt(const std::filesystem::path& file, std::string_view section, std::string_view key,
               int def);

// The integer a value text reads as, by the rule of ReadIniInt (`def` for an empty text).
int ParseIniInt(std::string_view value, int def);

// Writes one key, keeping the rest of the file; creates the file when it is missing. The file is
// replaced in one step, so a failed write leaves the old file. A line break in `value` becomes a
// blank, since it would otherwise start a line of its own. False when the file cannot be written.
bool WriteIniString(const std::filesystem::path& file, std::string_view section,
                    std::string_view key, std::string_view value);

// Removes `key` from `section`, keeping the rest of the file, in one step like WriteIniString.
// True when the key is gone afterwards (a missing file or key included).
bool RemoveIniKey(const std::filesystem::path& file, std::string_view section,
                  std::string_view key);

// The bytes of a file, nullopt when it cannot be read (missing, a folder, a read error).
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file);

// Case-insensitive (ASCII) comparison of two names.
bool EqualsNoCase(std::string_view a, std::string_view b);

// `s` cut to at most `maxBytes` bytes, never inside a UTF-8 character.
std::string_view CutUtf8Bytes(std::string_view s, std::size_t maxBytes);
// `s` cut to at most `maxChars` characters (UTF-8 code points).
std::string_view CutUtf8Chars(std::string_view s, std::size_t maxChars);
// True when `s` is well-formed UTF-8.
bool IsValidUtf8(std::string_view s);
