// kx30ctl report with GLI and with a bronchodilator pair, read back from the PDF: the LLN and
// z-score of each case are those of `kx30ctl case` at the printed precision, and the
// bronchodilator table and verdict hold for changes just under, exactly at and just over 10 % of
// the predicted FEV1 (exactly 10 % is no significant response). `kx30ctl bronchodilator` gives
// the same numbers.
#include "PdfReadBack.h"
#include "TempFolder.h"
#include "cases/CaseRecord.h"
#include "eval/PredictedValues.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string Ctl(const fs::path& folder, const std::string& args, int* status = nullptr) {
    // The classic page is checked here; the standard one (the default with GLI on) apart.
    const std::string run = args.starts_with("report ") ? args + " --layout classic" : args;
    const std::string out = RunCommand("cd '" + folder.string() + "' && '" KX30CTL_PATH "' " +
                                       run + " 2>&1; echo \"status=$?\"");
    const auto at = out.rfind("status=");
    if (status)
        *status = std::atoi(out.c_str() + at + 7);
    return out.substr(0, at);
}

std::map<std::string, std::string> Lines(const std::string& text) {
    std::map<std::string, std::string> values;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (const auto tab = line.find('\t'); tab != std::string::npos)
            values[line.substr(0, tab)] = line.substr(tab + 1);
    return values;
}

std::string Fixed(double v, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    return buf;
}

CaseHeader Patient(int number, const std::string& date, int age, int height) {
    CaseHeader h = DefaultCaseHeader();
    h.number = number;
    h.plausible = 1;
    h.sex = 1;
    h.age = age;
    h.height = height;
    h.weight = 70;
    h.standard = 1;
    h.nation = 2;
    SetFieldText(h.dateTime, date);
    SetFieldText(h.fileName, std::to_string(number) + ".dt");
    return h;
}

void Write(const fs::path& folder, const CaseHeader& h, double fvc, double fev1) {
    ASSERT_TRUE(WriteCaseHeader(folder, h));
    ASSERT_TRUE(AppendCaseResults(folder, std::to_string(h.number) + ".dt",
                                  CaseResults{fvc, fev1, 7, fev1 / fvc * 100, 5, 4, 2, 3, 0, 0}));
}

TEST(CtlGliReport, LlnAndZOfEveryCaseAreThoseOfKx30ctlCase) {
    TempFolder root;
    const fs::path cases = root / "Case" / "12";
    fs::create_directories(cases);
    root.write("System.ini", "[SYSTEM]\nHOSPITAL=City Hospital\n");
    Write(cases, Patient(1, "2011-03-05 08:15", 35, 170), 4.20, 2.60);
    Write(cases, Patient(2, "2011-03-06 09:30", 52, 181), 3.10, 2.90);
    Write(cases, Patient(3, "2011-03-07 10:00", 67, 165), 3.40, 2.70);
    int status = 0;
    const std::string err =
        Ctl(root.path(), "report --folder Case/12 --user Li --gli --pdf out.pdf", &status);
    ASSERT_EQ(status, 0) << err;
    const fs::path pdf = root / "out.pdf";
    // A page a case, the diagnosis under the last.
    ASSERT_EQ(ReadPdfInfo(pdf)["Pages"], "3");
    // List order is newest first: page 1 holds case 3.
    for (int page = 1; page <= 3; ++page) {
        const int number = 4 - page;
        const auto gli = Lines(Ctl(root.path(), "case Case/12/" + std::to_string(number) + ".dt"));
        const std::string text = ReadPdfText(pdf, page);
        const struct {
            const char* row;
            const char* key;
        } rows[3] = {{"FEV1", "FEV1"}, {"FVC", "FVC"}, {"FEV1/FVC", "FEV1FVC"}};
        for (const auto& r : rows) {
            const std::string lln = Fixed(std::stod(gli.at(std::string("GLI_LLN_") + r.key)), 2);
            const std::string z = Fixed(std::stod(gli.at(std::string("GLI_Z_") + r.key)), 2);
            const std::string pred = Fixed(std::stod(gli.at(std::string("GLI_PRED_") + r.key)), 2);
            // Name, measured, predicted, LLN, z in one row of the table.
            const auto at = text.find(std::string(r.row) + " ");
            ASSERT_NE(at, std::string::npos) << text;
            const std::string tail = text.substr(at, 80);
            EXPECT_NE(tail.find(" " + pred + " " + lln + " " + z + " "), std::string::npos)
                << "page " << page << " " << r.row << ": " << tail;
        }
        EXPECT_NE(text.find("Interpretation: " + gli.at("INTERPRETATION")), std::string::npos)
            << text;
        EXPECT_NE(text.find("Test quality:"), std::string::npos);
        EXPECT_NE(text.find("Grades (baseline)"), std::string::npos); // the set's grades
    }
    EXPECT_NE(ReadPdfText(pdf, 3).find("Physician:"), std::string::npos);

    // GLI=1 in System.ini gives the same without the option; --no-gli the classic report.
    root.write("System.ini", "[SYSTEM]\nHOSPITAL=City Hospital\nGLI=1\n");
    ASSERT_EQ(
        (Ctl(root.path(), "report --folder Case/12 --user Li --pdf ini.pdf", &status), status), 0);
    EXPECT_EQ(ReadPdfInfo(root / "ini.pdf")["Pages"], "3");
    ASSERT_EQ(
        (Ctl(root.path(), "report --folder Case/12 --user Li --no-gli --pdf off.pdf", &status),
         status),
        0);
    EXPECT_EQ(ReadPdfInfo(root / "off.pdf")["Pages"], "2");
    EXPECT_EQ(ReadPdfText(root / "off.pdf", 1).find("LLN"), std::string::npos);
}

