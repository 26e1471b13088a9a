#include "CtlCommand.h"

#include <charconv>
#include <cstdio>

std::vector<CtlCommand>& CtlCommands() {
    static std::vector<CtlCommand> commands;
    return commands;
}

std::string EscapeField(std::string_view text) {
    std::string out;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out;
}

int UserIdOfFolder(const std::filesystem::path& folder) {
    std::filesystem::path p = folder;
    if (p.filename().empty())
        p = p.parent_path();
    const std::string name = p.filename().string();
    int id = -1;
    const auto r = std::from_chars(name.data(), name.data() + name.size(), id);
    if (name.empty() || r.ec != std::errc() || r.ptr != name.data() + name.size() || id < 0)
        return -1;
    return id;
}
