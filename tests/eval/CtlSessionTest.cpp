// kx30ctl phase, grade and session run as a clinic runs them: marks kept in the user database of
// the program folder for the case folder's user, and the sets of a day with their grades and
// reported values (exact, %.17g) from case files whose curves are shaped by hand.
#include "HandBuiltCurves.h"
#include "TempFolder.h"
#include "eval/CaseDisplayText.h"
#include "eval/GliGlobal.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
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

class CtlSession : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(cases);
        const auto clean = CleanBlow();
        // Baseline: FVC 4.00 and 3.85 (0.15 l apart), FEV1 3.20 and 3.05 (0.15 l); the early stop
        // has the largest FEV1 (3.30) and its FVC does not count.
        ASSERT_TRUE(WriteQualityCase(cases, 1, "2025-03-02 09:00", 4.00, 3.20, 40, clean));
        ASSERT_TRUE(WriteQualityCase(cases, 2, "2025-03-02 09:05", 3.85, 3.05, 40, clean));
        ASSERT_TRUE(
            WriteQualityCase(cases, 3, "2025-03-02 09:10", 3.50, 3.30, 40, EarlyStopBlow()));
        // After: FVC 4.40 and 4.24 (0.16 l apart).
        ASSERT_TRUE(WriteQualityCase(cases, 4, "2025-03-02 09:40", 4.40, 3.60, 40, clean));
        ASSERT_TRUE(WriteQualityCase(cases, 5, "2025-03-02 09:45", 4.24, 3.58, 40, clean));
        ASSERT_TRUE(WriteQualityCase(cases, 6, "2025-03-01 08:00", 4.00, 3.20, 40, clean));
    }
    CtlRun Ctl(const std::string& args) {
        const std::string cmd = std::string("'") + KX30CTL_PATH + "' --program-folder '" +
                                tmp.path().string() + "' " + args + " >'" + (out / "o").string() +
                                "' 2>'" + (out / "e").string() + "'";
        const int raw = std::system(cmd.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(out / "o"), Slurp(out / "e")};
    }
    std::string File(int n) const {
        return "'" + (cases / (std::to_string(n) + ".dt")).string() + "'";
    }

    TempFolder tmp, out;
    fs::path cases = tmp / "cases" / "7";
};

TEST_F(CtlSession, PhaseMarksTestsAndTheGradesFollow) {
    // Unmarked: one set of five on 2 March (FVC 4.40 and 4.24 the largest: C), nothing written to
    // the program folder.
    CtlRun r = Ctl("grade '" + cases.string() + "'");
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("2025-03-02\tbaseline\tA\tC\t5\t4\t5\n2025-03-01\tbaseline\tE\tE\t1\t1\t1\n", r.out);
    EXPECT_FALSE(fs::exists(tmp / "ORB_KX30.db"));
    r = Ctl("phase " + File(4));
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("PHASE\tbaseline\nNOT_ACCEPTABLE\tnone\nUSUAL_COMMENT\t-\nCOMMENT\t\n", r.out);

    r = Ctl("phase " + File(4) +
            " --post-bronchodilator --usual-comment good-effort "
            "--comment 'After 400 µg salbutamol'");
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("PHASE\tpost-bronchodilator\nNOT_ACCEPTABLE\tnone\nUSUAL_COMMENT\tgood-effort\n"
              "COMMENT\tAfter 400 µg salbutamol\n",
              r.out);
    ASSERT_EQ(0, Ctl("phase " + File(5) + " --post-bronchodilator").status);
    // What is not given is kept.
    r = Ctl("phase " + File(4) + " --not-acceptable leak,cough");
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("PHASE\tpost-bronchodilator\nNOT_ACCEPTABLE\tcough,leak\nUSUAL_COMMENT\tgood-effort\n"
              "COMMENT\tAfter 400 µg salbutamol\n",
              r.out);
    ASSERT_EQ(0, Ctl("phase " + File(4) + " --not-acceptable none").status);

    r = Ctl("grade '" + cases.string() + "'");
    ASSERT_EQ(0, r.status) << r.err;
    // Baseline FEV1 3.30 and 3.20 (A), FVC 0.15 l apart (B); after, FVC 0.16 l apart (C).
    EXPECT_EQ("2025-03-02\tbaseline\tA\tB\t3\t2\t3\n"
              "2025-03-02\tpost-bronchodilator\tB\tC\t2\t2\t2\n"
              "2025-03-01\tbaseline\tE\tE\t1\t1\t1\n",
              r.out);

    // A mark takes the largest baseline FEV1 out: 3.20 and 3.05 are left, 0.15 l apart.
    ASSERT_EQ(0, Ctl("phase " + File(3) + " --not-acceptable submaximal-effort").status);
    r = Ctl("grade '" + cases.string() + "'");
    EXPECT_EQ("2025-03-02\tbaseline\tB\tB\t2\t2\t3\n", r.out.substr(0, r.out.find('\n') + 1));
}

