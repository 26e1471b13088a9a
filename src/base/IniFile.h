// A small INI reader and writer with the semantics settings and language files have always had:
// section and key names match without regard to (ASCII) case, values lose their leading and
// trailing blanks, a missing file, section or key gives the caller's default, and writing one key
// keeps every other line of the file as it was, byte for byte. Text is UTF-8; values are byte
// strings. Only regular files of at most kIniFileMaxBytes are read, so that a settings or language
// file that is a pipe, a device or a huge sparse file never blocks the program or fills its memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// No real settings or language file comes near this size.
inline constexpr std::uintmax_t kIniFileMaxBytes = 1024 * 1024;

// Why a file could not be read.
enum class FileProblem { None, Missing, NotRegular, TooLarge, Unreadable };

struct RegularFileBytes {
    std::string bytes;
    FileProblem problem = FileProblem::None;
    std::error_code error; // the system's reason, for Unreadable (and the others where known)
};

// The bytes of a regular file of at most `maxBytes` bytes. A link is followed; a pipe, a device
// or a folder is refused without being read (and without blocking on its opening).
RegularFileBytes ReadRegularFile(const std::filesystem::path& file, std::uintmax_t maxBytes);
// The same for a file named by the user, which must hold what it says: a file of the kernel's
// file systems (/proc, /sys and their kin, which make their contents up as they are read, the
// environment of /proc/self/environ among them), or one that does not hold as many bytes as its
// size says (it changed while it was read), is refused as NotRegular.
RegularFileBytes ReadDiskFile(const std::filesystem::path& file, std::uintmax_t maxBytes);

// What a write of one key came to: true when it was written, else the system's reason.
struct IniWriteResult {
    std::error_code error;
    explicit operator bool() const { return !error; }
};

// The parsed lines of one INI file. Lines are kept verbatim so that a write can put them back.
class IniFile {
public:
    IniFile() = default;
    // Parses `text` (a leading UTF-8 byte-order mark is kept aside and written back).
    explicit IniFile(std::string_view text);

    // The file's contents, or nullopt when it cannot be read (see ReadRegularFile; at most
    // kIniFileMaxBytes).
    static std::optional<IniFile> Load(const std::filesystem::path& file);

    // The trimmed value of the first `key` of the first `section`, nullopt when there is none.
    std::optional<std::string_view> find(std::string_view section, std::string_view key) const;

    // Sets `key` of `section`: the first such key gets the new value, else the key is appended
    // after the section's last entry, else the section is appended at the end with the key.
    void set(std::string_view section, std::string_view key, std::string_view value);

    // Removes every `key` of the first `section`; false when there was none.
    bool remove(std::string_view section, std::string_view key);

    // The file's text with the change of set() and every other line as it was, its own line
    // break included (a stray carriage return too).
    std::string text() const;

private:
    struct Line {
        std::string raw;     // the line without its line break
        std::string eol;     // its line break as the file has it: "\n", "\r\n" or "" (the last)
        std::string section; // for a section line: its trimmed name
        std::string key;     // for an entry line: its trimmed key
        std::string value;   // for an entry line: its trimmed value
        bool isSection = false;
        bool isEntry = false;
    };
    static Line parse(std::string raw, std::string eol);
    // Inserts a new line before `at`, giving the line before it a line break if it had none.
    void insertLine(std::size_t at, std::string raw);
    // Index of the first line of the first section named `section`, or npos.
    std::size_t sectionStart(std::string_view section) const;

    std::string bom_;
    std::string newline_ = "\n"; // for new lines: the file's first line break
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

// Writes one key, keeping the rest of the file; creates the file when it is missing. A line break
// in `value` becomes a blank, since it would otherwise start a line of its own. A link is written
// through and stays a link. An existing file must be writable itself (as the platform has it);
// it is replaced in one step by a file of the same mode and owner next to it, so a failed write
// leaves the old file; where that cannot be (a folder the user cannot write, an owner that cannot
// be kept, a file with several hard links) it is rewritten in place. Fails with the system's
// reason; a file that is not a regular file or is too large to read is never written.
IniWriteResult WriteIniString(const std::filesystem::path& file, std::string_view section,
                              std::string_view key, std::string_view value);

// Removes `key` from `section`, keeping the rest of the file, by the rules of WriteIniString.
// Written only when the key was there; a missing file or key is no change.
IniWriteResult RemoveIniKey(const std::filesystem::path& file, std::string_view section,
                            std::string_view key);

// Opens `file` for writing and closes it again: created when missing, never truncated, never
// blocking (a pipe without a reader fails). A file that is not a regular file fails too.
std::error_code ProbeIniFileForWriting(const std::filesystem::path& file);

// The bytes of a regular file, nullopt when it cannot be read (missing, a folder, a pipe or a
// device, larger than `maxBytes`, a read error).
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file,
                                         std::uintmax_t maxBytes = UINTMAX_MAX);

// Case-insensitive (ASCII) comparison of two names.
bool EqualsNoCase(std::string_view a, std::string_view b);

// `s` cut to at most `maxBytes` bytes, never inside a UTF-8 character.
std::string_view CutUtf8Bytes(std::string_view s, std::size_t maxBytes);
// `s` cut to at most `maxChars` characters (UTF-8 code points).
std::string_view CutUtf8Chars(std::string_view s, std::size_t maxChars);
// True when `s` is well-formed UTF-8.
bool IsValidUtf8(std::string_view s);
