// The CSV export: columns, RFC 4180 quoting, UTF-8 with a byte-order mark, locale-free numbers,
// the GLI columns, and the file written in one piece.
#include "export/CaseCsvExport.h"

#include "TempFolder.h"
#include "base/IniFile.h"
#include "base/LanguageTable.h"
#include "eval/GliGlobal.h"
#include "eval/QualityText.h"
#include "eval/SessionGrade.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

CaseEntry Entry(const char* fileName, const char* dateTime, const char* serial) {
    CaseEntry e;
    e.header = DefaultCaseHeader();
    e.header.number = std::atoi(fileName);
    e.header.sex = 1;
    e.header.nation = 2;
    e.header.standard = 1;
    e.header.age = 40;
    e.header.height = 175;
    e.header.weight = 70;
    e.header.drug = 1;
    SetFieldText(e.header.dateTime, dateTime);
    SetFieldText(e.header.deviceSerial, serial);
    SetFieldText(e.header.fileName, fileName);
    e.fileName = fileName;
    e.results.fvc = 4.0;
    e.results.fev1 = 3.1;
    e.results.pef = 8.25;
    e.results.fev1Pct = 77.5;
    e.results.fef25 = 7.1;
    e.results.fef75 = 2.05;
    e.results.fef2575 = 3.5;
    return e;
}

std::string Csv(const CaseList& list, const CaseCsvOptions& options = {}) {
    std::ostringstream out;
    EXPECT_TRUE(WriteCaseCsv(out, list, options));
    return out.str();
}

