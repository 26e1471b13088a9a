// The standard report as a clinic gets it from kx30ctl report: a session with a baseline and an
// after-bronchodilator set (marked with kx30ctl phase) read back with pdftotext, every value, LLN
// and z-score against kx30ctl session --gli; and the line of every page of both layouts.
#include "PdfReadBack.h"
#include "SessionFixture.h"
#include "TempFolder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

struct CtlRun {
    int status;
    std::string out, err;
};

std::string Slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Fixed(double v, int digits) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, digits);
    return std::string(buf, r.ptr);
}

class CtlStandardReport : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(WriteStandardSession(cases));
        fs::create_directories(tmp / "Language");
        for (const char* lang : {"English.txt", "Chinese.txt"})
            fs::copy_file(fs::path(KX30_SOURCE_DIR) / "lang" / lang, tmp / "Language" / lang);
        std::ofstream(tmp / "System.ini") << "[SYSTEM]\nHOSPITAL=City Hospital\nLANGUAGE=English\n";
    }
    CtlRun Ctl(const std::string& args) {
        const std::string cmd = "cd '" + tmp.path().string() + "' && '" + KX30CTL_PATH +
                                "' --program-folder '" + tmp.path().string() + "' " + args + " >'" +
                                (out / "o").string() + "' 2>'" + (out / "e").string() + "'";
        const int raw = std::system(cmd.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(out / "o"), Slurp(out / "e")};
    }
    std::string File(int n) const {
        return "'" + (cases / (std::to_string(n) + ".dt")).string() + "'";
    }
    fs::path Report(const std::string& options) {
        const fs::path pdf = out / "report.pdf";
        const CtlRun r = Ctl("report --folder '" + cases.string() + "' --user 'Li Wei' " + options +
                             " --pdf '" + pdf.string() + "'");
        EXPECT_EQ(0, r.status) << r.err;
        return pdf;
    }

    TempFolder tmp, out;
    fs::path cases = tmp / "Case" / "7";
};

// The NAME<TAB>value lines of each set of `kx30ctl session`, in order.
std::vector<std::map<std::string, std::string>> SessionSets(const std::string& text) {
    std::vector<std::map<std::string, std::string>> sets;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const std::size_t tab = line.find('\t');
        const std::string name = line.substr(0, tab), value = line.substr(tab + 1);
        if (name == "SET")
            sets.emplace_back();
        sets.back()[name] = value;
    }
    return sets;
}

double Num(const std::map<std::string, std::string>& set, const std::string& name) {
    return std::strtod(set.at(name).c_str(), nullptr);
}

TEST_F(CtlStandardReport, EveryValueOfBothSetsIsTheSessionCommands) {
    for (int n : {4, 5})
        ASSERT_EQ(0, Ctl("phase " + File(n) + " --post-bronchodilator").status);
    ASSERT_EQ(0,
              Ctl("phase " + File(2) + " --usual-comment good-effort --comment 'Seated'").status);
    const CtlRun session = Ctl("session '" + cases.string() + "' --date 2025-03-02 --gli");
    ASSERT_EQ(0, session.status) << session.err;
    const auto sets = SessionSets(session.out);
    ASSERT_EQ(2u, sets.size());

    // GLI is off in System.ini: the standard layout turns it on for the report.
    const fs::path pdf = Report("--cases 1.dt,4.dt,6.dt --layout standard");
    ASSERT_EQ("2", ReadPdfInfo(pdf)["Pages"]);
    // The pages go oldest session first: 2 March is the second.
    const std::string page = ReadPdfText(pdf, 2);
    std::size_t at = 0;
    const auto expectInOrder = [&](const std::string& text) {
        const std::size_t found = page.find(text, at);
        EXPECT_NE(std::string::npos, found) << "'" << text << "' after " << at << " in\n" << page;
        if (found != std::string::npos)
            at = found + text.size();
    };
    const char* names[3] = {"FEV1 (l)", "FVC (l)", "FEV1/FVC"};
    const char* keys[3] = {"FEV1", "FVC", "FEV1_FVC"};
    for (const auto& set : sets) {
        expectInOrder(set.at("SET") == "baseline" ? "Baseline" : "After bronchodilator");
        for (int m = 0; m < 3; ++m) {
            const std::string k = keys[m];
            expectInOrder(std::string(names[m]) + " " + Fixed(Num(set, k), 2) + " " +
                          Fixed(Num(set, k + "_LLN"), 2) + " " + Fixed(Num(set, k + "_Z"), 2) +
                          " " + Fixed(Num(set, k + "_PCT"), 0) + "%");
        }
        // The flows of the best test, their percent labelled with the case's standard.
        expectInOrder("PEF (l/s) " + Fixed(Num(set, "PEF"), 2) + " ");
        expectInOrder("% ERS FEF25-75 (l/s) " + Fixed(Num(set, "FEF2575"), 2) + " ");
    }
    // The change: ml, % of baseline and % of predicted (GLI), and the verdict.
    const auto& b = sets[0];
    const auto& a = sets[1];
    for (const std::string k : {"FEV1", "FVC"}) {
        const double change = Num(a, k) - Num(b, k);
        expectInOrder(k + " (l) " + Fixed(Num(b, k), 2) + " " + Fixed(Num(a, k), 2) + " " +
                      Fixed(change * 1000, 0) + " " + Fixed(change * 100 / Num(b, k), 0) + "% " +
                      Fixed(change * 100 / Num(b, k + "_PRED"), 0) + "%");
    }
    const bool significant = (Num(a, "FEV1") - Num(b, "FEV1")) * 100 / Num(b, "FEV1_PRED") > 10 ||
                             (Num(a, "FVC") - Num(b, "FVC")) * 100 / Num(b, "FVC_PRED") > 10;
    expectInOrder(significant ? "Significant bronchodilator response" : "No significant");
    for (const auto& set : sets)
        expectInOrder(
            std::string("Quality grade (ATS/ERS 2019), ") +
            (set.at("SET") == "baseline" ? "Baseline" : "After bronchodilator") + ": FEV1 " +
            set.at("FEV1_GRADE") + ", FVC " + set.at("FVC_GRADE") + " (" +
            std::to_string(std::count(set.at("TESTS").begin(), set.at("TESTS").end(), ',') + 1) +
            " tests, best test " + set.at("BEST_TEST") + ")");
    expectInOrder("2.dt: Good effort and cooperation; Seated");
    // FEV1/FVC below its LLN, FVC not: obstruction, graded by the FEV1 z-score.
    expectInOrder("Interpretation (ERS/ATS 2022), Baseline: Obstruction");
    expectInOrder("Reference: GLI Global 2022");
}

