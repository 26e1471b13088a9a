// Choosing a user of 100,000 cases in the main window (offscreen): from the choice in the user
// list until the window has shown the list and the newest case, against the listings' floor
// (bench_listing_floor: six threads readdir, open and read 276 bytes of each file and print a
// line for it, run as a process on the same folder). Five choices, each from the other user
// (who has no case) back to the one with the cases, taken in turns with the floor; prints
// min / median / max and the resident memory the cases add, and fails (exit 1) when the median
// passes 1.25 times the floor's median or the memory grows more than 400 bytes a case.
//   build/bench/app/bench_choose_user [CASES]
#include "KeptFigures.h"
#include "ScriptedPrompter.h"
#include "TempFolder.h"
#include "TimedRun.h"
#include "app/CaseListView.h"
#include "app/MainWindow.h"
#include "app/MainWindowDialogs.h"
#include "app/RunObjects.h"
#include "base/AppPaths.h"
#include "base/LanguageTable.h"
#include "base/SystemSettings.h"
#include "cases/CaseRecord.h"
#include "session/Session.h"
#include "users/UserDatabase.h"

#include <QApplication>
#include <QComboBox>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kDefaultCases = 100'000;
constexpr int kRuns = 5;
constexpr double kLimit = 1.25;
constexpr double kBytesPerCase = 400;

// Case files as a download writes them, with the listing benchmark's values, by a few threads.
void WriteCases(const fs::path& folder, int cases) {
    std::atomic<int> next{1};
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t)
        writers.emplace_back([&] {
            for (int n; (n = next.fetch_add(1)) <= cases;) {
                std::mt19937 rng{unsigned(n)};
                CaseHeader h = DefaultCaseHeader();
                h.number = n;
                h.plausible = 1;
                h.age = 20 + int(rng() % 60);
                char date[20];
                std::snprintf(date, sizeof date, "%d-%02d-%02d %02d:%02d", 2005 + int(rng() % 20),
                              1 + int(rng() % 12), 1 + int(rng() % 28), int(rng() % 24),
                              int(rng() % 60));
                SetFieldText(h.dateTime, date);
                SetFieldText(h.fileName, std::to_string(n) + ".dt");
                CaseResults r{};
                r.fvc = 4.0;
                r.fev1 = 3.2;
                r.sampleCount = 120;
                const auto hb = EncodeCaseHeader(h);
                const auto rb = EncodeCaseResults(r);
                std::string bytes(hb.begin(), hb.end());
                bytes.append(rb.begin(), rb.end());
                for (int k = 0; k < r.sampleCount; ++k) {
                    const auto sb = EncodeCurveSample({(k + 1) * 1000, k * 20});
                    bytes.append(sb.begin(), sb.end());
                }
                const std::string file = (folder / FieldText(h.fileName)).string();
                const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
                    std::abort();
                ::close(fd);
            }
        });
    for (std::thread& t : writers)
        t.join();
}

// Resident memory of this process now, in bytes.
double ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(::sysconf(_SC_PAGESIZE));
}

struct NoDialogs : MainWindowDialogs {
    bool ConfirmPassword(MainWindow&, const UserAccount&) override { return true; }
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int cases = argc > 1 ? std::atoi(argv[1]) : kDefaultCases;
    if (cases <= 0 || argc > 2) {
        std::fprintf(stderr, "usage: bench_choose_user [CASES]\n");
        return 2;
    }
    TempFolder folder;
    const AppPaths paths = AppPaths::FromProgramFolder(folder.path());
    SystemSettings settings;
    LanguageTable language(paths.languageFolder);
    ScriptedPrompter prompter;
    UserDatabase users{prompter};
    Session session{paths.defaultCaseFolder};
    fs::create_directories(paths.defaultCaseFolder);
    users.Open(paths.userDatabase);
    const std::string base = (folder.path() / "Users").string();
    const int many = users.AddUser("Many", "not-a-hash", 1, base);
    const int none = users.AddUser("None", "not-a-hash", 1, base);
    const fs::path manyFolder = fs::path(base) / std::to_string(many);
    fs::create_directories(manyFolder);
    fs::create_directories(fs::path(base) / std::to_string(none));
    WriteCases(manyFolder, cases);

    NoDialogs dialogs;
    RunObjects run(settings, paths, language, &users, session, prompter);
    MainWindow window(run.WindowContext(dialogs));
    window.resize(1280, 800);
    window.show();
    QCoreApplication::processEvents();

    const auto choose = [&](const char* name) {
        QComboBox* box = window.userList();
        const int entry = box->findText(QString::fromLatin1(name));
        if (entry < 0)
            std::abort();
        box->setCurrentIndex(entry);
        emit box->activated(entry);
        QCoreApplication::processEvents();
    };
    std::vector<double> chosen, floor;
    double grown = 0;
    RunTimed({FLOOR, manyFolder.string()}); // every file in the page cache before anything is timed
    for (int i = 0; i < kRuns; ++i) {
        choose("None");
        const double before = ResidentBytes();
        const auto start = std::chrono::steady_clock::now();
        choose("Many");
        chosen.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (window.caseList()->rowCount() != cases)
            std::abort();
        grown = std::max(grown, ResidentBytes() - before);
        floor.push_back(RunTimed({FLOOR, manyFolder.string()}).seconds);
    }
    const KeptFigures f(floor), c(chosen);
    const double ratio = c.median / f.median;
    const double perCase = grown / cases;
    const bool ok = ratio <= kLimit && perCase <= kBytesPerCase;
    std::printf("%d cases; times in ms, min / median / max of %d runs\n", cases, kRuns);
    std::printf("  floor: six threads list the folder %8.1f %8.1f %8.1f\n", f.min * 1e3,
                f.median * 1e3, f.max * 1e3);
    std::printf("  choosing the user in the window    %8.1f %8.1f %8.1f   %.2f / %.2f / %.2f x "
                "the floor (limit %.2f)\n",
                c.min * 1e3, c.median * 1e3, c.max * 1e3, c.min / f.median, ratio, c.max / f.median,
                kLimit);
    std::printf("  resident memory grown by the cases: %.0f bytes a case at most (limit %.0f)\n",
                perCase, kBytesPerCase);
    std::printf("%s\n", ok ? "within limits" : "OVER LIMIT");
    return ok ? 0 : 1;
}
