// kx30-print-shot: the report settings dialog, the print preview with its toolbar and the
// diagnosis dialog, saved as pictures for the README. Run by hand (make-screenshots.sh does):
//   QT_QPA_PLATFORM=offscreen kx30-print-shot --language Chinese --out-dir docs/screenshots
#include "PrintWorld.h"
#include "reports/DiagnosisDialog.h"
#include "reports/PreviewWindow.h"
#include "reports/ReportFlow.h"
#include "reports/ReportSettingsDialog.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>

namespace {

// Handles waiting events first, so the widget is laid out before it is grabbed. A failed save is
// reported on stderr and passed back, not thrown.
bool Save(QWidget* w, const QString& file) {
    QCoreApplication::processEvents();
    const bool ok = w->grab().save(file);
    std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "wrote" : "could not write",
                 qPrintable(file));
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    InstallFontSubstitutions();
    std::string language = "English";
    QString outDir = ".";
    const QStringList args = app.arguments();
    // Options are read in pairs, and a last option without its value is ignored: "--language"
    // alone gives i + 1 = 2 with a size of 2, so the loop does not start.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--language")
            language = args[i + 1].toStdString();
        else if (args[i] == "--out-dir")
            outDir = args[i + 1];
    }
    const QString suffix = language == "Chinese" ? "-chinese.png" : "-english.png";
    PrintWorld w(Days(8), language.c_str());
    w.settings.hospital = language == "Chinese" ? "人民医院" : "City Hospital";
    w.session.ShowCase(1);
    bool ok = true;

    ReportSettingsDialog settings(w.context, w.mainWindow.get());
    settings.show();
    // The results are gathered with &=, so one failure does not stop the later pictures but still
    // makes the exit code 1.
    ok &= QTest::qWaitForWindowExposed(&settings);
    ok &= Save(&settings, outDir + "/report-settings" + suffix);

    w.session.reportSelection() = {ReportMode::CasesAndTrend, {0, 1}};
    // Starts from an empty note with a fixed day, so the preview's picture does not change with
    // the day it is taken.
    w.session.diagnosisNote() = ClearedDiagnosisNote({2026, 12, 18});
    PreviewWindow* frame = OpenReportPreview(w.mainWindow.get(), w.context);
    // The preview opens maximised, so it is made a normal window before it gets the picture's
    // size.
    frame->showNormal();
    frame->resize(1000, 820);
    QTest::qWait(200);
    ok &= Save(frame, outDir + "/print-preview" + suffix);

    // A reference into the session: the texts set here are what the dialog below shows. The
    // preview's picture is already saved.
    DiagnosisNote& note = w.session.diagnosisNote();
    SetPhysician(note, language == "Chinese" ? "王医生" : "Dr Wang");
    SetDiagnosisResult(note, language == "Chinese"
                                 ? "肺通气功能正常。\nFEV1与FVC均在预计值范围内。"
                                 : "Normal ventilatory function.\nFEV1 and FVC within predicted "
                                   "limits.");
    {
        DiagnosisDialog diagnosis(note, w.language);
        diagnosis.show();
        ok &= QTest::qWaitForWindowExposed(&diagnosis);
        ok &= Save(&diagnosis, outDir + "/diagnosis-dialog" + suffix);
    }
    delete frame;
    return ok ? 0 : 1;
}
