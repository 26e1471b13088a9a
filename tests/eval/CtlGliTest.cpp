// kx30ctl's GLI Global lines (predicted --gli, case) and its CSV export, run as a user runs them;
// the CSV is read back with Python's csv module, as a spreadsheet or script would read it.
#include "TempFolder.h"
#include "base/LanguageTable.h"
#include "cases/CaseRecord.h"
#include "eval/CaseDisplayText.h"
#include "eval/GliGlobal.h"
#include "eval/GliText.h"
#include "export/CaseCsvExport.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Holds how a command ended and what it wrote to each stream. The status is the exit code, or -1
// when the shell itself did not exit normally.
struct ShellRun {
    int status;
    std::string out, err;
};

// A file that cannot be opened gives an empty string, so a caller sees it as no output.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Single quotes make the shell take spaces, commas, double quotes and Chinese characters
// literally. The text must not contain a single quote itself, which would end the quoting early.
std::string Quoted(const std::string& s) {
    return "'" + s + "'";
}

// Sends both streams to files in a fresh temporary folder and reads them back. The returned
// strings are built before the folder object is destroyed, so nothing refers to the files
// afterwards.
ShellRun Shell(const std::string& command) {
    TempFolder tmp;
    const std::string cmd =
        command + " >" + Quoted((tmp / "out").string()) + " 2>" + Quoted((tmp / "err").string());
    const int raw = std::system(cmd.c_str());
    // std::system returns a wait status, not the exit code: on Linux an exit code of 2 arrives as
    // 512, so it has to be decoded before a test can compare it.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(tmp / "out"), Slurp(tmp / "err")};
}

// Quotes the program path but passes the arguments on as they are, so one string can hold several
// arguments. Callers must put Quoted around paths and other values with special characters.
ShellRun Ctl(const std::string& args) {
    return Shell(Quoted(KX30CTL_PATH) + " " + args);
}

// Returns void because gtest's ASSERT macros need that. A failed one leaves this helper, not the
// calling test. The file name in the header must be set first, since the results are appended to
// the file it names.
void WriteCase(const fs::path& folder, const CaseRecord& rec) {
    ASSERT_TRUE(WriteCaseHeader(folder, rec.header));
    ASSERT_TRUE(AppendCaseResults(folder, FieldText(rec.header.fileName), rec.results));
}

// The file name comes from the number, so cases that share a folder need different numbers. Fields
// not set here keep the values of DefaultCaseHeader.
CaseRecord Record(int number, const char* dateTime, const char* serial) {
    CaseRecord rec;
    rec.header = DefaultCaseHeader();
    rec.header.number = number;
    rec.header.age = 52;
    rec.header.height = 181;
    SetFieldText(rec.header.fileName, std::to_string(number) + ".dt");
    SetFieldText(rec.header.dateTime, dateTime);
    SetFieldText(rec.header.deviceSerial, serial);
    // The three results agree with each other: 2.61 / 4.35 is 0.60, which is the 60 in fev1Pct.
    // The interpretation expected in the tests below depends on these numbers.
    rec.results.fvc = 4.35;
    rec.results.fev1 = 2.61;
    rec.results.fev1Pct = 60;
    return rec;
}

TEST(CtlPredictedGli, PrintsTheReferenceAndWithMeasuredValuesTheZScores) {
    const ShellRun r = Ctl("predicted --gli --sex 0 --age 44.2 --height 150");
    ASSERT_EQ(0, r.status) << r.err;
    const auto ref = GliGlobalReference(0, 44.2, 150);
    ASSERT_TRUE(ref);
    // The whole output is compared with the same evaluation done in this process. The literal on
    // the next line also pins the number itself, so a change that moves both sides together still
    // fails.
    EXPECT_EQ(GliLines(GliEvaluate(*ref, {}), LanguageTable()), r.out);
    EXPECT_TRUE(r.out.starts_with("GLI_PRED_FEV1\t2.2883589059675673\n")) << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("GLI_Z_"));

    // The options come in a different order from the first run, with --gli in the middle, to show
    // that their order does not matter.
    const ShellRun z = Ctl("predicted --height 150 --fvc 2.6 --gli --age 44.2 --fev1 1.5 --sex 0");
    ASSERT_EQ(0, z.status) << z.err;
    EXPECT_NE(std::string::npos, z.out.find("\nGLI_Z_FEV1\t-2.2355934001226672\n")) << z.out;
    EXPECT_TRUE(z.out.ends_with("\nINTERPRETATION\tObstruction, mild\n")) << z.out;
}

