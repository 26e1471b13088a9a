// The print command's world for window tests: a user "Li" whose folder holds real case files
// with curves, a session on it, the settings, a language table on the shipped language files, a
// scripted prompter and a main window stand-in (a plain top-level widget), all handed to the
// print command by reference as the application does.
#pragma once

#include "CurveFixture.h"
#include "ScriptedPrompter.h"
#include "TempFolder.h"
#include "base/LanguageTable.h"
#include "base/SystemSettings.h"
#include "cases/CaseRecord.h"
#include "charts/TrendView.h"
#include "reports/ReportFlow.h"
#include "session/Session.h"
#include "users/UserAccount.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace printworld {

struct PrintCase {
    int number;
    std::string date;
    int plausible = 1;
};

// n.dt with a header, results and a generated expiration curve.
inline bool WriteCase(const std::filesystem::path& folder, const PrintCase& fixture) {
    const GeneratedCurve curve = MakeExpirationCurve(120, 3.8, 8.0);
    CaseHeader h = DefaultCaseHeader();
    h.number = fixture.number;
    h.plausible = fixture.plausible;
    h.age = 40;
    h.height = 175;
    h.weight = 70;
    h.sex = 1;
    h.stepVolume = curve.stepVolume;
    SetFieldText(h.dateTime, fixture.date);
    const std::string name = std::to_string(fixture.number) + ".dt";
    SetFieldText(h.fileName, name);
    CaseResults r;
    r.fvc = 3.8;
    r.fev1 = 3.1;
    r.pef = 8.0;
    r.fev1Pct = 81;
    r.fef25 = 7.0;
    r.fef50 = 4.3;
    r.fef75 = 1.8;
    r.fef2575 = 3.5;
    r.sampleCount = static_cast<int>(curve.samples.size());
    if (!WriteCaseHeader(folder, h) || !AppendCaseResults(folder, name, r))
        return false;
    for (const CurveSample& s : curve.samples)
        if (!AppendCurveSample(folder, name, s))
            return false;
    return true;
}

// `count` cases on consecutive days of March 2011 (newest first in the list).
inline std::vector<PrintCase> Days(int count) {
    std::vector<PrintCase> cases;
    for (int i = 0; i < count; ++i) {
        char d[48];
        std::snprintf(d, sizeof d, "2011-03-%02d 09:%02d", 1 + i, 10 + i);
        cases.push_back({i + 1, d});
    }
    return cases;
}

struct PrintWorld {
    TempFolder tmp;
    SystemSettings settings;
    std::filesystem::path settingsFile = tmp / "System.ini";
    LanguageTable language{std::filesystem::path(KX30_SOURCE_DIR) / "lang"};
    ScriptedPrompter prompter;
    TrendView trendView;
    Session session{tmp / "Case"};
    UserAccount li{7, "Li", {}, 1, tmp.path().string()};
    std::unique_ptr<QWidget> mainWindow = std::make_unique<QWidget>();
    ReportContext context{session, settings, settingsFile, language, prompter, trendView};

    explicit PrintWorld(const std::vector<PrintCase>& cases, const char* languageName = "English") {
        std::filesystem::create_directories(tmp / "Case");
        std::filesystem::create_directories(tmp / "7");
        for (const PrintCase& c : cases)
            QVERIFY(WriteCase(tmp / "7", c));
        settings.language = languageName;
        language.SetLanguage(languageName);
        settings.hospital = "City Hospital";
        session.SwitchUser(li);
        mainWindow->setWindowTitle(QStringLiteral("KX30"));
        mainWindow->resize(640, 480);
        mainWindow->show();
    }
};

// Runs `action` on the next modal dialog of class `className` (the trend dialog, the print
// dialog) once it is shown.
inline void OnNextModal(const char* className, std::function<void(QWidget*)> action) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer,
                     [timer, className, action = std::move(action)] {
                         QWidget* modal = QApplication::activeModalWidget();
                         if (modal && modal->isVisible() && modal->inherits(className)) {
                             timer->stop();
                             timer->deleteLater();
                             action(modal);
                         }
                     });
    timer->start();
}

} // namespace printworld
using namespace printworld;
