#include "reports/ReportPdfExport.h"

#include "PdfReadBack.h"
#include "ScriptedPrompter.h"
#include "TempFolder.h"
#include "base/FolderFiles.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

CaseEntry MakeCase(int number, const char* date) {
    CaseEntry e;
    e.header = DefaultCaseHeader();
    e.header.number = number;
    e.header.plausible = 1;
    e.header.sex = 0;
    e.header.age = 35;
    e.header.height = 165;
    e.header.weight = 60;
    e.header.standard = 1;
    SetFieldText(e.header.dateTime, date);
    e.fileName = std::to_string(number) + ".dt";
    e.results = {3.2, 2.7, 6.5, 84, 5.9, 3.9, 1.9, 3.1, 0, 0};
    return e;
}

struct Export {
    TempFolder folder;
    SystemSettings settings;
    LanguageTable texts;
    CaseList cases{MakeCase(3, "2011-03-07 10:00"), MakeCase(2, "2011-03-06 09:30"),
                   MakeCase(1, "2011-03-05 08:15")};
    ReportSelection selection{ReportMode::CasesOnly, {0, 1, 2}};
    DiagnosisNote note;
    ScriptedPrompter prompter;

    Export() {
        settings.hospital = "City Hospital";
        note.date = {2026, 12, 18};
        SetPhysician(note, "Dr Wang");
    }
    ReportData data() const {
        return ReportData{.settings = settings,
                          .texts = texts,
                          .userName = "Li",
                          .userId = 7,
                          .caseFolder = folder.path(),
                          .cases = cases,
                          .selection = selection,
                          .diagnosis = note};
    }
    PdfExportResult run(const std::filesystem::path& file) {
        return ExportReportPdf(file, data(), prompter);
    }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder.path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(ReportPdfExport, ThreeCasesGiveTwoPagesTheSecondWithTheThirdCaseAndTheDiagnosis) {
    Export x;
    const auto file = x.folder / "report.pdf";
    ASSERT_EQ(x.run(file), PdfExportResult::Written);
    EXPECT_TRUE(x.prompter.shown().empty());
    EXPECT_EQ(ReadPdfInfo(file)["Pages"], "2");
    const std::string page1 = ReadPdfText(file, 1), page2 = ReadPdfText(file, 2);
    EXPECT_TRUE(Contains(page1, "2011-03-07 10:00"));
    EXPECT_TRUE(Contains(page1, "2011-03-06 09:30"));
    EXPECT_FALSE(Contains(page1, "Diagnose Result"));
    EXPECT_TRUE(Contains(page2, "City Hospital vital capacity report"));
    EXPECT_TRUE(Contains(page2, "2011-03-05 08:15"));
    EXPECT_TRUE(Contains(page2, "Diagnose Result"));
    EXPECT_TRUE(Contains(page2, "Date:2026-12-18"));
    EXPECT_TRUE(Contains(page2, "Physician:Dr Wang"));
    EXPECT_FALSE(Contains(page1 + page2, "NORVEL")); // no watermark in the PDF
    EXPECT_EQ(x.files(), std::vector<std::string>{"report.pdf"});
}

TEST(ReportPdfExport, DocumentInformationAndFonts) {
    Export x;
    x.settings.language = "Chinese";
    x.settings.hospital = "人民医院";
    x.selection = {ReportMode::CasesOnly, {0}};
    const auto file = x.folder / "info.pdf";
    ASSERT_EQ(x.run(file), PdfExportResult::Written);
    auto info = ReadPdfInfo(file);
    for (const char* key : {"Creator", "Author", "Title", "Subject"})
        EXPECT_EQ(info[key], "NORVEL") << key;
    EXPECT_EQ(info["Keywords"], "ECG");
    EXPECT_EQ(info["Page size"], "595 x 842 pts (A4)");
    EXPECT_TRUE(Contains(ReadPdfText(file), "人民医院vital capacity report"));
    const auto fonts = ReadPdfFonts(file);
    ASSERT_EQ(fonts.size(), 2u);
    for (const PdfFontRow& f : fonts) {
        EXPECT_TRUE(f.name == "SimSun" || f.name == "Times-Roman") << f.name;
        EXPECT_FALSE(f.embedded) << f.name;
    }
}

TEST(ReportPdfExport, UnwritablePathShowsCouldNotOpenAndLeavesNoFile) {
    Export x;
    std::filesystem::create_directory(x.folder / "taken.pdf");
    for (const std::filesystem::path& file :
         {x.folder / "missing" / "report.pdf", x.folder / "taken.pdf"}) {
        x.prompter.clear();
        EXPECT_EQ(x.run(file), PdfExportResult::CouldNotOpen) << file;
        ASSERT_EQ(x.prompter.shown().size(), 1u);
        // A folder is no file to replace, and the message says so.
        const std::string why = file.filename() == "taken.pdf"
                                    ? "\n" + x.texts.text("MESSAGE", kTextNotRegular)
                                    : std::string();
        EXPECT_EQ(x.texts.text(x.prompter.shown()[0].text),
                  "Could not open " + file.string() + why);
        EXPECT_EQ(x.prompter.shown()[0].caption, UiText::Of("CASE", 1174));
    }
    EXPECT_EQ(x.files(), std::vector<std::string>{"taken.pdf"});
    EXPECT_TRUE(std::filesystem::is_directory(x.folder / "taken.pdf"));
}

// A write that fails half-way (a file size limit stands in for a full disk) reports the failure,
// leaves no partial file, and keeps the file that was there before.
TEST(ReportPdfExport, FailedWriteKeepsTheEarlierFileAndLeavesNoPartialFile) {
    Export x;
    const auto file = x.folder / "report.pdf";
    { std::ofstream(file) << "earlier report"; }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        const PdfExportResult r = x.run(file);
        const bool reported =
            x.prompter.shown().size() == 1 && Contains(x.texts.text(x.prompter.shown()[0].text),
                                                       "Could not open " + file.string() + "\n");
        _exit(r == PdfExportResult::Failed && reported ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(x.files(), std::vector<std::string>{"report.pdf"});
    std::ifstream in(file);
    std::string kept;
    std::getline(in, kept);
    EXPECT_EQ(kept, "earlier report");

    // Without the limit the same export replaces it.
    EXPECT_EQ(x.run(file), PdfExportResult::Written);
    EXPECT_EQ(ReadPdfInfo(file)["Pages"], "2");
}

} // namespace
