// kx30ctl export FOLDER [--user NAME] [--gli]: the cases of a folder as CSV on standard output, in
// the order of the case list, as the main window's "Export CSV..." writes them; with --fhir, as
// FHIR; with --hl7, as HL7 v2 messages.
#include "CtlCommand.h"
#include "CtlFhirExport.h"
#include "CtlHl7Export.h"
#include "CtlIdentity.h"
#include "cases/CaseStore.h"
#include "eval/SessionGrade.h"
#include "export/CaseCsvExport.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "  export FOLDER [--user NAME] [--gli]\n"
    "                  the cases of FOLDER as CSV (UTF-8 with a byte-order mark, RFC 4180) on\n"
    "                  standard output, newest first: user, patient data, date-time, measured\n"
    "                  values, percent of predicted; NAME is the user written in the first\n"
    "                  column, and the user ID is the folder's own name when it is a user\n"
    "                  number; --gli adds the GLI Global 2022 values (at the age from the\n"
    "                  user's birth date when one is kept, else in whole years) and the\n"
    "                  interpretation";

int Run(const std::vector<std::string>& args) {
    if (std::find(args.begin(), args.end(), "--fhir") != args.end())
        return RunFhirExport(args);
    if (std::find(args.begin(), args.end(), "--hl7") != args.end())
        return RunHl7Export(args);
    std::string folderArg, user;
    bool gli = false, haveFolder = false, haveUser = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--gli" && !gli) {
            gli = true;
        } else if (a == "--user" && !haveUser && i + 1 < args.size()) {
            user = args[++i];
            haveUser = true;
        } else if (!haveFolder && !a.starts_with("--")) {
            folderArg = a;
            haveFolder = true;
        } else {
            std::fprintf(stderr, "kx30ctl export: unexpected argument '%s'\nusage:\n%s\n",
                         a.c_str(), kUsage);
            return kExitUsage;
        }
    }
    if (!haveFolder) {
        std::fprintf(stderr, "usage:\n%s\n", kUsage);
        return kExitUsage;
    }
    const fs::path folder = folderArg;
    std::error_code ec;
    const fs::file_status st = fs::status(folder, ec);
    if (!fs::is_directory(st)) {
        std::fprintf(stderr, "kx30ctl export: %s: %s\n", folderArg.c_str(),
                     fs::exists(st) ? "not a folder" : "no such folder");
        return kExitUsage;
    }
    // The acceptability column needs every curve: read through the scan's own open of each file.
    CaseList list;
    const std::optional<std::vector<TestQuality>> quality = ScanAndAssessCaseFolder(folder, list);
    if (!quality) {
        std::fprintf(stderr, "kx30ctl export: %s: the folder cannot be read\n", folderArg.c_str());
        return kExitUsage;
    }
#ifdef _WIN32
    // The CSV's own CR LF line ends must reach the file unchanged.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    CaseCsvOptions options;
    options.gli = gli;
    options.userName = user;
    options.userId = UserIdOfFolder(folder);
    options.identity = CtlIdentityOfCaseFolder("export", folderArg);
    options.caseFolder = folder;
    options.quality = &*quality;
    if (!WriteCaseCsv(std::cout, list, options)) {
        std::fprintf(stderr, "kx30ctl export: cannot write the output\n");
        return kExitFailure;
    }
    return kExitOk;
}

const CtlRegistration reg{
    "export", std::string(kUsage) + "\n" + kFhirExportUsage + "\n" + kHl7ExportUsage, Run};

} // namespace