// The words of the page's lowest line, left to right.
std::string LowestLine(const fs::path& pdf, int page) {
    std::vector<PdfWord> words = ReadPdfWords(pdf, page);
    double lowest = 0;
    for (const PdfWord& w : words)
        lowest = std::max(lowest, w.yMin);
    std::erase_if(words, [lowest](const PdfWord& w) { return w.yMax < lowest; });
    std::sort(words.begin(), words.end(),
              [](const PdfWord& a, const PdfWord& b) { return a.xMin < b.xMin; });
    std::string line;
    for (const PdfWord& w : words)
        line += (line.empty() ? "" : " ") + w.text;
    return line;
}

TEST_F(CtlStandardReport, EveryPageOfBothLayoutsNamesThePatientAndItsPlace) {
    struct Layout {
        const char* options;
        int pages;
    };
    // Classic without GLI: two slots a page and the diagnosis (3 cases: 2 pages); with GLI a
    // page a case; standard: a page a session, and the trend's after them.
    for (const Layout& l : {Layout{"--layout classic --no-gli", 2},
                            Layout{"--layout classic --gli", 3}, Layout{"--layout standard", 2},
                            Layout{"--gli", 2}, Layout{"--layout standard --trend", 3}}) {
        SCOPED_TRACE(l.options);
        const fs::path pdf = Report(std::string("--cases 1.dt,4.dt,6.dt ") + l.options);
        ASSERT_EQ(std::to_string(l.pages), ReadPdfInfo(pdf)["Pages"]);
        for (int p = 1; p <= l.pages; ++p)
            EXPECT_EQ("User Name: Li Wei ID: 00000007 Page " + std::to_string(p) + " of " +
                          std::to_string(l.pages),
                      LowestLine(pdf, p))
                << "page " << p;
    }
}

// A user name of the 19 characters the user table takes, with a long MRN and a birth date: the
// page prints both whole (the MRN would not fit its cell) and the age to one decimal from the
// birth date, and its footnote says so.
TEST_F(CtlStandardReport, ALongNameAndTheMrnArePrintedWholeWithTheDecimalAge) {
    const std::string name = "Maximiliana O'Neill";
    std::ofstream(out / "pw") << "pw1234\n";
    ASSERT_EQ(0, Ctl("users add \"" + name + "\" --case-path '" + (tmp / "Case").string() +
                     "' --password-stdin <'" + (out / "pw").string() + "'")
                     .status);
    // The new user is the database's first: its tests go into Case/1.
    const fs::path folder = tmp / "Case" / "1";
    ASSERT_TRUE(WriteStandardSession(folder));
    ASSERT_EQ(0, Ctl("users set \"" + name +
                     "\" --mrn H-2024-000123456789-ABCDEFG --birth-date 1979-08-15")
                     .status);
    const fs::path pdf = out / "long.pdf";
    const CtlRun r = Ctl("report --folder '" + folder.string() + "' --user \"" + name +
                         "\" --layout standard --pdf '" + pdf.string() + "'");
    ASSERT_EQ(0, r.status) << r.err;
    std::string text = ReadPdfText(pdf, 1);
    std::replace(text.begin(), text.end(), '\n', ' ');
    EXPECT_NE(std::string::npos, text.find(name)) << text;
    EXPECT_NE(std::string::npos, text.find("H-2024-000123456789-ABCDEFG")) << text;
    // 1979-08-15 to 2025-03-02: 16,636 days, 45.55 years.
    EXPECT_NE(std::string::npos, text.find("Age: 45.5")) << text;
    EXPECT_NE(std::string::npos, text.find("age from the birth date")) << text;
}

TEST_F(CtlStandardReport, LayoutChoicesThatCannotBeAreRefused) {
    for (const char* options : {"--layout standard --no-gli", "--layout modern"}) {
        const CtlRun r = Ctl("report --folder '" + cases.string() + "' --user X " + options +
                             " --pdf '" + (out / "x.pdf").string() + "'");
        EXPECT_EQ(2, r.status) << options;
        EXPECT_NE(std::string::npos, r.err.find("--layout")) << r.err;
        EXPECT_FALSE(fs::exists(out / "x.pdf"));
    }
}

} // namespace
