// libFuzzer target: any bytes as a settings file. The parser gives the file back byte for byte,
// a key written is read back with its value, and every line but the one written stays as it was.
#include "base/IniFile.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {
constexpr std::array<std::string_view, 4> kSections{"SYSTEM", "system", "MESSAGE", "A B"};
constexpr std::array<std::string_view, 4> kKeys{"DENOTE", "Hospital", "139", "x"};

void Check(bool ok) {
    if (!ok)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks what is written; the rest is the file.
    const std::uint8_t pick = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string_view section = kSections[pick & 3];
    const std::string_view key = kKeys[(pick >> 2) & 3];
    const std::string value = std::to_string(pick * 7919);

    IniFile ini(text);
    Check(ini.text() == text);
    for (std::string_view s : kSections)
        for (std::string_view k : kKeys)
            if (const auto v = ini.find(s, k))
                Check(v->find('\n') == std::string_view::npos);

    ini.set(section, key, value);
    Check(ini.find(section, key) == value);
    const std::string written = ini.text();
    // Read again from the bytes, as the next start reads the file.
    const IniFile reread(written);
    Check(reread.find(section, key) == value);
    Check(reread.text() == written);
    // Nothing is lost: the old text is still there around the one line that changed.
    std::size_t prefix = 0;
    while (prefix < text.size() && prefix < written.size() && text[prefix] == written[prefix])
        ++prefix;
    std::size_t suffix = 0;
    while (suffix < text.size() - prefix && suffix < written.size() - prefix &&
           text[text.size() - 1 - suffix] == written[written.size() - 1 - suffix])
        ++suffix;
    const std::string_view removed = text.substr(prefix, text.size() - prefix - suffix);
    Check(removed.find('\n') == std::string_view::npos || removed.find('\n') == removed.size() - 1);
    return 0;
}
