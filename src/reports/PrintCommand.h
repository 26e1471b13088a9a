// The main window's Print button: the report settings dialog, and on its OK the print preview.
// Everything the report reads is the application's, handed in by reference.
#pragma once

#include <QString>
#include <filesystem>
#include <functional>

class PreviewWindow;
class LanguageTable;
class Prompter;
class QWidget;
class Session;
struct SystemSettings;
struct TrendView;

struct PrintContext {
    Session& session; // the case list, the report selection and the diagnosis note
    SystemSettings& settings;
    const std::filesystem::path& settingsFile; // System.ini (the trend dialog stores colours)
    const LanguageTable& language;
    Prompter& prompter;
    TrendView& trendView; // the trend the report draws, written by the trend dialog
    // The file the preview's PDF button writes; empty: cancelled. Without it, the platform's save
    // dialog.
    std::function<QString()> choosePdfFile = {};
};

// With no case MESSAGE/1147; otherwise the report settings dialog, modally over `mainWindow`.
// On its OK the preview is open (it hides the main window and shows it again when it closes)
// and is returned; otherwise null. The context must outlive the preview.
PreviewWindow* RunPrintCommand(QWidget* mainWindow, const PrintContext& context);

// Opens the preview of the report the session's selection describes, as the report settings
// dialog's OK does.
PreviewWindow* OpenReportPreview(QWidget* mainWindow, const PrintContext& context,
                                 QWidget* settingsDialog = nullptr);
