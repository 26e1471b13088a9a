// How a report is made, in one place: the main window's Print opens the report settings dialog;
// its trend box opens the trend dialog, whose date range goes back into the settings dialog; its
// OK starts the report's diagnosis (the one kept for its cases, or an empty one) and opens the
// print preview, whose Diagnose opens the diagnosis dialog; a report printed or exported keeps
// its diagnosis. The dialogs know nothing of each other: this file joins them.
#pragma once

#include "reports/ReportContext.h"

class PreviewWindow;
class QWidget;

// With no case MESSAGE/1147; otherwise the report settings dialog, modally over `mainWindow`.
// On its OK the preview is open (it hides the main window and shows it again when it closes)
// and is returned; otherwise null. The context must outlive the preview.
PreviewWindow* RunReportFlow(QWidget* mainWindow, const ReportContext& context);

// Opens the preview of the report the session's selection describes, as the settings dialog's
// OK does (without starting a new diagnosis).
PreviewWindow* OpenReportPreview(QWidget* mainWindow, const ReportContext& context);
