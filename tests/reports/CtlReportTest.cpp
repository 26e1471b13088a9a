// kx30ctl report, run as a clinic's script runs it: in a program folder with its System.ini.
#include "PdfReadBack.h"
#include "TempFolder.h"
#include "cases/CaseRecord.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>

namespace {

// Outcome of one command run: its exit code, or -1 when the shell did not end by a normal exit,
// and its whole error stream, which the tests also print when an assertion fails.
struct CtlRun {
    int status;
    std::string err;
};

// Each test builds its own, so files and the database left by one test cannot reach another. Runs
// within one test do share the folder.
struct ProgramFolder {
    TempFolder root;
    // Initialised from root, so it must stay declared after it.
    std::filesystem::path cases = root / "Case" / "12";

    ProgramFolder() {
        std::filesystem::create_directories(cases);
        root.write("System.ini", "[SYSTEM]\nHOSPITAL=City Hospital\n");
        // Dates rise with the case number, so a newest-first report has to reverse the order of
        // the files: 3.dt comes before 1.dt.
        const char* dates[] = {"2011-03-05 08:15", "2011-03-06 09:30", "2011-03-07 10:00"};
        for (int n = 1; n <= 3; ++n) {
            CaseHeader h = DefaultCaseHeader();
            h.number = n;
            h.plausible = 1;
            h.age = 30 + n;
            SetFieldText(h.dateTime, dates[n - 1]);
            SetFieldText(h.fileName, std::to_string(n) + ".dt");
            // EXPECT rather than ASSERT, because GoogleTest's fatal assertions cannot be used in a
            // constructor.
            EXPECT_TRUE(WriteCaseHeader(cases, h));
            EXPECT_TRUE(AppendCaseResults(cases, std::to_string(n) + ".dt",
                                          CaseResults{3.0, 2.5, 6.0, 83, 5, 4, 2, 3, 0, 0}));
        }
    }
    // Changes into the program folder first, so relative paths in args resolve there. The shell
    // parses args as written, so a value with a space needs its own quotes, as in 'Dr Wang'. Each
    // run overwrites the err file.
    CtlRun run(const std::string& args) const {
        const std::string cmd = "cd '" + root.path().string() + "' && '" KX30CTL_PATH "' report " +
                                args + " 2>'" + (root / "err").string() + "'";
        // std::system returns a wait status, not the exit code: on Linux an exit with 2 arrives as
        // 512, hence the macros below.
        const int raw = std::system(cmd.c_str());
        std::ifstream in(root / "err");
        std::stringstream s;
        s << in.rdbuf();
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, s.str()};
    }
};

TEST(CtlReport, NamedCasesInListOrderWithTheDiagnosis) {
    ProgramFolder p;
    p.root.write("diagnosis.txt", "Mild obstruction.\nRepeat in six months.");
    const CtlRun r = p.run("--folder Case/12 --user Li --cases 1.dt,3.dt --physician 'Dr Wang' "
                           "--date 2026-12-18 --diagnosis-file diagnosis.txt --pdf out.pdf");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto file = p.root / "out.pdf";
    EXPECT_EQ(ReadPdfInfo(file)["Pages"], "2");
    const std::string page1 = ReadPdfText(file, 1), page2 = ReadPdfText(file, 2);
    // Newest first, as the case list is; the folder's name is the user's ID.
    const auto newer = page1.find("2011-03-07 10:00"), older = page1.find("2011-03-05 08:15");
    // Both must be found before comparing: npos is the largest size_t, so a missing older date
    // would let the EXPECT_LT pass.
    ASSERT_NE(newer, std::string::npos);
    ASSERT_NE(older, std::string::npos);
    EXPECT_LT(newer, older);
    // 2.dt lies in the same folder but was not named in --cases.
    EXPECT_EQ(page1.find("2011-03-06"), std::string::npos);
    EXPECT_NE(page1.find("City Hospital vital capacity report"), std::string::npos);
    EXPECT_NE(page1.find("ID: 00000012"), std::string::npos);
    EXPECT_NE(page2.find("Physician:Dr Wang"), std::string::npos);
    EXPECT_NE(page2.find("Date:2026-12-18"), std::string::npos);
    EXPECT_NE(page2.find("Mild obstruction."), std::string::npos);
}

