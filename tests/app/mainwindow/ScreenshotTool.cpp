// kx30-mainwindow-shot: fills a program folder with a user and that user's cases (the case files
// of a folder given with --cases, for example one that kx30ctl download filled from the device
// simulator, or else a built-in set), opens the main window on it with that user chosen, and
// saves a picture of the window. Run under Xvfb for the README's screenshots, for example:
//   xvfb-run -s "-screen 0 1600x900x24" kx30-mainwindow-shot --folder DIR --language Chinese
//       --cases DOWNLOADED --out docs/screenshots/main-window-chinese.png
#include "app/ApplicationSetup.h"
#include "app/CaseListView.h"
#include "app/MainWindow.h"
#include "app/MainWindowDialogs.h"
#include "app/RunObjects.h"
#include "app/Startup.h"
#include "app/ToolkitLanguage.h"
#include "cases/CaseRecord.h"
#include "cases/CaseStore.h"
#include "session/Session.h"
#include "users/UserDatabase.h"
#include "widgets/MessageBoxPrompter.h"

#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Demo {
    const char* date;
    int sex, age, height, weight, plausible;
    double fvc, fev1, pef;
};

// A forced expiration: flow rises within a few hundredths of a second to about PEF and decays,
// plus a slow tail; one sample per volume step, its time found by bisection.
double BlownVolume(const Demo& d, double t) {
    const double fast = 0.85 * d.fvc;
    const double rise = 0.03;
    const double decay = fast / d.pef;
    const double k = rise * decay / (rise + decay);
    const double a = fast / (decay - k);
    return a * (decay * (1.0 - std::exp(-t / decay)) - k * (1.0 - std::exp(-t / k))) +
           (d.fvc - fast) * (1.0 - std::exp(-t / 1.1));
}

void WriteDemoCase(const fs::path& folder, int number, const Demo& d) {
    CaseHeader h = DefaultCaseHeader();
    h.plausible = d.plausible;
    h.number = number;
    h.sex = d.sex;
    h.age = d.age;
    h.height = d.height;
    h.weight = d.weight;
    h.standard = 1;
    SetFieldText(h.dateTime, d.date);
    const std::string name = std::to_string(number) + ".dt";
    SetFieldText(h.fileName, name);
    SetFieldText(h.deviceSerial, "KX30-000127");
    WriteCaseHeader(folder, h);

    const double stepLitres = h.stepVolume * 0.1 / 1000.0;
    const int steps = static_cast<int>(d.fvc * 0.99 / stepLitres);
    CaseResults r;
    r.fvc = d.fvc;
    r.fev1 = d.fev1;
    r.pef = d.pef;
    r.fev1Pct = d.fev1 * 100.0 / d.fvc;
    r.fef25 = d.pef * 0.86;
    r.fef50 = d.pef * 0.55;
    r.fef75 = d.pef * 0.24;
    r.fef2575 = d.pef * 0.48;
    r.sampleCount = steps;
    AppendCaseResults(folder, name, r);
    for (int k = 0; k < steps; ++k) {
        const double v = (k + 1) * stepLitres;
        double low = 0, high = 20;
        for (int i = 0; i < 60; ++i) {
            const double mid = (low + high) / 2;
            (BlownVolume(d, mid) < v ? low : high) = mid;
        }
        AppendCurveSample(folder, name, CurveSample{static_cast<std::int32_t>(high * 1e5), k});
    }
}

const Demo kDemos[] = {
    {"2024-05-21 09:42", 1, 46, 178, 81, 1, 4.62, 3.71, 9.4},
    {"2024-05-14 10:05", 1, 46, 178, 81, 1, 4.48, 3.52, 8.9},
    {"2024-04-30 16:20", 1, 46, 178, 81, 0, 2.10, 1.95, 4.1},
    {"2024-04-02 08:55", 1, 46, 178, 80, 1, 4.35, 3.40, 8.6},
    {"2024-03-11 11:30", 1, 45, 178, 80, 1, 4.21, 3.18, 8.1},
    {"2024-02-19 14:12", 1, 45, 178, 79, 1, 4.05, 3.02, 7.7},
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    SetUpApplication(app); // the faces of the charts and panels, as the program has them
    fs::path folder = "shot-work";
    std::string language = "English";
    QString out = "main-window.png";
    fs::path downloaded;
    bool gli = false;
    QString messageOut; // also a picture of the unsaved-changes question, in the language
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--folder")
            folder = args[i + 1].toStdString();
        else if (args[i] == "--language")
            language = args[i + 1].toStdString();
        else if (args[i] == "--out")
            out = args[i + 1];
        else if (args[i] == "--cases")
            downloaded = args[i + 1].toStdString();
        else if (args[i] == "--gli")
            gli = args[i + 1] == "1";
        else if (args[i] == "--message-out")
            messageOut = args[i + 1];
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder / "Language");
    for (const char* file : {"English.txt", "Chinese.txt"})
        fs::copy_file(fs::path(KX30_SOURCE_DIR) / "lang" / file, folder / "Language" / file,
                      fs::copy_options::overwrite_existing, ec);
    {
        SystemSettings s;
        WriteSettingText(s, folder / "System.ini", "LANGUAGE", language);
    }
    if (gli)
        std::ofstream(folder / "System.ini", std::ios::app) << "GLI=1\n";

    StartupState state = RunStartup(folder);
    MessageBoxPrompter prompter(state.language, nullptr);
    UserDatabase users(prompter);
    users.Open(state.paths.userDatabase);
    const std::string base = (folder / "Users").string();
    const std::string userName = language == "Chinese" ? "王建国" : "John Miller";
    const int id = users.AddUser(userName, "demo", 1, base);
    users.AddUser(language == "Chinese" ? "李梅" : "Anna Schmidt", "demo", 1, base);
    const fs::path userFolder = fs::path(base) / std::to_string(id);
    fs::create_directories(userFolder);
    if (!downloaded.empty()) {
        for (const auto& entry : fs::directory_iterator(downloaded, ec))
            if (entry.path().extension() == ".dt")
                fs::copy_file(entry.path(), userFolder / entry.path().filename(), ec);
    } else {
        int number = 1;
        for (const Demo& d : kDemos)
            WriteDemoCase(userFolder, number++, d);
    }

    ToolkitLanguage toolkit;
    MainWindowDialogs dialogs(&toolkit);
    RunObjects run(state.settings, state.paths, state.language, &users, state.session, prompter);
    MainWindow panel(run.WindowContext(dialogs));
    prompter.setParent(&panel);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        panel.setGeometry(screen->availableGeometry());
    panel.show();
    QComboBox* box = panel.userList();
    box->setCurrentIndex(0);
    emit box->activated(0);

    QTimer::singleShot(1500, &panel, [&] {
        // Highest compression: the pictures go into the repository.
        if (!panel.grab().toImage().save(out, "PNG", 0)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(out));
            app.exit(1);
            return;
        }
        if (messageOut.isEmpty()) {
            app.exit(0);
            return;
        }
        // The question the window asks before it leaves an edited case, as MessageBoxPrompter
        // shows it: the program's text, Qt's buttons in the program's language.
        auto* box = new QMessageBox(
            QMessageBox::Question, QString::fromStdString(state.language.text("CASE", 1174)),
            QString::fromStdString(state.language.text("MESSAGE", 144)),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, &panel);
        box->show();
        QTimer::singleShot(500, &panel, [&, box] {
            const bool saved = box->grab().toImage().save(messageOut, "PNG", 0);
            app.exit(saved ? 0 : 1);
        });
    });
    return app.exec();
}