TEST_F(CtlSession, SessionPrintsEachSetsGradesAndReportedValues) {
    ASSERT_EQ(0, Ctl("phase " + File(4) + " --post-bronchodilator").status);
    ASSERT_EQ(0, Ctl("phase " + File(5) + " --post-bronchodilator").status);
    const CtlRun r = Ctl("session '" + cases.string() + "' --date 2025-03-02 --gli");
    ASSERT_EQ(0, r.status) << r.err;

    CaseHeader patient = DefaultCaseHeader();
    patient.age = 40;
    auto gli = [&](double fev1, double fvc) {
        CaseResults res;
        res.fev1 = fev1;
        res.fvc = fvc;
        const auto v = GliForCase(patient, res, {});
        EXPECT_TRUE(v);
        std::string s;
        const char* names[3] = {"FEV1", "FVC", "FEV1_FVC"};
        const double measured[3] = {fev1, fvc, fev1 / fvc};
        for (int m = 0; m < 3; ++m)
            s += std::string(names[m]) + "_PRED\t" + FormatG17(v->reference.predicted[m]) + "\n" +
                 names[m] + "_LLN\t" + FormatG17(v->reference.lln[m]) + "\n" + names[m] + "_Z\t" +
                 FormatG17(*v->z[m]) + "\n" + names[m] + "_PCT\t" +
                 FormatG17(measured[m] * 100 / v->reference.predicted[m]) + "\n";
        return s;
    };
    // FEV1 from 3.dt, FVC from 1.dt, the best test 1.dt (7.20 l against 6.90 l).
    const std::string baseline = "SET\tbaseline\nTESTS\t1.dt,2.dt,3.dt\nBEST_TEST\t1.dt\n"
                                 "FEV1_GRADE\tA\nFVC_GRADE\tB\nFEV1\t" +
                                 FormatG17(3.30) + "\nFVC\t4\nFEV1_FVC\t" + FormatG17(3.30 / 4.00) +
                                 "\nPEF\t0\nFEF25\t0\nFEF75\t0\nFEF2575\t0\n" + gli(3.30, 4.00);
    const std::string after = "SET\tpost-bronchodilator\nTESTS\t4.dt,5.dt\nBEST_TEST\t4.dt\n"
                              "FEV1_GRADE\tB\nFVC_GRADE\tC\nFEV1\t" +
                              FormatG17(3.60) + "\nFVC\t" + FormatG17(4.40) + "\nFEV1_FVC\t" +
                              FormatG17(3.60 / 4.40) +
                              "\nPEF\t0\nFEF25\t0\nFEF75\t0\nFEF2575\t0\n" + gli(3.60, 4.40);
    EXPECT_EQ(baseline + after, r.out);
}

TEST_F(CtlSession, BadInputIsRefusedWithAMessage) {
    struct Row {
        std::string args;
        int status;
        const char* message;
    } rows[] = {
        {"session '" + cases.string() + "'", 2, "--date is missing"},
        {"session '" + cases.string() + "' --date 2025-3-2", 2, "is not YYYY-MM-DD"},
        {"session '" + cases.string() + "' --date 2025-03-04", 1, "no tests of 2025-03-04"},
        {"phase " + File(1) + " --not-acceptable sneeze", 2, "unknown reason"},
        {"phase " + File(1) + " --usual-comment great", 2, "unknown comment"},
        {"phase " + File(1) + " --baseline --post-bronchodilator", 2, "given twice"},
        {"phase " + File(9) + " --baseline", 2, "no such case file"},
        {"phase '" + (tmp / "cases" / "x.dt").string() + "' --baseline", 2,
         "not a user's case folder"},
        {"phase " + File(1) + " --comment '" + std::string(501, 'a') + "'", 2, "at most 500"},
    };
    for (const Row& row : rows) {
        const CtlRun r = Ctl(row.args);
        EXPECT_EQ(row.status, r.status) << row.args;
        EXPECT_NE(std::string::npos, r.err.find(row.message)) << row.args << ": " << r.err;
    }
    EXPECT_FALSE(fs::exists(tmp / "ORB_KX30.db")); // nothing was stored
}

} // namespace
