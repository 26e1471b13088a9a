// The user import of 90 users into a new database file (ApplyUserImport: hashing, folders, the
// write) against hashing the same 90 passwords one at a time on one thread, as the import did;
// 5 runs of each, taken in turns. Prints min/median/max of both and the ratio of the medians;
// exits 1 when the import is above 0.4 of the serial hashing on 4 or more cores (with fewer it
// only prints), when it does not import every user, or when a stored hash does not verify.
// Usage: bench_import_hashing [USERS]   (default 90)
#include "KeptFigures.h"
#include "base/Prompter.h"
#include "users/PasswordHash.h"
#include "users/PasswordHashBatch.h"
#include "users/UserDatabase.h"
#include "users/UserImport.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

class Quiet : public Prompter {
public:
    void inform(const UiText& t, const UiText&) override {
        std::fprintf(stderr, "message %s/%d %s\n", t.section.c_str(), t.id, t.suffix.c_str());
        ++shown;
    }
    bool askYesNo(const UiText&, const UiText&) override { return false; }
    bool askOkCancel(const UiText&, const UiText&) override { return false; }
    int shown = 0;
};

std::string Password(int i) {
    return "pw-" + std::to_string(i * 7919) + "-x";
}

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

double SerialHashing(int users) {
    const auto start = Clock::now();
    for (int i = 1; i <= users; ++i)
        if (!HashPassword(Password(i)))
            std::exit(2);
    return Seconds(start);
}

// One import into a fresh folder; false when not every user arrived with a working hash.
bool Import(const fs::path& folder, int users, bool check, double& seconds) {
    fs::create_directories(folder / "Case");
    std::vector<MdbUserRow> rows;
    for (int i = 1; i <= users; ++i)
        rows.push_back(
            {i, i, "user " + std::to_string(i), Password(i), 0, (folder / "Case").string()});
    Quiet prompter;
    UserDatabase db(prompter);
    db.Open(folder / UserDatabase::kFileName);
    UserImportOptions options;
    options.defaultCaseFolder = folder / "Case";
    std::size_t told = 0;
    options.progress = [&](std::size_t done, std::size_t) { return done == told++; };
    bool readFailed = false;
    UserImportPlan plan = PlanUserImport(db, rows, options, readFailed);
    const auto start = Clock::now();
    const ImportOutcome outcome = ApplyUserImport(db, rows, options, plan);
    seconds = Seconds(start);
    if (readFailed || outcome != ImportOutcome::Imported || prompter.shown > 0 ||
        told != std::size_t(users) + 1 || db.ListUsers().size() != std::size_t(users))
        return false;
    if (check)
        for (int i : {1, users / 2, users}) {
            const auto u = db.FindUserByName("user " + std::to_string(i));
            if (!u || !VerifyPassword(u->userPassWord, Password(i)) ||
                VerifyPassword(u->userPassWord, Password(i + 1)))
                return false;
        }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv); // for the SQL driver plugin
    const int users = argc > 1 ? std::atoi(argv[1]) : 90;
    if (users < 2)
        return 2;
    std::string tmpl = (fs::temp_directory_path() / "kx30-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        return 2;
    const fs::path root = tmpl;
    const unsigned cores = std::thread::hardware_concurrency();
    std::vector<double> serial, parallel;
    bool ok = true;
    for (int run = 0; run < 5 && ok; ++run) {
        serial.push_back(SerialHashing(users));
        double s = 0;
        ok = Import(root / std::to_string(run), users, run == 0, s);
        parallel.push_back(s);
    }
    fs::remove_all(root);
    if (!ok) {
        std::printf("FAILED: the import did not store every user with a hash that verifies\n");
        return 1;
    }
    const KeptFigures a(serial), b(parallel);
    const double ratio = b.median / a.median;
    std::printf("%d users, %u cores, %u hashes in flight (%zu MiB each, budget %zu MiB)\n", users,
                cores, PasswordHashesInFlight(cores), PasswordHashMemLimit() >> 20,
                kPasswordHashMemoryBudget >> 20);
    std::printf("serial hashing  min %.3f median %.3f max %.3f s (%.1f ms a user)\n", a.min,
                a.median, a.max, a.median * 1000 / users);
    std::printf("import          min %.3f median %.3f max %.3f s\n", b.min, b.median, b.max);
    std::printf("ratio of the medians %.3f (limit 0.4 on 4 or more cores)\n", ratio);
    if (cores < 4) {
        std::printf("fewer than 4 cores: the limit is not judged\n");
        return 0;
    }
    if (ratio > 0.4) {
        std::printf("FAILED\n");
        return 1;
    }
    return 0;
}