std::vector<std::string> Lines(const std::string& csv) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < csv.size();) {
        const std::size_t end = csv.find("\r\n", at);
        EXPECT_NE(std::string::npos, end) << "every line ends in CR LF";
        if (end == std::string::npos)
            break;
        lines.push_back(csv.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// A decimal comma everywhere C++ streams look: the export must not pick it up.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

// Splits one row without quoted fields.
std::vector<std::string> Fields(const std::string& row) {
    std::vector<std::string> out;
    std::stringstream in(row);
    for (std::string f; std::getline(in, f, ',');)
        out.push_back(f);
    if (!row.empty() && row.back() == ',')
        out.push_back("");
    return out;
}

TEST(CaseCsv, HeaderRowsInListOrderAndQuoting) {
    CaseList list{Entry("7.dt", "2011-03-01 10:00", "KX,30\"A"),
                  Entry("12.dt", "2011-03-05 09:30", "line\nbreak")};
    list[1].header.sex = 2; // no text, no predicted set: written as stored, percents empty
    list[1].header.nation = 12;
    list[1].header.standard = 4; // the device set, and no equation for sex 2
    list[1].header.drug = 0;
    list[1].header.smoke = 3;

    const std::locale old =
        std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    const std::string csv = Csv(list, {.userName = "Li, Bob", .userId = 3});
    std::locale::global(old);

    ASSERT_TRUE(csv.starts_with("\xEF\xBB\xBF"));
    const auto lines = Lines(csv.substr(3));
    ASSERT_EQ(3u, lines.size());
    // No FEF50: the device never measures it.
    EXPECT_EQ("User,User ID,File,Number,Date time,Sex,Nation,Standard,Age (years),Height (cm),"
              "Weight (kg),Drug,Smoke,Device serial,Plausible,FVC (l),FEV1 (l),PEF (l/s),"
              "FEV1% (%),FEF25 (l/s),FEF75 (l/s),FEF2575 (l/s),FVC (% pred),FEV1 (% pred),"
              "FEV1% (% pred),PEF (% pred),FEF2575 (% pred),Acceptability",
              lines[0]);
    const std::string patient = "\"Li, Bob\",3,7.dt,7,2011-03-01 10:00,male,Chinese,ERS,40,175,70,"
                                "Yes,No,\"KX,30\"\"A\",Yes,4,3.1,8.25,77.5,7.1,2.05,3.5,";
    ASSERT_TRUE(lines[1].starts_with(patient)) << lines[1];
    // ERS, male, 40 years, 175 cm: FVC 4.7, FEV1 3.875, FEV1% 80.01, PEF 9.175, FEF2575 4.375;
    // the percents unrounded (the result view shows 85, 80, 97, 90, 80).
    // The last column: the acceptability (no file here, so the curve cannot be graded).
    const auto percents = Fields(lines[1].substr(patient.size()));
    ASSERT_EQ(6u, percents.size()) << lines[1];
    EXPECT_EQ("Cannot be graded: fewer than 3 samples", percents[5]);
    const double expected[5] = {400 / 4.7, 310 / 3.875, 7750 / 80.01, 825 / 9.175, 350 / 4.375};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(expected[i], std::stod(percents[i]), 1e-9) << percents[i];
    EXPECT_EQ("85.1063829787234", percents[0].substr(0, 16));
    // The quoted line break is part of the field, so the row spans two physical lines.
    EXPECT_EQ("\"Li, Bob\",3,12.dt,12,2011-03-05 09:30,2,12,Device,40,175,70,No,3,\"line\nbreak\","
              "Yes,4,3.1,8.25,77.5,7.1,2.05,3.5,,,,,,Cannot be graded: fewer than 3 samples",
              lines[2]);
    // Without a user the two columns stay, empty.
    EXPECT_TRUE(Lines(Csv(list).substr(3))[1].starts_with(",,7.dt,7,"));
}

TEST(CaseCsv, FullPrecisionReadsBackExactly) {
    CaseList list{Entry("1.dt", "2011-03-01 10:00", "S1")};
    list[0].results.fvc = 4.123456789012345;
    list[0].results.pef = 1.0 / 3;
    const auto row = Fields(Lines(Csv(list).substr(3))[1]);
    EXPECT_EQ(list[0].results.fvc, std::stod(row[15]));
    EXPECT_EQ(list[0].results.pef, std::stod(row[17]));
}

TEST(CaseCsv, TextsAreValidUtf8InTheChosenLanguage) {
    CaseList list{Entry("1.dt", "2011-03-01 10:00", "\xB2\xE2\xCA\xD4\xFF")}; // GBK "测试", junk
    LanguageTable zh(fs::path(KX30_SOURCE_DIR) / "lang");
    zh.SetLanguage("Chinese");
    const std::string csv = Csv(list, {.gli = true, .texts = &zh});
    EXPECT_TRUE(IsValidUtf8(csv));
    const auto lines = Lines(csv.substr(3));
    ASSERT_EQ(2u, lines.size());
    EXPECT_TRUE(lines[1].starts_with(",,1.dt,1,2011-03-01 10:00,男,中国人,ERS,")) << lines[1];
    EXPECT_NE(std::string::npos, lines[1].find(",是,否,测试")) << lines[1];
    // FEV1/FVC 0.775 and FVC 4.0 against a 40-year-old man of 175 cm: normal.
    EXPECT_TRUE(lines[1].ends_with(",肺通气功能正常,无法评级：采样点少于 3 个")) << lines[1];
}

TEST(CaseCsv, GliColumnsReadBackExactlyAndStayEmptyWithoutAValue) {
    CaseList list{Entry("1.dt", "2011-03-01 10:00", "S1"), Entry("2.dt", "2011-03-01 10:00", "S2"),
                  Entry("3.dt", "2011-03-01 10:00", "S3")};
    list[1].header.age = 2;  // below the equations' range
    list[2].results.fvc = 0; // no FVC: no FVC or ratio z, no interpretation
    const auto lines = Lines(Csv(list, {.gli = true}).substr(3));
    ASSERT_EQ(4u, lines.size());
    const auto names = Fields(lines[0]);
    ASSERT_EQ(CaseCsvColumns(true), names);
    const std::size_t first = CaseCsvColumns(false).size();
    // The GLI columns keep their place; the acceptability comes after them.
    ASSERT_EQ(first + 10, names.size());
    EXPECT_EQ("GLI FEV1 pred (l)", names[first - 1]);
    EXPECT_EQ("GLI interpretation", names[first + 8]);
    EXPECT_EQ("Acceptability", names.back());

    const auto full = Fields(lines[1]);
    ASSERT_EQ(names.size(), full.size());
    const auto gli = GliForCase(list[0].header, list[0].results, {});
    ASSERT_TRUE(gli && gli->interpretation);
    for (int m = 0; m < kGliMeasureCount; ++m) {
        EXPECT_EQ(gli->reference.predicted[m], std::stod(full[first - 1 + m]));
        EXPECT_EQ(gli->reference.lln[m], std::stod(full[first + 2 + m]));
        EXPECT_EQ(*gli->z[m], std::stod(full[first + 5 + m]));
    }
    EXPECT_EQ("Normal spirometry", full[first + 8]);

    const auto none = Fields(lines[2]);
    ASSERT_EQ(names.size(), none.size());
    for (std::size_t i = first - 1; i + 1 < names.size(); ++i)
        EXPECT_EQ("", none[i]) << names[i];

    const auto noFvc = Fields(lines[3]);
    ASSERT_EQ(names.size(), noFvc.size());
    EXPECT_NE("", noFvc[first + 5]); // FEV1 z
    EXPECT_EQ("", noFvc[first + 6]); // FVC z
    EXPECT_EQ("", noFvc[first + 7]); // ratio z
    EXPECT_EQ("", noFvc[first + 8]); // interpretation
}

// With GLI on, the percent columns of FVC, FEV1 and FEV1% hold the GLI percents (empty where its
// equations do not apply) and their names say so; PEF and FEF2575 stay the standard's.
TEST(CaseCsv, WithGliThePercentsOfFvcFev1AndTheRatioAreGli) {
    CaseList list{Entry("1.dt", "2011-03-01 10:00", "S1"), Entry("2.dt", "2011-03-01 10:00", "S2")};
    list[1].header.age = 2; // below the equations' range
    const auto lines = Lines(Csv(list, {.gli = true}).substr(3));
    ASSERT_EQ(3u, lines.size());
    const auto names = Fields(lines[0]);
    const auto offNames = CaseCsvColumns(false);
    const std::size_t fvc =
        std::find(offNames.begin(), offNames.end(), "FVC (% pred)") - offNames.begin();
    const std::vector<std::string> expected{"FVC (% pred GLI)", "FEV1 (% pred GLI)",
                                            "FEV1% (% pred GLI)", "PEF (% pred Standard)",
                                            "FEF2575 (% pred Standard)"};
    EXPECT_EQ(expected,
              std::vector<std::string>(names.begin() + long(fvc), names.begin() + long(fvc) + 5));
    const auto row = Fields(lines[1]);
    const auto gli = GliForCase(list[0].header, list[0].results, {});
    ASSERT_TRUE(gli);
    const auto measured = GliMeasuredValues(list[0].results);
    const GliMeasure order[3] = {kGliFvc, kGliFev1, kGliFev1Fvc};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(measured[order[i]] * 100 / gli->reference.predicted[order[i]],
                  std::stod(row[fvc + std::size_t(i)]))
            << names[fvc + std::size_t(i)];
    const auto off = Fields(Lines(Csv(list).substr(3))[1]);
    EXPECT_NE(off[fvc], row[fvc]); // the standard's FVC percent is another number
    EXPECT_EQ(off[fvc + 3], row[fvc + 3]);
    EXPECT_EQ(off[fvc + 4], row[fvc + 4]);
    const auto young = Fields(lines[2]);
    for (std::size_t i = fvc; i < fvc + 3; ++i)
        EXPECT_EQ("", young[i]) << names[i];
    EXPECT_NE("", young[fvc + 3]);
}

// The Standard column names the equation set the percents come from: the device's own set by the
// Standard list's text, and ERS for every stored value that the predicted values read as ERS.
TEST(CaseCsv, StandardNamesTheSetOfThePercents) {
    LanguageTable zh(fs::path(KX30_SOURCE_DIR) / "lang");
    zh.SetLanguage("Chinese");
    const LanguageTable en;
    const std::pair<int, const char*> cases[] = {{1, "ERS"},    {2, "Knudson"}, {3, "USA"},
                                                 {4, "Device"}, {0, "ERS"},     {-3, "ERS"},
                                                 {99, "ERS"}};
    for (const auto& [standard, name] : cases) {
        EXPECT_EQ(name, CsvStandardText(standard, en)) << standard;
        CaseList list{Entry("1.dt", "2011-03-01 10:00", "S1")};
        list[0].header.standard = standard;
        EXPECT_EQ(name, Fields(Lines(Csv(list).substr(3))[1])[7]) << standard;
        // An unknown value computes exactly the ERS set's percents.
        if (standard != 4 && std::string(name) == "ERS") {
            CaseList ers{list[0]};
            ers[0].header.standard = 1;
            EXPECT_EQ(Lines(Csv(ers).substr(3))[1], Lines(Csv(list).substr(3))[1]) << standard;
        }
    }
    EXPECT_EQ("设备", CsvStandardText(4, zh));
}

// The acceptability as the case list's tooltip gives it, graded from the case's own curve in
// the folder, on one line.
TEST(CaseCsv, AcceptabilityIsTheTooltipOnOneLine) {
    TempFolder dir;
    CaseEntry e = Entry("5.dt", "2011-03-01 10:00", "S1");
    ASSERT_TRUE(WriteCaseHeader(dir.path(), e.header));
    e.results.sampleCount = 40;
    ASSERT_TRUE(AppendCaseResults(dir.path(), e.fileName, e.results));
    // A blow that stops at once: no plateau.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(AppendCurveSample(dir.path(), e.fileName, CurveSample{2000 * (i + 1), i}));
    const LanguageTable en;
    const std::string tooltip = QualityTooltip(AssessCaseEntry(dir.path(), e), en);
    ASSERT_NE(std::string::npos, tooltip.find('\n')) << tooltip;
    const std::string row = Lines(Csv({e}, {.caseFolder = dir.path()}).substr(3))[1];
    std::string oneLine = tooltip;
    const std::size_t first = oneLine.find('\n');
    oneLine.replace(first, 1, " ");
    for (std::size_t at = oneLine.find('\n'); at != std::string::npos; at = oneLine.find('\n'))
        oneLine.replace(at, 1, "; ");
    EXPECT_TRUE(oneLine.starts_with("Not acceptable: ")) << oneLine;
    // Quoted: the reason holds a comma.
    EXPECT_TRUE(row.ends_with(",\"" + oneLine + "\"")) << row;
    EXPECT_EQ("Acceptable test", CsvAcceptabilityText("Acceptable test"));
    EXPECT_EQ("Not acceptable: a; b", CsvAcceptabilityText("Not acceptable:\na\nb"));
}

std::vector<std::string> FolderNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    return names;
}

TEST(CaseCsv, ExportReplacesAFileOnlyWhenComplete) {
    TempFolder dir;
    const CaseList list{Entry("1.dt", "2011-03-01 10:00", "S1")};
    const fs::path file = dir.write("cases.csv", "old contents");
    ASSERT_TRUE(ExportCaseCsv(file, list, {.gli = true}));
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(Csv(list, {.gli = true}), bytes.str());
    EXPECT_EQ(std::vector<std::string>{"cases.csv"}, FolderNames(dir.path()));

    // A missing folder, and a target that is a folder: nothing written, nothing left behind.
    EXPECT_FALSE(ExportCaseCsv(dir / "missing" / "cases.csv", list));
    EXPECT_FALSE(fs::exists(dir / "missing"));
    fs::create_directory(dir / "sub");
    EXPECT_FALSE(ExportCaseCsv(dir / "sub", list));
    EXPECT_TRUE(fs::is_directory(dir / "sub"));
    EXPECT_EQ(2u, FolderNames(dir.path()).size());
}

} // namespace