// --trend: the trend slot after the three cases (beside the third), then the diagnosis page:
// S/2 + 1 pages for S = 4 slots.
TEST(CtlReport, TheTrendSlotFollowsTheCases) {
    ProgramFolder p;
    // Without --cases the report takes all three cases. Slots 1 and 2 fill page 1, so the trend in
    // slot 4 is looked for on page 2.
    const CtlRun r = p.run("--folder Case/12 --user Li --trend --pdf out.pdf");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto file = p.root / "out.pdf";
    EXPECT_EQ(ReadPdfInfo(file)["Pages"], "3");
    const std::string withTrend = ReadPdfText(file, 2);
    EXPECT_NE(withTrend.find("ml"), std::string::npos) << withTrend; // the personal best in ml
    const CtlRun without = p.run("--folder Case/12 --user Li --pdf plain.pdf");
    ASSERT_EQ(without.status, 0) << without.err;
    // Three slots: 3/2 + 1 = 2 in integer division, the third case sharing its page with the
    // diagnosis.
    EXPECT_EQ(ReadPdfInfo(p.root / "plain.pdf")["Pages"], "2");
}

TEST(CtlReport, BadArgumentsAndAnUnwritableFile) {
    ProgramFolder p;
    // In turn: no folder, --pdf without its value, a case that does not exist, month 13, and a
    // folder that does not exist.
    for (const char* args : {"--user Li --pdf out.pdf", "--folder Case/12 --user Li --pdf",
                             "--folder Case/12 --user Li --cases 9.dt --pdf out.pdf",
                             "--folder Case/12 --user Li --date 2026-13-01 --pdf out.pdf",
                             "--folder nowhere --user Li --pdf out.pdf"})
        EXPECT_EQ(p.run(args).status, 2) << args;
    EXPECT_FALSE(std::filesystem::exists(p.root / "out.pdf"));

    // The arguments are valid here and only the output folder is absent, so the status is 1, apart
    // from the 2 of a bad command line.
    const CtlRun r = p.run("--folder Case/12 --user Li --pdf missing/out.pdf");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Could not open missing/out.pdf"), std::string::npos) << r.err;
}

} // namespace

// The diagnosis printed is kept in the user database for those cases: a later report of them
// without --diagnosis-file prints it again; --no-stored-diagnosis leaves it out, and other cases
// have none.
namespace {
TEST(CtlReport, TheStoredDiagnosisOfTheSameCasesIsUsedAgain) {
    ProgramFolder p;
    p.root.write("diagnosis.txt", "Mild obstruction.");
    CtlRun r = p.run("--folder Case/12 --user Li --cases 1.dt,3.dt --physician 'Dr Wang' "
                     "--date 2026-12-18 --diagnosis-file diagnosis.txt --pdf first.pdf");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(p.root / "ORB_KX30.db"));
    // Physician and date are left out as well, so all three texts found below must come from the
    // stored note.
    r = p.run("--folder Case/12 --user Li --cases 1.dt,3.dt --pdf again.pdf");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string again = ReadPdfText(p.root / "again.pdf", 2);
    EXPECT_NE(again.find("Mild obstruction."), std::string::npos) << again;
    EXPECT_NE(again.find("Physician:Dr Wang"), std::string::npos);
    EXPECT_NE(again.find("Date:2026-12-18"), std::string::npos);

    r = p.run("--folder Case/12 --user Li --cases 1.dt,3.dt --no-stored-diagnosis --pdf none.pdf");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadPdfText(p.root / "none.pdf", 2).find("Mild obstruction."), std::string::npos);
    // 1.dt alone is a different selection from 1.dt,3.dt, so the stored note must not match. One
    // slot gives 1/2 + 1 = 1 page, hence the search on page 1.
    r = p.run("--folder Case/12 --user Li --cases 1.dt --pdf other.pdf");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadPdfText(p.root / "other.pdf", 1).find("Mild obstruction."), std::string::npos);
}
} // namespace
