// kx30-trend-shot: the trend dialog for a user with four months of cases, zoomed to four weeks
// with a point's callout shown, saved as a picture for the README. Run by hand, for example:
//   QT_QPA_PLATFORM=offscreen kx30-trend-shot --language Chinese
//       --out docs/screenshots/trend-dialog-chinese.png
#include "ScriptedPrompter.h"
#include "TrendFixture.h"
#include "base/LanguageTable.h"
#include "base/SystemSettings.h"
#include "canvas/PainterCanvas.h"
#include "charts/TrendChartView.h"
#include "charts/TrendDialog.h"
#include "widgets/PictureButton.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// A patient whose FEV1 improves over the months, with a dip in April.
CaseList FourMonths() {
    CaseList list;
    int number = 1;
    for (int day = 0; day < 120; day += 3 + (day % 4 == 0)) {
        // Months are counted as 30 days from February: day 0 is 1 February, day 60 is 1 April.
        // That suits March to May, but February has no 30th, so days past the 28th are skipped.
        // number does not advance then, so case numbers stay without gaps.
        const int month = 2 + day / 30, dom = 1 + day % 30;
        if (month == 2 && dom > 28)
            continue;
        char date[32];
        std::snprintf(date, sizeof date, "2024-%02d-%02d %02d:%02d", month, dom, 8 + day % 9,
                      (day * 7) % 60);
        // The dip takes 0.9 l off from 9 to 19 April, both included.
        const double dip = (month == 4 && dom > 8 && dom < 20) ? 0.9 : 0.0;
        const double fev1 = 2.6 + day * 0.006 + 0.15 * std::sin(day * 0.9) - dip;
        // Inserted at the front, so the newest case comes first and has the highest number.
        list.insert(list.begin(), MakeTrendCase({date, fev1}, number++));
    }
    return list;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    InstallFontSubstitutions();
    std::string language = "English";
    QString out = "trend-dialog.png";
    const QStringList args = app.arguments();
    // Options come in pairs. One at the end without its value is ignored, and so is a pair with an
    // unknown name.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--language")
            language = args[i + 1].toStdString();
        else if (args[i] == "--out")
            out = args[i + 1];
    }
    LanguageTable table(fs::path(KX30_SOURCE_DIR) / "lang");
    table.SetLanguage(language);
    SystemSettings settings;
    // A settings file in the temporary folder keeps the run away from a real System.ini.
    const fs::path ini = fs::temp_directory_path() / "kx30-trend-shot-System.ini";
    const CaseList cases = FourMonths();
    TrendView view;
    ScriptedPrompter prompter;
    TrendDialogContext ctx{cases, view, settings, ini, table, prompter, nullptr};
    TrendDialog dlg(ctx);
    dlg.show();
    if (!QTest::qWaitForWindowExposed(&dlg))
        return 1;
    // Nine clicks of two days each widen the first 10 days to 28, the four weeks of the picture.
    for (int i = 0; i < 9; ++i)
        dlg.button(TrendDialogId::MoreDays)->click();
    for (int i = 0; i < 5; ++i)
        dlg.button(TrendDialogId::DayForward)->click();
    // Read only after the clicks, since each of them changes which points are shown.
    const auto& hovers = dlg.chart()->hoverEntries();
    if (hovers.size() > 3) {
        const QPoint at(hovers[hovers.size() / 2].at.x, hovers[hovers.size() / 2].at.y);
        QTest::mouseMove(dlg.chart(), at);
        // Also sent directly, so that the callout does not depend on the platform delivering the
        // pointer movement above.
        QMouseEvent move(QEvent::MouseMove, QPointF(at), dlg.chart()->mapToGlobal(QPointF(at)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(dlg.chart(), &move);
    }
    // Handles what is still pending, such as repaints, before the picture is taken.
    QApplication::processEvents();
    const bool ok = dlg.grab().save(out);
    std::error_code ec;
    // With an error code the removal does not throw, and a file that was never written is no
    // error.
    fs::remove(ini, ec);
    std::printf("%s %s\n", ok ? "saved" : "could not save", qPrintable(out));
    return ok ? 0 : 1;
}