TEST(CtlPredictedGli, NoValueOrBadArguments) {
    // Status 1 is for arguments that can be read but have no reference value: ages 2.5 and 95.5,
    // sex 2, height 0. Status 2 is for wrong usage: a missing height, an age that is not a number,
    // FEV1 without FVC, or --standard together with --gli.
    const std::pair<const char*, int> cases[] = {
        {"--gli --sex 1 --age 2.5 --height 100", 1},
        {"--gli --sex 1 --age 95.5 --height 170", 1},
        {"--gli --sex 2 --age 40 --height 170", 1},
        {"--gli --sex 1 --age 40 --height 0", 1},
        {"--gli --sex 1 --age 40", 2},
        {"--gli --sex 1 --age forty --height 170", 2},
        {"--gli --sex 1 --age 40 --height 170 --fev1 3", 2},
        {"--gli --sex 1 --age 40 --height 170 --standard 1", 2},
    };
    for (auto [args, status] : cases) {
        const ShellRun r = Ctl(std::string("predicted ") + args);
        EXPECT_EQ(status, r.status) << args;
        // Standard output must stay empty on failure, so a script reading it gets no partial
        // result; the reason goes to the error stream.
        EXPECT_EQ("", r.out) << args;
        EXPECT_NE("", r.err) << args;
    }
}

TEST(CtlCaseGli, AddsTheGliLinesOnlyWhenTheyApply) {
    TempFolder dir;
    CaseRecord rec = Record(1, "2011-03-01 10:00", "SN1");
    WriteCase(dir.path(), rec);
    const ShellRun r = Ctl("case " + Quoted((dir / "1.dt").string()));
    ASSERT_EQ(0, r.status) << r.err;
    const auto gli = GliForCase(rec.header, rec.results, {});
    ASSERT_TRUE(gli);
    // Builds the predicted lines as one block. Finding it followed directly by GLI_LLN_FEV1 checks
    // the order of the lines and that nothing stands between them, not just that each is present.
    std::string expected;
    for (int m = 0; m < kGliMeasureCount; ++m)
        expected += "GLI_PRED_" + std::string(kGliMeasureNames[m]) + "\t" +
                    FormatG17(gli->reference.predicted[m]) + "\n";
    EXPECT_NE(std::string::npos, r.out.find("\n" + expected + "GLI_LLN_FEV1\t")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("\nGLI_Z_FEV1FVC\t" + FormatG17(*gli->z[kGliFev1Fvc])));
    EXPECT_NE(std::string::npos, r.out.find("\nINTERPRETATION\tObstruction, mild\nQUALITY_BEV\t"))
        << r.out;

    // At 96 the patient is too old for a GLI value. The command must still succeed and leave the
    // lines out. The new file name keeps 1.dt from being touched.
    rec.header.age = 96;
    SetFieldText(rec.header.fileName, "2.dt");
    WriteCase(dir.path(), rec);
    const ShellRun old = Ctl("case " + Quoted((dir / "2.dt").string()));
    ASSERT_EQ(0, old.status) << old.err;
    EXPECT_EQ(std::string::npos, old.out.find("GLI_")) << old.out;
    // This line has no GLI_ prefix, so the search above would not find it.
    EXPECT_EQ(std::string::npos, old.out.find("INTERPRETATION")) << old.out;
}

// Prints what Python's csv module reads: "bom" when the file starts with one, then per row its
// field count and the fields separated by tabs.
constexpr const char* kReadBack = R"(import csv, sys
raw = open(sys.argv[1], 'rb').read()
print('bom' if raw.startswith(b'\xef\xbb\xbf') else 'no bom')
with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:
    for row in csv.reader(f, strict=True):
        print(len(row), '\t'.join(row), sep='\t')
)";

