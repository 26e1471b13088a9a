// kx30ctl report: the report of a case folder written as a PDF file without the window, with the
// settings (System.ini) and language files of the current folder, for clinics that file reports
// in batches.
#include "CtlCommand.h"
#include "CtlIdentity.h"
#include "CtlPrompter.h"
#include "CtlQtApplication.h"
#include "base/AppPaths.h"
#include "base/IniFile.h"
#include "base/LanguageTable.h"
#include "base/SystemSettings.h"
#include "cases/CaseStore.h"
#include "charts/TrendModel.h"
#include "reports/ReportBronchodilator.h"
#include "reports/ReportCasesKey.h"
#include "reports/ReportPdfExport.h"
#include "users/DiagnosisArchive.h"
#include "users/UserDatabase.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "  report --folder DIR --user NAME [--cases FILE,FILE... | --bronchodilator BEFORE,AFTER]\n"
    "         [--trend] [--gli | --no-gli] [--layout standard|classic] [--physician TEXT]\n"
    "         [--date YYYY-MM-DD]\n"
    "         [--diagnosis-file FILE] [--no-stored-diagnosis] --pdf OUT\n"
    "      the report of the cases of DIR (all of them, or the named case files), in list\n"
    "      order, as a PDF file; NAME is the user printed on it, and the ID printed is the\n"
    "      folder's own name when it is a user number; the diagnosis is the physician, the\n"
    "      date (today when not given) and the text of FILE (UTF-8, at most 255 characters);\n"
    "      --trend adds the trend page in the view the trend dialog opens with;\n"
    "      --bronchodilator reports two case files of one day before and after a\n"
    "      bronchodilator (BEFORE the older); --gli adds the GLI Global 2022 band to each case\n"
    "      (without --gli or --no-gli as GLI=1 in System.ini says); --layout standard prints\n"
    "      one page per test session (the tests of one day, baseline and after-bronchodilator\n"
    "      sets as marked with phase) against GLI Global 2022, and goes with GLI on only; it\n"
    "      is the layout with GLI on, classic with GLI off; without --diagnosis-file\n"
    "      the diagnosis kept in the user database for these cases is used (--physician and\n"
    "      --date still replace its own), and the one printed is kept there for the next time;\n"
    "      --no-stored-diagnosis neither uses nor keeps one";

constexpr std::uintmax_t kDiagnosisFileMaxBytes = 64 * 1024;
constexpr int kTextDiagnosisFileTooLong = 1292;   // "The diagnosis file is longer than 64 KiB ..."
constexpr int kTextDiagnosisFileNotOfDisk = 1974; // "... not a regular file of a disk ..."

int Usage(const std::string& message) {
    std::fprintf(stderr, "kx30ctl report: %s\n%s\n", message.c_str(), kUsage);
    return kExitUsage;
}
DiagnosisDate Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

