// The report's patient block prints the user name (up to the 50 characters the user table holds)
// and the MRN whole, wrapping where they must, in English and Chinese, read back from the PDF;
// a decimal age, when the report has one, with one decimal. Short names keep their cell.
#include "PdfReadBack.h"
#include "ScriptedPrompter.h"
#include "TempFolder.h"
#include "base/LanguageTable.h"
#include "reports/ReportPdfExport.h"

#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>

namespace {

constexpr int kTextIdLabel = 104;   // CASE: "ID:"
constexpr int kTextTimeLabel = 111; // CASE: "Time:"

CaseEntry MakeCase(int number, const char* date) {
    CaseEntry e;
    e.header = DefaultCaseHeader();
    e.header.number = number;
    e.header.plausible = 1;
    e.header.sex = 0;
    e.header.age = 45;
    e.header.height = 165;
    e.header.weight = 60;
    e.header.standard = 1;
    SetFieldText(e.header.dateTime, date);
    e.fileName = std::to_string(number) + ".dt";
    e.results = {3.2, 2.7, 6.5, 84, 5.9, 3.9, 1.9, 3.1, 0, 0};
    return e;
}

// The text without any white space: a wrapped line reads back with a line break in it.
std::string Squeezed(std::string text) {
    text.erase(std::remove_if(text.begin(), text.end(),
                              [](unsigned char c) { return std::isspace(c) != 0; }),
               text.end());
    return text;
}

bool Overlap(const PdfWord& a, const PdfWord& b) {
    return a.xMin < b.xMax && b.xMin < a.xMax && a.yMin < b.yMax && b.yMin < a.yMax;
}

struct BlockCase {
    const char* name;
    std::string user;
    std::string mrn;
    bool chinese;
};

void PrintTo(const BlockCase& c, std::ostream* os) {
    *os << c.name;
}

class ReportPatientBlock : public testing::TestWithParam<BlockCase> {};

TEST_P(ReportPatientBlock, PrintsTheNameAndMrnWhole) {
    const BlockCase& bc = GetParam();
    TempFolder folder;
    SystemSettings settings;
    LanguageTable texts(std::filesystem::path(KX30_SOURCE_DIR) / "lang");
    if (bc.chinese)
        texts.SetLanguage("Chinese");
    const CaseList cases{MakeCase(1, "2011-03-07 10:00")};
    const ReportSelection selection{ReportMode::CasesOnly, {0}};
    DiagnosisNote note;
    ScriptedPrompter prompter;
    const ReportData data{.settings = settings,
                          .texts = texts,
                          .userName = bc.user,
                          .userId = 7,
                          .caseFolder = folder.path(),
                          .cases = cases,
                          .selection = selection,
                          .diagnosis = note,
                          .identity = {.mrn = bc.mrn}};
    const auto file = folder / "report.pdf";
    ASSERT_EQ(ExportReportPdf(file, data, prompter), PdfExportResult::Written);
    const std::string text = Squeezed(ReadPdfText(file, 1));
    EXPECT_NE(text.find(Squeezed(bc.user)), std::string::npos) << bc.user << "\n" << text;
    if (!bc.mrn.empty())
        EXPECT_NE(text.find(Squeezed(texts.text("CASE", kTextPatientMrn) + bc.mrn)),
                  std::string::npos)
            << text;
    else
        EXPECT_EQ(text.find(Squeezed(texts.text("CASE", kTextPatientMrn))), std::string::npos)
            << text;
    // The other cells are all there, and no word is drawn over another.
    EXPECT_NE(text.find(Squeezed(texts.text("CASE", kTextIdLabel) + "00000007")),
              std::string::npos);
    EXPECT_NE(text.find(Squeezed(texts.text("CASE", kTextTimeLabel) + "2011-03-0710:00")),
              std::string::npos)
        << text;
    const std::vector<PdfWord> words = ReadPdfWords(file, 1);
    for (std::size_t i = 0; i < words.size(); ++i)
        for (std::size_t j = i + 1; j < words.size(); ++j)
            EXPECT_FALSE(Overlap(words[i], words[j])) << words[i].text << " / " << words[j].text;
}

INSTANTIATE_TEST_SUITE_P(
    Names, ReportPatientBlock,
    testing::Values(BlockCase{"QuotesAndApostrophe", "Bob \"Bobby\" O'Neill", "", false},
                    BlockCase{"FiftyCharacters",
                              "Alexandra Konstantinopoulou-Wickramasinghe Jr. III", "", false},
                    BlockCase{"FiftyCharactersChinese",
                              "Alexandra Konstantinopoulou-Wickramasinghe Jr. III", "", true},
                    BlockCase{"FiftyChineseCharacters",
                              "欧阳娜娜丽莎贝拉·司马相如诸葛孔明慕容复东方不败上官婉儿令狐冲任盈盈"
                              "岳灵珊林平之田伯光仪琳小师妹曲非",
                              "", true},
                    BlockCase{"LongMrn", "Li", "MRN-2027-0000012345678901234567890123456789",
                              false},
                    BlockCase{"LongMrnChinese", "Bob \"Bobby\" O'Neill",
                              "MRN-2027-0000012345678901234567890123456789", true}),
    [](const testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.name); });

