// kx30ctl phase FILE: the technologist's mark of one test (baseline or after bronchodilator, not
// acceptable and why, a comment), shown or changed in the user database for the user of the case
// folder's number.
#include "CtlCommand.h"
#include "CtlMarks.h"
#include "base/IniFile.h"
#include "cases/CaseStore.h"
#include "cases/TestMark.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Parses the whole command line first, then finds the file in a scan of its folder, merges the
// given parts into the stored mark and prints the outcome. Change carries the request from the
// parser to the merge, and its any() decides whether the run writes at all. A plain query still
// prints a default mark when the database is not open, while a change fails there. Wrong arguments
// and unknown files end through Usage before the database is touched.
constexpr const char* kUsage =
    "  phase FILE [--baseline | --post-bronchodilator] [--not-acceptable REASON,... | none]\n"
    "             [--usual-comment NAME | none] [--comment TEXT]\n"
    "      the mark of the test in case file FILE, kept in the user database for the user whose\n"
    "      number names FILE's folder: baseline or after bronchodilator (unmarked is baseline),\n"
    "      why it is not acceptable (REASON: cough, glottic-closure, leak, obstructed-mouthpiece,\n"
    "      submaximal-effort; none clears it), one of the usual comments (good-effort, coughing,\n"
    "      poor-effort, unable-to-follow-instructions, fatigue, pain-or-discomfort) and free text\n"
    "      (at most 500 bytes of UTF-8; \"\" clears it). What is not given is kept. Prints the\n"
    "      mark: PHASE, NOT_ACCEPTABLE, USUAL_COMMENT (\"-\" for none) and COMMENT lines";

int Usage(const std::string& message) {
    std::fprintf(stderr, "kx30ctl phase: %s\n%s\n", message.c_str(), kUsage);
    return kExitUsage;
}

// An empty optional means the option was not given, so the stored part stays. A part given as zero
// or as an empty text is still a value, so any() counts it as a change: --comment "" yields an
// engaged, empty string and leads to a write.
struct Change {
    std::optional<TestPhase> phase;
    std::optional<std::uint32_t> reasons;
    std::optional<UsualComment> usual;
    std::optional<std::string> comment;
    bool any() const { return phase || reasons || usual || comment; }
};

int Run(const std::vector<std::string>& args) {
    std::optional<std::string> file;
    Change change;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the argument after the option and moves i onto it, so that the loop's own ++i goes
        // on behind the value. With {"--comment", "x"} and i = 0 it returns "x" and leaves i at 1.
        // The next argument is taken whatever it looks like, even when it begins with "--".
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 == args.size())
                return std::nullopt;
            return args[++i];
        };
        if (a == "--baseline" || a == "--post-bronchodilator") {
            if (change.phase)
                return Usage("--baseline or --post-bronchodilator given twice");
            change.phase = a == "--baseline" ? TestPhase::Baseline : TestPhase::PostBronchodilator;
        } else if (a == "--not-acceptable") {
            const std::optional<std::string> v = value();
            // Two errors share this test: v is empty when the option was the last argument,
            // otherwise the option came a second time. It has to run before *v is read below.
            if (!v || change.reasons)
                return Usage(v ? "--not-acceptable given twice" : "--not-acceptable needs a value");
            change.reasons = ParseReasonNames(*v);
            if (!change.reasons)
                return Usage("--not-acceptable: unknown reason in '" + EscapeField(*v) + "'");
        } else if (a == "--usual-comment") {
            const std::optional<std::string> v = value();
            if (!v || change.usual)
                return Usage(v ? "--usual-comment given twice" : "--usual-comment needs a value");
            change.usual = ParseUsualComment(*v);
            if (!change.usual)
                return Usage("--usual-comment: unknown comment '" + EscapeField(*v) + "'");
        } else if (a == "--comment") {
            const std::optional<std::string> v = value();
            if (!v || change.comment)
                return Usage(v ? "--comment given twice" : "--comment needs a value");
            // The limit counts bytes, not characters, so text with multi-byte characters reaches
            // it sooner.
            if (v->size() > kMaxTestCommentBytes || !IsValidUtf8(*v))
                return Usage("--comment: at most 500 bytes of UTF-8 text");
            change.comment = *v;
        } else if (a.starts_with("--")) {
            return Usage("unknown argument '" + a + "'");
        } else if (file) {
            return Usage("one FILE only");
        } else {
            file = a;
        }
    }
    if (!file)
        return Usage("FILE is missing");

    // The test is found in the scan of its folder, so that the key is the scanned name and the
    // date-time as the case list shows it, the same the grades look up.
    const fs::path path = *file;
    // A bare file name has an empty parent path, so "." stands for the current folder.
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const int user = UserIdOfFolder(fs::absolute(folder));
    if (user < 0)
        return Usage(*file + ": the folder is not a user's case folder (named by a user number)");
    CaseList list;
    std::error_code ec;
    // The error_code overload keeps a missing or unreachable folder from throwing; it ends as a
    // usage error instead.
    if (!fs::is_directory(folder, ec) || !ScanCaseFolder(folder, list))
        return Usage(*file + ": the folder cannot be read");
    // Points into list, so list must stay alive and unchanged until the key has been made from the
    // entry.
    const CaseEntry* entry = nullptr;
    for (const CaseEntry& e : list)
        if (e.fileName == path.filename().string())
            entry = &e;
    if (!entry)
        return Usage(*file + ": no such case file");

    CtlUserDatabase db("phase", !change.any());
    if (change.any() && (!db.get() || !db.get()->isOpen())) {
        std::fprintf(stderr, "kx30ctl phase: the user database cannot be opened\n");
        return kExitFailure;
    }
    const TestMarkKey key = TestMarkKeyOf(*entry);
    TestMark mark;
    // Starts from the stored mark, or from a default one when none is found. The merge below
    // relies on this: with only --comment given, the stored phase, reasons and usual comment are
    // written back as they were.
    if (db.get() && db.get()->isOpen())
        mark = db.get()->FindTestMark(user, key).value_or(TestMark{});
    if (change.any()) {
        if (change.phase)
            mark.phase = *change.phase;
        if (change.reasons)
            mark.notAcceptable = *change.reasons;
        if (change.usual)
            mark.usual = *change.usual;
        if (change.comment)
            mark.comment = *change.comment;
        // The whole mark is stored, not just the changed parts. db.get() cannot be null here,
        // because a change without an open database has already returned above.
        if (!db.get()->StoreTestMark(user, key, mark))
            return kExitFailure; // the database said why
    }
    const std::string_view usual = UsualCommentName(mark.usual);
    std::printf("PHASE\t%s\nNOT_ACCEPTABLE\t%s\nUSUAL_COMMENT\t%s\nCOMMENT\t%s\n",
                std::string(PhaseName(mark.phase)).c_str(), ReasonNames(mark.notAcceptable).c_str(),
                usual.empty() ? "-" : std::string(usual).c_str(),
                EscapeField(mark.comment).c_str());
    // Output is buffered, so a full disk or closed pipe may show only at the flush; ferror also
    // catches an earlier failed write. A mark stored above stays stored even when this returns a
    // failure.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "kx30ctl: cannot write the output\n");
        return kExitFailure;
    }
    return kExitOk;
}

const CtlRegistration reg{"phase", kUsage, Run};

} // namespace
