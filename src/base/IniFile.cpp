/*
 * Holds an INI text as a list of lines, each with its raw text, its own line break and what was
 * parsed from it. Lookups use the parsed parts and text() joins the raw ones, so comments, blanks
 * and unchanged lines come out as they went in. Sections and keys match without regard to ASCII
 * case, and the first match counts. Edits change the lines in memory; the free reading functions
 * load the file anew on each call.
 */
#include "base/IniFile.h"

#include <cstdint>

namespace {

// A carriage return at either end is a blank too: a stray one before the line break of a
// line must not become part of its key, value or section name.
constexpr std::string_view kBlanks = " \t\r";
constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view s) {
    const auto first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

// Folds A to Z alone, whatever the locale; bytes of non-ASCII characters must match exactly.
char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Length of the UTF-8 sequence that `lead` starts, 0 for a byte that cannot start one.
std::size_t SequenceLength(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    // C0 and C1 are left out because they could only start overlong forms of ASCII characters.
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

} // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

// Cuts to a byte limit without splitting a character. For "aé" (61 C3 A9) and a limit of 2, s[2]
// is a continuation byte, so the end steps back to 1 and "a" remains.
std::string_view CutUtf8Bytes(std::string_view s, std::size_t maxBytes) {
    if (s.size() <= maxBytes)
        return s;
    std::size_t end = maxBytes;
    // Step back over the continuation bytes of a character that would be cut.
    while (end > 0 && IsContinuation(static_cast<unsigned char>(s[end])))
        --end;
    return s.substr(0, end);
}

std::string_view CutUtf8Chars(std::string_view s, std::size_t maxChars) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (IsContinuation(static_cast<unsigned char>(s[i])))
            continue;
        // The cut waits for the start of the next character, so the last one kept has all its
        // bytes: "éa" with a limit of 1 gives the two bytes of "é".
        if (chars == maxChars)
            return s.substr(0, i);
        ++chars;
    }
    return s;
}

bool IsValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto lead = static_cast<unsigned char>(s[i]);
        const std::size_t n = SequenceLength(lead);
        // Rejects a sequence running past the end before the loop below reads its bytes.
        if (n == 0 || i + n > s.size())
            return false;
        for (std::size_t k = 1; k < n; ++k)
            if (!IsContinuation(static_cast<unsigned char>(s[i + k])))
                return false;
        if (n >= 3) {
            const auto second = static_cast<unsigned char>(s[i + 1]);
            // Overlong forms, surrogates and code points above U+10FFFF.
            if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
                (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
                return false;
        }
        i += n;
    }
    return true;
}

IniFile::Line IniFile::parse(std::string raw, std::string eol) {
    Line line;
    const std::string_view t = Trim(raw);
    if (!t.empty() && t.front() == '[') {
        const auto close = t.find(']');
        line.isSection = true;
        // Without a closing bracket the name runs to the end of the line; text after the bracket
        // is ignored.
        line.section = std::string(Trim(
            t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
    } else if (!t.empty() && t.front() != ';') {
        // A line without "=" becomes an entry whose key is the whole line and whose value is
        // empty.
        const auto eq = t.find('=');
        line.isEntry = true;
        line.key = std::string(Trim(t.substr(0, eq)));
        if (eq != std::string_view::npos) {
            std::string_view v = Trim(t.substr(eq + 1));
            // One pair of matching quotes around a value is not part of it, as the platform's
            // INI reader has it (a translator may quote a text with leading blanks).
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                v = v.substr(1, v.size() - 2);
            line.value = std::string(v);
        }
    }
    // The views above point into raw, so it may be moved only after section, key and value have
    // been copied.
    line.raw = std::move(raw);
    line.eol = std::move(eol);
    return line;
}

IniFile::IniFile(std::string_view text) {
    if (text.starts_with(kBom)) {
        bom_ = kBom;
        text.remove_prefix(kBom.size());
    }
    const auto firstBreak = text.find('\n');
    // The first line break decides what inserted lines get; existing lines keep their own.
    if (firstBreak != std::string_view::npos && firstBreak > 0 && text[firstBreak - 1] == '\r')
        newline_ = "\r\n";
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto end = text.find('\n', pos);
        std::string_view raw = text.substr(pos, end == std::string_view::npos ? end : end - pos);
        std::string eol;
        if (end != std::string_view::npos) {
            eol = "\n";
            if (!raw.empty() && raw.back() == '\r') {
                raw.remove_suffix(1);
                eol = "\r\n";
            }
        }
        lines_.push_back(parse(std::string(raw), std::move(eol)));
        // Needed for a last line without a break: npos + 1 is 0 and would start the text over.
        if (end == std::string_view::npos)
            break;
        pos = end + 1;
    }
}

std::optional<IniFile> IniFile::Load(const std::filesystem::path& file) {
    const RegularFileBytes read = ReadRegularFile(file, kIniFileMaxBytes);
    if (read.problem != FileProblem::None)
        return std::nullopt;
    return IniFile(read.bytes);
}

std::size_t IniFile::sectionStart(std::string_view section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].isSection && EqualsNoCase(lines_[i].section, section))
            return i;
    return std::string::npos;
}