// Two slots a page without GLI, each patient band two rows taller: the charts give up the room,
// so every band stays on the page and no band of a slot runs into the next.
TEST(ReportPatientBlockPlan, TallerPatientBandsKeepThePage) {
    const ReportSelection selection{ReportMode::CasesOnly, {0, 1}};
    for (const ReportLayout& layout : {PdfReportLayout(), PrinterReportLayout()}) {
        const Rect page =
            layout.backEnd == ReportBackEnd::Pdf ? kPdfReportPage : Rect{0, 0, 11906, 16838};
        const auto plain = PlanReportPage(page, layout, selection, 1);
        const auto tall =
            PlanReportPage(page, layout, selection, 1, false, [](int, int) { return 2; });
        ASSERT_EQ(plain.size(), tall.size());
        const int row = (page.height() / 20 - 2 * layout.patientRowInset) / 2;
        for (std::size_t i = 0; i < tall.size(); ++i) {
            EXPECT_LE(tall[i].rect.bottom, page.bottom);
            if (tall[i].kind == ReportBandKind::Patient) {
                EXPECT_EQ(tall[i].rect.height(), plain[i].rect.height() + 2 * row);
            }
            // The slot ends where it always did.
            if (tall[i].kind == ReportBandKind::Charts) {
                EXPECT_EQ(tall[i].rect.bottom, plain[i].rect.bottom);
            }
            if (i > 0 && tall[i].slot == tall[i - 1].slot && tall[i].slot >= 0) {
                EXPECT_GE(tall[i].rect.top, tall[i - 1].rect.bottom);
            }
        }
    }
}

// With a birth date the age is printed with one decimal; without one, the header's whole years.
TEST(ReportPatientBlockAge, DecimalAgeWithOneDecimalElseWholeYears) {
    TempFolder folder;
    SystemSettings settings;
    const LanguageTable texts;
    const CaseList cases{MakeCase(1, "2011-03-07 10:00")};
    const ReportSelection selection{ReportMode::CasesOnly, {0}};
    DiagnosisNote note;
    ScriptedPrompter prompter;
    ReportData data{.settings = settings,
                    .texts = texts,
                    .userName = "Li",
                    .userId = 7,
                    .caseFolder = folder.path(),
                    .cases = cases,
                    .selection = selection,
                    .diagnosis = note};
    const auto whole = folder / "whole.pdf";
    ASSERT_EQ(ExportReportPdf(whole, data, prompter), PdfExportResult::Written);
    EXPECT_NE(Squeezed(ReadPdfText(whole, 1)).find("Age:45Nation"), std::string::npos);
    // 1965-11-20 to 2011-03-07: 16,543 days, 45.29 years.
    data.identity.birthDate = PatientBirthDate{1965, 11, 20};
    const auto decimal = folder / "decimal.pdf";
    ASSERT_EQ(ExportReportPdf(decimal, data, prompter), PdfExportResult::Written);
    const std::string text = Squeezed(ReadPdfText(decimal, 1));
    EXPECT_NE(text.find("Age:45.3Nation"), std::string::npos) << text;
}

} // namespace
