// kx30ctl's command registry. A command file defines a function and registers it with
// `static const CtlRegistration reg{"name", "usage", Run};`.
#pragma once

#include "cases/CaseStore.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Exit statuses shared by all commands.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1; // the operation failed
inline constexpr int kExitUsage = 2;   // bad arguments, or a missing or unreadable file or folder

struct CtlCommand {
    std::string name;
    std::string usage; // one or more lines, shown by `kx30ctl --help`
    std::function<int(const std::vector<std::string>& args)> run;
};

std::vector<CtlCommand>& CtlCommands();

struct CtlRegistration {
    CtlRegistration(std::string name, std::string usage,
                    std::function<int(const std::vector<std::string>&)> run) {
        CtlCommands().push_back({std::move(name), std::move(usage), std::move(run)});
    }
};

// One field of a listing line: control bytes and the backslash are escaped ("\xNN", "\\"), so
// a stored name or text never breaks a line or a column.
std::string EscapeField(std::string_view text);

// The user number a user's case folder is named by; -1 for any other folder name.
int UserIdOfFolder(const std::filesystem::path& folder);

// The positions in `list` of the case files named in `names` (FILE,FILE...), in list order; every
// case without `names`. nullopt when a name is not in the list, with that name in `missing`.
std::optional<std::vector<int>>
ChosenCases(const CaseList& list, const std::optional<std::string>& names, std::string& missing);

// What an export of a user's case folder sends (FHIR, HL7): the folder's user number, its cases
// and the positions chosen by `names`; or, in `problem`, why nothing can be sent (`usage`: a
// mistake in the arguments; otherwise there is no case to send).
struct ExportCases {
    int userId = -1;
    CaseList list;
    std::vector<int> chosen;
    std::string problem;
    bool usage = false;
};
ExportCases ReadExportCases(const std::string& folder, const std::optional<std::string>& names);

// A --timeout of whole seconds from 1 to 3600; nullopt for anything else.
std::optional<int> ParseTimeoutSeconds(const std::string& text);
