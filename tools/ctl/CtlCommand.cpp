/*
 * Holds what the command files share: the list their registrations fill, the escaping of outside
 * text for output, and the checks on a case folder, a choice of files and a timeout.
 * ReadExportCases joins the folder checks: it takes the user number from the folder's name, scans
 * the folder, then narrows the cases through ChosenCases, and stops at the first step that fails.
 * Nothing here prints; a failure goes back as a value that the command turns into a message and an
 * exit status.
 */
#include "CtlCommand.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <system_error>

std::vector<CtlCommand>& CtlCommands() {
    // Local to the function so that it is built at the first call: registrations run during static
    // initialization, whose order across source files is not fixed.
    static std::vector<CtlCommand> commands;
    return commands;
}

std::string EscapeField(std::string_view text) {
    std::string out;
    for (char ch : text) {
        // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, compare above 0x1F and pass
        // unchanged; a line feed becomes \x0A.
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
    // A trailing separator leaves an empty last part: "cases/12/" is cut to "cases/12", which
    // gives 12.
    if (p.filename().empty())
        p = p.parent_path();
    const std::string name = p.filename().string();
    int id = -1;
    const auto r = std::from_chars(name.data(), name.data() + name.size(), id);
    // The whole name must be digits that fit an int: "12a" stops before the end, "+5" does not
    // parse and "-3" is below 0, so each gives -1, while "0012" gives 12.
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
    // With <=, the text after the last comma counts even when empty: "a," gives "a" and "", and
    // the empty name is then looked up like any other.
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        wanted.emplace_back(text.substr(at, comma - at));
        at = comma + 1;
    }
    // All names are checked before any position is taken, so one unknown name refuses the whole
    // choice.
    for (const std::string& name : wanted)
        if (std::none_of(list.begin(), list.end(),
                         [&](const CaseEntry& e) { return e.fileName == name; })) {
            missing = name;
            return std::nullopt;
        }
    // Walking the list and not the names keeps list order and takes a case named twice once.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (std::find(wanted.begin(), wanted.end(), list[i].fileName) != wanted.end())
            chosen.push_back(static_cast<int>(i));
    return chosen;
}

ExportCases ReadExportCases(const std::string& folder, const std::optional<std::string>& names) {
    ExportCases out;
    const auto refuse = [&](std::string problem, bool usage) {
        out.problem = std::move(problem);
        out.usage = usage;
        return std::move(out);
    };
    out.userId = UserIdOfFolder(folder);
    if (out.userId < 0)
        return refuse(folder + ": the folder's name is not a user number, and the patient's "
                               "identifier is the user number",
                      true);
    std::error_code ec;
    // The error_code overload makes a missing or inaccessible path a refusal instead of an
    // exception.
    if (!std::filesystem::is_directory(folder, ec) || !ScanCaseFolder(folder, out.list))
        return refuse(folder + ": not a readable folder", true);
    std::string missing;
    std::optional<std::vector<int>> chosen = ChosenCases(out.list, names, missing);
    if (!chosen)
        return refuse("--cases: no case file '" + missing + "' in " + folder, true);
    if (chosen->empty())
        return refuse(folder + ": there is no case to export", false);
    out.chosen = std::move(*chosen);
    return out;
}

std::optional<int> ParseTimeoutSeconds(const std::string& text) {
    int seconds = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // The end check refuses "30s", and a number too large for int fails in from_chars before the
    // range is looked at.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || seconds < 1 || seconds > 3600)
        return std::nullopt;
    return seconds;
}
