#include "CtlCommand.h"

#include <algorithm>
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

std::optional<std::vector<int>>
ChosenCases(const CaseList& list, const std::optional<std::string>& names, std::string& missing) {
    std::vector<int> chosen;
    if (!names) {
        for (std::size_t i = 0; i < list.size(); ++i)
            chosen.push_back(static_cast<int>(i));
        return chosen;
    }
    std::vector<std::string> wanted;
    const std::string_view text = *names;
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        wanted.emplace_back(text.substr(at, comma - at));
        at = comma + 1;
    }
    for (const std::string& name : wanted)
        if (std::none_of(list.begin(), list.end(),
                         [&](const CaseEntry& e) { return e.fileName == name; })) {
            missing = name;
            return std::nullopt;
        }
    for (std::size_t i = 0; i < list.size(); ++i)
        if (std::find(wanted.begin(), wanted.end(), list[i].fileName) != wanted.end())
            chosen.push_back(static_cast<int>(i));
    return chosen;
}
