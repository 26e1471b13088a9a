/*
 * Exports small reports to PDF in a temporary folder and reads them back for pages, text, document
 * information and fonts, and for what a failed write leaves behind. A test builds an Export,
 * changes its fields, then calls run(), which gathers the fields anew through data() and leaves
 * any message in the prompter. The archive table feeds two tests: one reads the finished file's
 * information and fonts, the other hands it to the checking script through CheckPdfA. Paths,
 * messages and folder contents are checked together, since a failure must be reported and must
 * also leave the folder as it was.
 */
#include "reports/ReportPdfExport.h"

#include "PdfReadBack.h"
#include "ScriptedPrompter.h"
#include "TempFolder.h"
#include "base/FolderFiles.h"
#include "base/ProgramVersion.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Cases differ only in number, date and file name, so a test tells them apart in the text by their
// date. The entry names a data file such as "3.dt", but none is written here: the export has to
// work without it.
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
    // Newest first: index 0 is case 3 and index 2 is case 1. Selections and expected texts count
    // by these positions, so a new case goes where its date belongs.
    CaseList cases{MakeCase(3, "2011-03-07 10:00"), MakeCase(2, "2011-03-06 09:30"),
                   MakeCase(1, "2011-03-05 08:15")};
    ReportSelection selection{ReportMode::CasesOnly, {0, 1, 2}};
    DiagnosisNote note;
    ScriptedPrompter prompter;
    std::string user = "Li";

    Export() {
        settings.hospital = "City Hospital";
        note.date = {2026, 12, 18};
        SetPhysician(note, "Dr Wang");
    }
    ReportData data() const {
        return ReportData{.settings = settings,
                          .texts = texts,
                          .userName = user,
                          .userId = 7,
                          .caseFolder = folder.path(),
                          .cases = cases,
                          .selection = selection,
                          .diagnosis = note};
    }
    PdfExportResult run(const std::filesystem::path& file) {
        return ExportReportPdf(file, data(), prompter);
    }
    // Sorted, because a directory iterator promises no order. Folders are listed as well as files,
    // which the unwritable path test relies on.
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

// The pages hold two cases each, so indices 0 and 1 fill the first and index 2 goes to the second,
// where the diagnosis follows the last case.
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
    // The report is alone in the folder: no working file is left beside it.
    EXPECT_EQ(x.files(), std::vector<std::string>{"report.pdf"});
}

// An English, a Chinese and a mixed report (a Chinese hospital and patient in the English
// report): the document information names the document, and every font is an embedded subset
// whose text reads back.
struct ArchiveCase {
    const char* name;
    const char* language;
    const char* hospital;
    const char* user;
    std::vector<int> cases;
    // One case gives one date. Several give a span from the oldest to the newest, so cases {0, 2},
    // listed newest first, read "2011-03-05 – 2011-03-07".
    const char* title;
    std::vector<std::string> texts; // read back from the first page
    std::size_t fonts;               // embedded subsets: one per face used
    // Upper bound on the file size: 61,440 bytes where one font is used, 122,880 where two are.
    std::size_t maxBytes;
};

const ArchiveCase kArchiveCases[] = {
    {"English", "English", "City Hospital", "Li", {0},
     "City Hospital vital capacity report \u2014 Li 2011-03-07",
     {"City Hospital vital capacity report", "2011-03-07 10:00"}, 1, 60 * 1024},
    {"Chinese", "Chinese", "人民医院", "李明", {0, 2},
     "人民医院 vital capacity report \u2014 李明 2011-03-05 \u2013 2011-03-07",
     {"人民医院 vital capacity report", "李明"}, 2, 120 * 1024},
    {"Mixed", "English", "人民医院", "Wang 王", {1},
     "人民医院 vital capacity report \u2014 Wang 王 2011-03-06", {"人民医院", "Wang"}, 2,
     120 * 1024},
};

// GoogleTest finds this by the argument's type and prints the name in failures instead of the
// bytes of the struct.
void PrintTo(const ArchiveCase& c, std::ostream* os) {
    *os << c.name;
}

class ReportPdfArchive : public testing::TestWithParam<ArchiveCase> {};

// The status stays -1 when the output holds no status line, so it matches neither the pass (0) nor
// the refusal (1).
struct CheckRun {
    int status = -1;
    std::string output;
};

// RunCommand gives back only text, so the shell adds the script's exit status as a last line, and
// errors are joined to the output. Output ending in "status=1" gives status 1 and the text before
// it. The search runs from the end, so the same word earlier in the script's own output does no
// harm.
CheckRun CheckPdfA(const std::filesystem::path& file) {
    const std::string out = RunCommand("/usr/bin/python3 '" KX30_SOURCE_DIR
                                       "/scripts/check-pdfa' '" + file.string() +
                                       "' 2>&1; echo \"status=$?\"");
    CheckRun r;
    const std::size_t at = out.rfind("status=");
    if (at != std::string::npos)
        r.status = std::stoi(out.substr(at + 7));
    r.output = out.substr(0, at);
    return r;
}

// The report as the program wrote it before its fonts were embedded (kept as it was written,
// tests/fixtures/pdf/report-before-archive.pdf): the check refuses it, rule by rule.
TEST(ReportPdfArchiveCheck, RefusesTheReportWrittenWithoutTheArchiveRules) {
    const CheckRun r = CheckPdfA(KX30_SOURCE_DIR "/tests/fixtures/pdf/report-before-archive.pdf");
    EXPECT_EQ(r.status, 1) << r.output;
    // Status 1 is also what Python returns for an uncaught exception, so each rule's message is
    // looked for as well.
    for (const char* rule : {"trailer: no document ID",
                             "xmp: no metadata stream", "intent: not exactly one",
                             "fonts: SimSun is not embedded", "fonts: Times-Roman is not embedded"})
        EXPECT_TRUE(Contains(r.output, rule)) << rule << " in\n" << r.output;
}