// With GLI on, the top box's and the band's percents of FEV1, FVC and FEV1/FVC are the GLI
// percents of `kx30ctl case`, and every percent of predicted on the page names its set; PEF and
// FEF2575 keep the case's standard (here Knudson). With GLI off the top box is unlabelled.
TEST(CtlGliReport, EveryPercentIsOfOneReferenceSetAndLabelled) {
    TempFolder root;
    const fs::path cases = root / "Case" / "12";
    fs::create_directories(cases);
    root.write("System.ini", "[SYSTEM]\nGLI=1\n");
    CaseHeader h = Patient(1, "2011-03-05 08:15", 35, 170);
    h.standard = 2;
    Write(cases, h, 4.20, 2.60);
    int status = 0;
    const std::string err =
        Ctl(root.path(), "report --folder Case/12 --user Li --pdf out.pdf", &status);
    ASSERT_EQ(status, 0) << err;
    const std::string text = ReadPdfText(root / "out.pdf", 1);
    const auto gli = Lines(Ctl(root.path(), "case Case/12/1.dt"));
    const double ratio = 2.60 / 4.20;
    const struct {
        const char* cell; // the top box's name
        const char* band; // the band's row
        const char* key;
        double measured;
    } rows[3] = {{"FVC", "FVC", "FVC", 4.20},
                 {"FEV1", "FEV1", "FEV1", 2.60},
                 {"FEV1%", "FEV1/FVC", "FEV1FVC", ratio}};
    for (const auto& r : rows) {
        const double pred = std::stod(gli.at(std::string("GLI_PRED_") + r.key));
        const std::string pct = Fixed(r.measured * 100 / pred, 0) + "% GLI";
        EXPECT_NE(text.find(std::string(r.cell) + "/Pred.: " + pct), std::string::npos)
            << r.cell << " " << pct << "\n"
            << text;
        const auto at = text.find(std::string(r.band) + " " + Fixed(r.measured, 2) + " ");
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_NE(text.substr(at, 80).find(" " + pct), std::string::npos) << text.substr(at, 80);
    }
    const PredictedSet standard = PredictedFor(h);
    EXPECT_NE(text.find("PEF/Pred.: " + Fixed(7 * 100 / standard[kPef], 0) + "% Knudson"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("FEF2575/Pred.: " + Fixed(3 * 100 / standard[kFef2575], 0) + "% Knudson"),
              std::string::npos)
        << text;
    // No percent of predicted without its set: every "N%" is a labelled one or the measured
    // FEV1% ("FEV1%: 62%").
    for (std::size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 1)) {
        // Not a number's percent sign, or the name FEV1%.
        if (at < 4 || !std::isdigit(static_cast<unsigned char>(text[at - 1])) ||
            text.compare(at - 4, 4, "FEV1") == 0)
            continue;
        const std::string after = text.substr(at + 1, 9);
        const std::size_t start = text.rfind(' ', at);
        const bool measuredRatio =
            start != std::string::npos && start >= 6 && text.compare(start - 6, 6, "FEV1%:") == 0;
        EXPECT_TRUE(after.rfind(" GLI", 0) == 0 || after.rfind(" Knudson", 0) == 0 || measuredRatio)
            << text.substr(at > 30 ? at - 30 : 0, 50);
    }

    // In Chinese the labels are the same short names.
    fs::create_directories(root / "Language");
    fs::copy_file(fs::path(KX30_SOURCE_DIR) / "lang" / "Chinese.txt",
                  root / "Language" / "Chinese.txt");
    root.write("System.ini", "[SYSTEM]\nGLI=1\nLANGUAGE=Chinese\n");
    ASSERT_EQ((Ctl(root.path(), "report --folder Case/12 --user Li --pdf zh.pdf", &status), status),
              0);
    const std::string zh = ReadPdfText(root / "zh.pdf", 1);
    const double fvcPred = std::stod(gli.at("GLI_PRED_FVC"));
    EXPECT_NE(zh.find("FVC/预计值：" + Fixed(4.20 * 100 / fvcPred, 0) + "% GLI"), std::string::npos)
        << zh;
    EXPECT_NE(zh.find("PEF/预计值：" + Fixed(7 * 100 / standard[kPef], 0) + "% Knudson"),
              std::string::npos)
        << zh;
    root.write("System.ini", "[SYSTEM]\nGLI=1\n");

    ASSERT_EQ(
        (Ctl(root.path(), "report --folder Case/12 --user Li --no-gli --pdf off.pdf", &status),
         status),
        0);
    const std::string off = ReadPdfText(root / "off.pdf", 1);
    EXPECT_NE(off.find("FVC/Pred.: " + Fixed(4.20 * 100 / standard[kFvc], 0) + "%"),
              std::string::npos)
        << off;
    EXPECT_EQ(off.find("GLI"), std::string::npos) << off;
    EXPECT_EQ(off.find("Knudson"), std::string::npos) << off;
}

