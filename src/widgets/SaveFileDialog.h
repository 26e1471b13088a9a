// The save dialog of every export (PDF, CSV, FHIR): it opens in the folder the last export went
// to (EXPORTFOLDER in System.ini), the first time in the user's documents folder
// (XDG_DOCUMENTS_DIR), else the home folder, with a suggested file name and a filter text from
// the language table; the folder of the file chosen is remembered for the next export. The name
// suggested is never that of another account's file or link there (SuggestedExportName).
#pragma once

#include <QString>
#include <filesystem>

class QWidget;
struct SystemSettings;

// Texts of the exports (section MESSAGE).
inline constexpr int kTextSavedAs = 1804;      // "Saved as %s": the status line after an export
inline constexpr int kTextPdfFilter = 1805;    // "PDF files (*.pdf)"
inline constexpr int kTextSavePdfTitle = 1806; // "Save the report as PDF"
inline constexpr int kTextReportStem = 1809;   // "report": the file name without user or case
inline constexpr int kTextCasesStem = 1810;    // "cases"
inline constexpr int kTextDateRange = 2000;    // "%s to %s": the days of an export's tests

struct SaveFileRequest {
    QString title;    // the dialog's title
    QString fileName; // suggested, without a folder: "Bob Li 2011-03-01.pdf"
    QString filter;   // "PDF files (*.pdf)", from the language table
    QString suffix;   // added when the operator types a name without one: "pdf"
};

// The folder the dialog opens in: EXPORTFOLDER while it is still a folder, else the documents
// folder when it exists, else the home folder.
QString SaveDialogFolder(const SystemSettings& settings);

// Runs the dialog modally; returns the file chosen, or "" when cancelled. The chosen file's
// folder is stored as EXPORTFOLDER (in memory even when System.ini cannot be written: an export
// must not fail over a setting).
QString ChooseSaveFile(QWidget* parent, SystemSettings& settings,
                       const std::filesystem::path& settingsFile, const SaveFileRequest& request);