TEST_P(ReportPdfArchive, DocumentInformationNamesTheReportAndFontsAreEmbeddedSubsets) {
    const ArchiveCase& c = GetParam();
    Export x;
    // Only the setting changes; the text table stays as Export made it. That is why the Chinese
    // row still expects "vital capacity report" in its title.
    x.settings.language = c.language;
    x.settings.hospital = c.hospital;
    x.selection = {ReportMode::CasesOnly, c.cases};
    x.user = c.user;
    const auto file = x.folder / "info.pdf";
    ASSERT_EQ(x.run(file), PdfExportResult::Written);
    // Not const, because operator[] adds an empty string for a missing key; a missing entry then
    // fails its comparison.
    auto info = ReadPdfInfo(file);
    EXPECT_EQ(info["Title"], c.title);
    EXPECT_EQ(info["Author"], "Dr Wang");
    EXPECT_EQ(info["Subject"], "Spirometry report");
    EXPECT_EQ(info["Keywords"], "spirometry");
    EXPECT_EQ(info["Creator"], "KX30 Spirometer " + std::string(kProgramVersion));
    EXPECT_EQ(info["PDF version"], "1.4");
    // A4 is 210 x 297 mm; at 72 points to 25.4 mm that is 595.3 x 841.9 points, rounded here.
    EXPECT_EQ(info["Page size"], "595 x 842 pts (A4)");
    EXPECT_LE(std::filesystem::file_size(file), c.maxBytes);
    const std::string text = ReadPdfText(file);
    for (const std::string& part : c.texts)
        EXPECT_TRUE(Contains(text, part)) << part << " in " << text;
    EXPECT_EQ(ReadPdfWarnings(file), "");
    const auto fonts = ReadPdfFonts(file);
    EXPECT_EQ(fonts.size(), c.fonts);
    for (const PdfFontRow& f : fonts) {
        EXPECT_TRUE(f.embedded && f.subset) << f.name;
        EXPECT_TRUE(f.toUnicode) << f.name;
        // A subset's name starts with a tag of six letters and a plus sign, as in "ABCDEF+Name",
        // so the plus stands at index 6.
        EXPECT_EQ(f.name.find('+'), 6u) << f.name;
    }
}

// The archive check of our own (scripts/check-pdfa, on pikepdf) passes each kind of report.
TEST_P(ReportPdfArchive, KeepsThePdfARules) {
    const ArchiveCase& c = GetParam();
    Export x;
    x.settings.language = c.language;
    x.settings.hospital = c.hospital;
    x.selection = {ReportMode::CasesOnly, c.cases};
    x.user = c.user;
    // Export's constructor has already named a physician; this takes the name out again for the
    // Author check at the end.
    SetPhysician(x.note, "");
    const auto file = x.folder / "archive.pdf";
    ASSERT_EQ(x.run(file), PdfExportResult::Written);
    const CheckRun r = CheckPdfA(file);
    EXPECT_EQ(r.status, 0) << r.output;
    // Counted rather than read with operator[], which could not tell a missing entry from an empty
    // one.
    EXPECT_EQ(ReadPdfInfo(file).count("Author"), 0u); // no physician, no author
}

INSTANTIATE_TEST_SUITE_P(Languages, ReportPdfArchive, testing::ValuesIn(kArchiveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Two ways to fail on opening: the parent folder does not exist, or a folder already has the
// file's name.
TEST(ReportPdfExport, UnwritablePathShowsCouldNotOpenAndLeavesNoFile) {
    Export x;
    std::filesystem::create_directory(x.folder / "taken.pdf");
    for (const std::filesystem::path& file :
         {x.folder / "missing" / "report.pdf", x.folder / "taken.pdf"}) {
        // Drops the message of the round before, so that exactly one is expected in each round.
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
    // The missing parent folder was not created either.
    EXPECT_EQ(x.files(), std::vector<std::string>{"taken.pdf"});
    EXPECT_TRUE(std::filesystem::is_directory(x.folder / "taken.pdf"));
}

// A write that fails half-way (a file size limit stands in for a full disk) reports the failure,
// leaves no partial file, and keeps the file that was there before.
TEST(ReportPdfExport, FailedWriteKeepsTheEarlierFileAndLeavesNoPartialFile) {
    Export x;
    const auto file = x.folder / "report.pdf";
    { std::ofstream(file) << "earlier report"; }
    // The limit and the ignored signal belong to a child process, because the parent has to write
    // the whole report afterwards.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends the process. Ignored, the write past the limit returns an
        // error that the export can report.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        const PdfExportResult r = x.run(file);
        // The line break after the path means a reason follows it; the words of the reason are not
        // checked.
        const bool reported =
            x.prompter.shown().size() == 1 && Contains(x.texts.text(x.prompter.shown()[0].text),
                                                       "Could not open " + file.string() + "\n");
        // The parent sees only the exit status, so both results are folded into it. _exit also
        // keeps the child from running x's destructor and the remaining tests.
        _exit(r == PdfExportResult::Failed && reported ? 0 : 1);
    }
    int status = 0;
    // The child must have ended before the folder is looked at.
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
