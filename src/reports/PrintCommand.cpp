/*
 * Refuses with a message while the case list is empty; otherwise runs the settings dialog to its
 * end and returns the preview that dialog holds.
 */
#include "reports/PrintCommand.h"

#include "base/Prompter.h"
#include "reports/CMainFrame.h"
#include "reports/CReportSettingDlg.h"
#include "session/Session.h"

CMainFrame* OpenReportPreview(QWidget* mainWindow, const PrintContext& context,
                              QWidget* settingsDialog) {
    return new CMainFrame(context, mainWindow, settingsDialog);
}

CMainFrame* RunPrintCommand(QWidget* mainWindow, const PrintContext& context) {
    if (context.session.cases().empty()) {
        context.prompter.inform(UiText::Of("MESSAGE", 1147), UiText::Of("CASE", 1174));
        return nullptr;
    }
    CReportSettingDlg dialog(context, mainWindow);
    dialog.exec();
    // Read after exec() has returned; the preview has to outlive this local dialog.
    return dialog.preview();
}