TEST(CtlExport, AChineseFolderNameAndACommaReadBackIntoTheRightColumns) {
    TempFolder tmp;
    const fs::path folder = tmp / "病例 张三, 2011";
    fs::create_directory(folder);
    WriteCase(folder, Record(1, "2011-03-01 10:00", "KX30,0001"));
    // Double quotes inside a field must be doubled in CSV, and the comma in the first case's
    // serial needs a quoted field. Both must read back unchanged.
    CaseRecord second = Record(2, "2011-03-05 09:30", "序列\"号\"");
    second.header.sex = 0;
    second.header.nation = 9;
    WriteCase(folder, second);
    const fs::path script = tmp.write("readback.py", kReadBack);

    const fs::path csv = tmp / "cases.csv";
    // Shell is not used here because its capture files are gone when it returns, while Python
    // needs the CSV as a file that still exists.
    const int raw = std::system((Quoted(KX30CTL_PATH) + " export --gli " + Quoted(folder.string()) +
                                 " >" + Quoted(csv.string()))
                                    .c_str());
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
    const ShellRun py =
        Shell(Quoted(KX30_PYTHON3) + " " + Quoted(script.string()) + " " + Quoted(csv.string()));
    ASSERT_EQ(0, py.status) << py.err;

    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(py.out);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ("bom", line);
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::stringstream in(line);
        for (std::string f; std::getline(in, f, '\t');)
            fields.push_back(f);
        ASSERT_FALSE(fields.empty());
        // Compares the count from Python's reader with the tab-separated pieces. A tab inside a
        // value would give too many. An empty last field would give too few: a row of a, b and
        // nothing prints 3, a, b and a final tab, which getline splits into just 3, a, b.
        EXPECT_EQ(std::to_string(fields.size() - 1), fields[0]) << line;
        fields.erase(fields.begin());
        rows.push_back(fields);
    }
    ASSERT_EQ(3u, rows.size());
    const auto columns = CaseCsvColumns(true);
    EXPECT_EQ(columns, rows[0]);
    // Looks a value up by column title, so the checks do not depend on column positions. An
    // unknown title or a row of the wrong length gives "<missing>", which fails the comparison
    // instead of reading past the row.
    auto column = [&](const std::vector<std::string>& row, const char* name) {
        const auto at = std::find(columns.begin(), columns.end(), name);
        return at == columns.end() || row.size() != columns.size()
                   ? std::string("<missing>")
                   : row[static_cast<std::size_t>(at - columns.begin())];
    };
    // Newest first, as the case list shows them.
    EXPECT_EQ("2.dt", column(rows[1], "File"));
    EXPECT_EQ("2011-03-05 09:30", column(rows[1], "Date time"));
    EXPECT_EQ("序列\"号\"", column(rows[1], "Device serial"));
    EXPECT_EQ("female", column(rows[1], "Sex"));
    EXPECT_EQ("Not defined", column(rows[1], "Nation"));
    EXPECT_EQ("1.dt", column(rows[2], "File"));
    EXPECT_EQ("KX30,0001", column(rows[2], "Device serial"));
    EXPECT_EQ("male", column(rows[2], "Sex"));
    EXPECT_EQ("4.35", column(rows[2], "FVC (l)"));
    EXPECT_EQ("Obstruction, mild", column(rows[2], "GLI interpretation"));
    const auto gli = GliForCase(Record(1, "", "").header, Record(1, "", "").results, {});
    ASSERT_TRUE(gli);
    // Exact equality of doubles works here only if the CSV writes enough digits for stod to get
    // the same value back.
    EXPECT_EQ(gli->reference.lln[kGliFev1Fvc], std::stod(column(rows[2], "GLI FEV1/FVC LLN")));

    // Without --gli the same rows end with the percents.
    const ShellRun plain = Ctl("export " + Quoted(folder.string()));
    ASSERT_EQ(0, plain.status) << plain.err;
    std::ostringstream expected;
    // The list order is the scan's; the header's date text is the normalised one.
    CaseList list;
    ASSERT_TRUE(ScanCaseFolder(folder, list));
    // Writes the same list in this process, so the command's output can be compared byte for byte,
    // row ends included.
    ASSERT_TRUE(WriteCaseCsv(expected, list));
    EXPECT_EQ(expected.str(), plain.out);
}

TEST(CtlExport, TheUserNamedAndTheFolderNumberFirst) {
    TempFolder tmp;
    const fs::path folder = tmp / "42";
    fs::create_directory(folder);
    // The folder is named 42 so that its number can be recognised in the second column.
    WriteCase(folder, Record(1, "2011-03-01 10:00", "KX30"));
    const ShellRun r = Ctl("export " + Quoted(folder.string()) + " --user " + Quoted("Li, Bob"));
    ASSERT_EQ(0, r.status) << r.err;
    // Skips the title row: the first case starts two bytes after the row's end, past the CR and
    // LF.
    const std::size_t row = r.out.find("\r\n") + 2;
    // The expected text is 18 characters long: 9 for the quoted name, 2 for 42, 4 for 1.dt and 3
    // commas. The name is quoted because it contains a comma; the other two fields are not.
    EXPECT_EQ("\"Li, Bob\",42,1.dt,", r.out.substr(row, 18)) << r.out;
}

TEST(CtlExport, BadArguments) {
    TempFolder tmp;
    const fs::path file = tmp.write("x.dt", "");
    // In order: no folder, a folder that does not exist, a file in place of a folder, --gli given
    // twice, an option export does not take, and --user without its value.
    for (const std::string& args :
         {std::string("export"), "export " + Quoted((tmp / "missing").string()),
          "export " + Quoted(file.string()), "export --gli --gli " + Quoted(tmp.path().string()),
          "export --csv " + Quoted(tmp.path().string()),
          "export " + Quoted(tmp.path().string()) + " --user"}) {
        const ShellRun r = Ctl(args);
        EXPECT_EQ(2, r.status) << args;
        EXPECT_EQ("", r.out) << args;
        EXPECT_NE("", r.err) << args;
    }
}

} // namespace