// The report's grades respect the marks kept for the folder's user, as the window's do: a test
// marked as after a bronchodilator is graded in that set.
TEST(CtlGliReport, GradesFollowTheKeptMarks) {
    TempFolder root;
    const fs::path cases = root / "Case" / "12";
    fs::create_directories(cases);
    root.write("System.ini", "[SYSTEM]\nGLI=1\n");
    Write(cases, Patient(1, "2011-03-07 08:15", 35, 170), 4.20, 3.60);
    Write(cases, Patient(2, "2011-03-07 09:30", 35, 170), 4.30, 3.70);
    int status = 0;
    const std::string marked = Ctl(root.path(), "phase Case/12/2.dt --post-bronchodilator", &status);
    ASSERT_EQ(status, 0) << marked;
    const std::string err =
        Ctl(root.path(), "report --folder Case/12 --user Li --pdf out.pdf", &status);
    ASSERT_EQ(status, 0) << err;
    // List order is newest first: page 1 holds case 2, the marked one.
    EXPECT_NE(ReadPdfText(root / "out.pdf", 1).find("Grades (after bronchodilator)"),
              std::string::npos);
    EXPECT_NE(ReadPdfText(root / "out.pdf", 2).find("Grades (baseline)"), std::string::npos);
}

// The FEV1 after of a pair whose change is `percent` of the predicted value; for 10 exactly, a
// value next to it whose change gives 10 itself in doubles, or NaN when there is none.
double AfterFor(double before, double predicted, double percent) {
    const double target = before + predicted * percent / 100;
    if (percent != 10.0)
        return target;
    double down = target, up = target;
    for (int i = 0; i < 40; ++i) {
        for (double a : {down, up})
            if ((a - before) * 100 / predicted == 10.0)
                return a;
        down = std::nextafter(down, 0.0);
        up = std::nextafter(up, 10.0);
    }
    return std::nan("");
}