// Text a spreadsheet would take for a formula (a case file's name, a device serial, a user's
// name) reads back with a leading apostrophe in Python's csv module; negative numbers stay
// numbers.
TEST(CaseCsv, FormulaLikeTextIsWrittenAsTextAndNumbersStayNumbers) {
    CaseList list{Entry("=1+1.dt", "2011-03-01 10:00", "@SUM(A1)"),
                  Entry("2.dt", "2011-03-05 09:30", "\tTAB")};
    list[0].header.age = -3;
    list[0].results.fev1 = -0.5;
    TempFolder dir;
    const fs::path file = dir / "cases.csv";
    ASSERT_TRUE(ExportCaseCsv(file, list, {.userName = "-Li", .userId = 3}));
    const std::string script =
        "import csv, sys\n"
        "rows = list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline='')))\n"
        "head, a, b = rows[0], rows[1], rows[2]\n"
        "col = lambda r, name: r[head.index(name)]\n"
        "assert col(a, 'File') == \"'=1+1.dt\", col(a, 'File')\n"
        "assert col(a, 'Device serial') == \"'@SUM(A1)\", col(a, 'Device serial')\n"
        "assert col(b, 'Device serial') == \"'\\tTAB\", col(b, 'Device serial')\n"
        "assert col(a, 'User') == \"'-Li\", col(a, 'User')\n"
        "assert col(a, 'Age (years)') == '-3' and float(col(a, 'Age (years)')) == -3\n"
        "assert [f for f in a if f.startswith(\"'-\")] == [\"'-Li\"], a\n"
        "assert any(f == '-0.5' for f in a), a\n";
    const fs::path py = dir.write("check.py", script);
    const std::string cmd = "python3 '" + py.string() + "' '" + file.string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << ReadWholeFile(file).value_or("");
}
