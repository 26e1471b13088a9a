// libFuzzer target: any bytes as a language file in a private language folder. Every lookup gives
// well-formed UTF-8 of at most 511 characters (line breaks counted as the two they replace), or
// the built-in text.
#include "base/BuiltInTexts.h"
#include "base/LanguageTable.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace {
// The folder of this fuzzing process, removed again when the process ends.
struct PrivateFolder {
    std::filesystem::path path;
    PrivateFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kx30-fuzz-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            std::abort();
        path = tmpl;
    }
    ~PrivateFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

const std::filesystem::path& Folder() {
    static const PrivateFolder folder;
    return folder.path;
}

constexpr std::array<std::string_view, 5> kSections{"MESSAGE", "Message", "CASE", "USER MANAGE",
                                                    "X"};
constexpr std::array<int, 7> kIds{101, 139, 169, 1158, 1174, 1, 99999};

void Check(bool ok) {
    if (!ok)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = Folder() / "Fuzz.txt";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    LanguageTable table(Folder()); // a new table: nothing cached from the last input
    table.SetLanguage("Fuzz");
    for (std::string_view section : kSections) {
        for (int id : kIds) {
            const std::string text = table.text(section, id);
            Check(IsValidUtf8(text));
            std::size_t breaks = 0;
            for (char c : text)
                breaks += c == '\n';
            Check(CutUtf8Chars(text, kLanguageValueMaxChars + breaks).size() == text.size() ||
                  text == BuiltInTextOf(id));
        }
    }
    return 0;
}