// The view points into lines_, so it holds only until the next edit or the end of this object. An
// entry with an empty value is found and differs from nullopt.
std::optional<std::string_view> IniFile::find(std::string_view section,
                                              std::string_view key) const {
    const std::size_t start = sectionStart(section);
    if (start == std::string::npos)
        return std::nullopt;
    for (std::size_t i = start + 1; i < lines_.size() && !lines_[i].isSection; ++i)
        if (lines_[i].isEntry && EqualsNoCase(lines_[i].key, key))
            return std::string_view(lines_[i].value);
    return std::nullopt;
}

void IniFile::insertLine(std::size_t at, std::string raw) {
    // A last line without a break needs one first, or the new line would be joined to it.
    if (at > 0 && lines_[at - 1].eol.empty())
        lines_[at - 1].eol = newline_;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at),
                  parse(std::move(raw), newline_));
}

void IniFile::set(std::string_view section, std::string_view key, std::string_view value) {
    const std::size_t start = sectionStart(section);
    if (start == std::string::npos) {
        // A new section is set off from what comes before by an empty line.
        if (!lines_.empty() && !Trim(lines_.back().raw).empty())
            insertLine(lines_.size(), "");
        insertLine(lines_.size(), "[" + std::string(section) + "]");
        insertLine(lines_.size(), std::string(key) + "=" + std::string(value));
        return;
    }
    // Tracks the last line of the section that is not blank, starting with its header, so a new
    // key goes before the blank lines that separate it from the next section. In "[A]", "x=1", "",
    // "[B]" the key is inserted at index 2.
    std::size_t lastEntry = start;
    for (std::size_t i = start + 1; i < lines_.size() && !lines_[i].isSection; ++i) {
        Line& line = lines_[i];
        if (line.isEntry && EqualsNoCase(line.key, key)) {
            // Keep the key as the file spells it, and the line's own line break.
            std::string eol = std::move(line.eol);
            line = parse(line.key + "=" + std::string(value), std::move(eol));
            return;
        }
        if (!Trim(line.raw).empty())
            lastEntry = i;
    }
    insertLine(lastEntry + 1, std::string(key) + "=" + std::string(value));
}

// Removes each duplicate of the key in the section, since find would otherwise return the next
// one.
bool IniFile::remove(std::string_view section, std::string_view key) {
    const std::size_t start = sectionStart(section);
    if (start == std::string::npos)
        return false;
    bool removed = false;
    for (std::size_t i = start + 1; i < lines_.size() && !lines_[i].isSection;) {
        if (lines_[i].isEntry && EqualsNoCase(lines_[i].key, key)) {
            // The following line moves to index i, so i stays put after an erase.
            lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
            removed = true;
        } else {
            ++i;
        }
    }
    return removed;
}

std::string IniFile::text() const {
    std::string out = bom_;
    for (const Line& line : lines_) {
        out += line.raw;
        out += line.eol;
    }
    return out;
}

std::string ReadIniString(const std::filesystem::path& file, std::string_view section,
                          std::string_view key, std::string_view def, std::size_t bufferSize) {
    // bufferSize counts a terminating null, as in a C buffer: 100 allows 99 bytes, and both 0 and
    // 1 give an empty string. The default is cut to the same limit.
    const std::size_t limit = bufferSize == 0 ? 0 : bufferSize - 1;
    const std::optional<IniFile> ini = IniFile::Load(file);
    const std::optional<std::string_view> value =
        ini ? ini->find(section, key) : std::optional<std::string_view>{};
    return std::string(CutUtf8Bytes(value ? *value : def, limit));
}

// The default is for blank values only. Digits are read up to the first other character, so "12ab"
// gives 12 and "abc" gives 0.
int ParseIniInt(std::string_view value, int def) {
    value = Trim(value);
    if (value.empty())
        return def;
    bool negative = false;
    std::size_t i = 0;
    if (value[0] == '+' || value[0] == '-') {
        negative = value[0] == '-';
        ++i;
    }
    // Unsigned arithmetic wraps on overflow where int would be undefined: "4294967295" gives -1.
    // For "-5", 0 - 5 wraps to 4294967291, which converts to -5.
    std::uint32_t n = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
        n = n * 10u + static_cast<std::uint32_t>(value[i] - '0');
    if (negative)
        n = 0u - n;
    return static_cast<int>(n);
}

int ReadIniInt(const std::filesystem::path& file, std::string_view section, std::string_view key,
               int def) {
    const std::optional<IniFile> ini = IniFile::Load(file);
    if (!ini)
        return def;
    const std::optional<std::string_view> value = ini->find(section, key);
    return value ? ParseIniInt(*value, def) : def;
}