TEST(CtlGliReport, BronchodilatorTableAndVerdictAroundTenPercentOfPredicted) {
    TempFolder root;
    const fs::path cases = root / "Case" / "12";
    fs::create_directories(cases);
    root.write("System.ini", "[SYSTEM]\nHOSPITAL=City Hospital\n");
    struct Pair {
        double percent;
        const char* shown;
        bool significant;
    } pairs[3] = {{9.9, "+9.9", false}, {10.0, "+10.0", false}, {10.1, "+10.1", true}};
    const double before = 2.0;
    for (int k = 0; k < 3; ++k) {
        const std::string day = "2011-03-0" + std::to_string(k + 1);
        // A height whose predicted FEV1 lets exactly 10 % be had in doubles.
        double after = std::nan("");
        CaseHeader first;
        for (int height = 175; std::isnan(after) && height < 200; ++height) {
            first = Patient(2 * k + 1, day + " 09:00", 40, height);
            after = AfterFor(before, PredictedFor(first)[kFev1], pairs[k].percent);
        }
        ASSERT_FALSE(std::isnan(after));
        CaseHeader second = first;
        second.number = 2 * k + 2;
        SetFieldText(second.dateTime, day + " 09:30");
        SetFieldText(second.fileName, std::to_string(second.number) + ".dt");
        Write(cases, first, 3.5, before);
        Write(cases, second, 3.5, after);
    }
    for (int k = 0; k < 3; ++k) {
        const std::string b = std::to_string(2 * k + 1) + ".dt",
                          a = std::to_string(2 * k + 2) + ".dt";
        int status = 0;
        const auto numbers =
            Lines(Ctl(root.path(), "bronchodilator Case/12/" + b + " Case/12/" + a, &status));
        ASSERT_EQ(status, 0);
        const double pct = std::stod(numbers.at("FEV1_CHANGE_PCT_PRED"));
        if (pairs[k].percent == 10.0)
            EXPECT_EQ(pct, 10.0);
        else
            EXPECT_NEAR(pct, pairs[k].percent, 1e-9);
        EXPECT_EQ(numbers.at("FVC_CHANGE_ML"), "0");
        EXPECT_EQ(numbers.at("PREDICTED"), "STANDARD");
        EXPECT_EQ(numbers.at("SIGNIFICANT"), pairs[k].significant ? "1" : "0") << pairs[k].shown;

        const std::string out = "pair" + std::to_string(k) + ".pdf";
        const std::string err = Ctl(root.path(),
                                    "report --folder Case/12 --user Li --bronchodilator " + b +
                                        "," + a + " --pdf " + out,
                                    &status);
        ASSERT_EQ(status, 0) << err;
        ASSERT_EQ(ReadPdfInfo(root / out)["Pages"], "1");
        const std::string text = ReadPdfText(root / out, 1);
        const auto row = text.find("FEV1 " + Fixed(before, 2) + " ");
        ASSERT_NE(row, std::string::npos) << text;
        EXPECT_NE(text.substr(row, 60).find(std::string(" ") + pairs[k].shown), std::string::npos)
            << text.substr(row, 60);
        const bool yes = text.find("Significant bronchodilator response") != std::string::npos;
        const bool no = text.find("No significant bronchodilator response") != std::string::npos;
        EXPECT_EQ(yes, pairs[k].significant) << text;
        EXPECT_EQ(no, !pairs[k].significant) << text;
        EXPECT_NE(text.find("Before bronchodilator 2011-03-0" + std::to_string(k + 1) + " 09:00"),
                  std::string::npos)
            << text;
    }

    // The older test first, of one day, and not with --cases.
    int status = 0;
    Ctl(root.path(), "report --folder Case/12 --user Li --bronchodilator 2.dt,1.dt --pdf x.pdf",
        &status);
    EXPECT_EQ(status, 2);
    Ctl(root.path(), "report --folder Case/12 --user Li --bronchodilator 1.dt,4.dt --pdf x.pdf",
        &status);
    EXPECT_EQ(status, 2);
    Ctl(root.path(),
        "report --folder Case/12 --user Li --cases 1.dt --bronchodilator 1.dt,2.dt --pdf x.pdf",
        &status);
    EXPECT_EQ(status, 2);
    EXPECT_FALSE(fs::exists(root / "x.pdf"));
}

} // namespace
