/*
 * Turns away an empty case list with a message before the settings dialog is built, then returns
 * whatever preview the dialog opened; the other function constructs that window directly.
 */
#include "reports/PrintCommand.h"

#include "base/Prompter.h"
#include "reports/PreviewWindow.h"
#include "reports/ReportSettingsDialog.h"
#include "session/Session.h"

PreviewWindow* OpenReportPreview(QWidget* mainWindow, const PrintContext& context,
                                 QWidget* settingsDialog) {
    return new PreviewWindow(context, mainWindow, settingsDialog);
}

PreviewWindow* RunPrintCommand(QWidget* mainWindow, const PrintContext& context) {
    if (context.session.cases().empty()) {
        context.prompter.inform(UiText::Of("MESSAGE", 1147), UiText::Of("CASE", 1174));
        return nullptr;
    }
    // The dialog lives on the stack, so its preview is read before it goes.
    ReportSettingsDialog dialog(context, mainWindow);
    dialog.exec();
    return dialog.preview();
}