int Run(const std::vector<std::string>& args) {
    std::optional<std::string> folder, user, cases, physician, date, diagnosisFile, pdf, pair,
        layout;
    bool trend = false, noStored = false;
    std::optional<bool> gli;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--trend") {
            trend = true;
            continue;
        }
        if (a == "--no-stored-diagnosis") {
            noStored = true;
            continue;
        }
        if (a == "--gli" || a == "--no-gli") {
            if (gli)
                return Usage("--gli or --no-gli given twice");
            gli = a == "--gli";
            continue;
        }
        std::optional<std::string>* target = a == "--folder"           ? &folder
                                             : a == "--user"           ? &user
                                             : a == "--cases"          ? &cases
                                             : a == "--physician"      ? &physician
                                             : a == "--date"           ? &date
                                             : a == "--diagnosis-file" ? &diagnosisFile
                                             : a == "--pdf"            ? &pdf
                                             : a == "--bronchodilator" ? &pair
                                             : a == "--layout"         ? &layout
                                                                       : nullptr;
        if (!target)
            return Usage("unknown argument '" + a + "'");
        if (i + 1 >= args.size())
            return Usage(a + " needs a value");
        if (*target)
            return Usage(a + " given twice");
        *target = args[++i];
    }
    if (!folder || !user || !pdf)
        return Usage(!folder ? "--folder is missing"
                     : !user ? "--user is missing"
                             : "--pdf is missing");
    if (cases && pair)
        return Usage("--cases and --bronchodilator go apart");
    if (layout && *layout != "standard" && *layout != "classic")
        return Usage("--layout is standard or classic, not '" + *layout + "'");
    // The standard page is made of GLI values: it needs GLI, and choosing it turns GLI on.
    if (layout == "standard" && gli == false)
        return Usage("--layout standard needs GLI: it goes apart from --no-gli");

    const AppPaths paths = AppPaths::FromProgramFolder(fs::current_path());
    SystemSettings settings;
    ReadSystemSettings(settings, paths.settingsFile);
    LanguageTable texts(paths.languageFolder);
    texts.SetLanguage(settings.language);
    if (gli)
        settings.gli = *gli ? 1 : 0;
    const bool standard = layout ? *layout == "standard" : settings.gli == 1;
    CommandLinePrompter prompter("report", texts);

    CaseList list;
    std::error_code ec;
    if (!fs::is_directory(*folder, ec) || !ScanCaseFolder(*folder, list))
        return Usage(*folder + ": not a readable folder");
    if (list.empty()) {
        prompter.inform(UiText::Of("MESSAGE", 1147), ErrorCaption());
        return kExitFailure;
    }

    // With --trend the cases are followed by the trend page, in the view the trend dialog opens
    // with.
    ReportSelection selection{trend ? ReportMode::CasesAndTrend : ReportMode::CasesOnly, {}};
    const TrendView trendView = InitialTrendView(list);
    if (pair) {
        const std::size_t comma = pair->find(',');
        const std::string names[2] = {pair->substr(0, comma),
                                      comma == std::string::npos ? "" : pair->substr(comma + 1)};
        if (comma == std::string::npos || names[0].empty() || names[1].empty() ||
            names[0] == names[1] || names[1].find(',') != std::string::npos)
            return Usage("--bronchodilator needs two case files BEFORE,AFTER");
        int index[2] = {-1, -1};
        for (int k = 0; k < 2; ++k) {
            for (std::size_t i = 0; i < list.size(); ++i)
                if (list[i].fileName == names[k])
                    index[k] = static_cast<int>(i);
            if (index[k] < 0)
                return Usage("--bronchodilator: no case file '" + names[k] + "' in " + *folder);
        }
        const std::string before =
            FieldText(list[static_cast<std::size_t>(index[0])].header.dateTime);
        const std::string after =
            FieldText(list[static_cast<std::size_t>(index[1])].header.dateTime);
        if (before.substr(0, 10) != after.substr(0, 10))
            return Usage("--bronchodilator: the two tests are not of one day");
        if (OrderBronchodilatorPair(list, index[0], index[1]).before != index[0])
            return Usage("--bronchodilator: " + names[0] + " is not the older test");
        selection.cases = {std::min(index[0], index[1]), std::max(index[0], index[1])};
        selection.bronchodilator = true;
    } else {
        std::string missing;
        const std::optional<std::vector<int>> chosen = ChosenCases(list, cases, missing);
        if (!chosen)
            return Usage("--cases: no case file '" + missing + "' in " + *folder);
        selection.cases = *chosen;
    }
    selection.style = standard ? ReportStyle::Standard : ReportStyle::Classic;

    // The diagnosis kept for these cases starts the note, unless a file gives its text.
    const int userId = UserIdOfFolder(*folder);
    const std::string casesKey = ReportCasesKey(list, selection);
    std::optional<QCoreApplication> app;
    std::unique_ptr<UserDatabase> users;
    if (!noStored) {
        // The SQL driver is a plugin, loaded through the application object.
        EnsureQtApplication(app);
        users = std::make_unique<UserDatabase>(prompter);
        users->Open(
            UserDatabaseLocationFor(settings, paths.programFolder / UserDatabase::kFileName));
    }
    DiagnosisNote note = ClearedDiagnosisNote(Today());
    if (users && !diagnosisFile) {
        // A report without the diagnosis kept for it would go out as if none were kept: refused
        // before anything is written (the failure is on standard error).
        const KeptDiagnosis kept = users->FindReportDiagnosis(userId, casesKey);
        if (kept.failed)
            return kExitFailure;
        if (kept.note)
            note = *kept.note;
    }
    if (date) {
        const auto d = ParseDiagnosisDate(*date);
        if (!d)
            return Usage("--date needs YYYY-MM-DD, not '" + *date + "'");
        note.date = *d;
    }
    if (physician)
        SetPhysician(note, *physician);
    if (diagnosisFile) {
        // The note holds 255 characters: a longer file is a mistake, and is never read whole. What
        // the kernel makes up (/proc/self/environ, with the FHIR token) is no diagnosis.
        const RegularFileBytes text = ReadDiskFile(*diagnosisFile, kDiagnosisFileMaxBytes);
        if (text.problem == FileProblem::TooLarge)
            return Usage(texts.text("MESSAGE", kTextDiagnosisFileTooLong) + " " + *diagnosisFile);
        if (text.problem == FileProblem::NotRegular)
            return Usage(texts.text("MESSAGE", kTextDiagnosisFileNotOfDisk) + " " + *diagnosisFile);
        if (text.problem != FileProblem::None)
            return Usage(*diagnosisFile + ": cannot be read");
        SetDiagnosisResult(note, text.bytes);
    }

    const ReportData data{.settings = settings,
                          .texts = texts,
                          .userName = *user,
                          .userId = userId,
                          .caseFolder = *folder,
                          .cases = list,
                          .selection = selection,
                          .diagnosis = note,
                          .trend = trend ? &trendView : nullptr,
                          // The grades respect the tests' marks, as the window's report does.
                          .marks = users.get(),
                          // The GLI values at the user's decimal age when the birth date is kept.
                          .identity = CtlIdentityOfCaseFolder(users.get(), "report", *folder)};
    if (ExportReportPdf(*pdf, data, prompter) != PdfExportResult::Written)
        return kExitFailure;
    // The PDF is complete; a diagnosis not kept for the next time is a failure all the same.
    if (users && !casesKey.empty() && !users->StoreReportDiagnosis(userId, casesKey, note))
        return kExitFailure;
    return kExitOk;
}

// The constructor of this object adds the command to the list in CtlCommands(), so no central
// table has to name it. The unnamed namespace lets the other command files use the name reg too.
const CtlRegistration reg{"report", kUsage, Run};

} // namespace
