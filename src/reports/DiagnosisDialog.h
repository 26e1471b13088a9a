// The diagnosis dialog: the physician, the date and the result text the report prints in its
// diagnosis band. It edits the run's DiagnosisNote, and only OK writes it back.
#pragma once

#include "reports/ReportTypes.h"

#include <QDialog>

class LanguageTable;
class QDateEdit;
class QLabel;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace DiagnosisDialogId {
inline constexpr int Physician = 1009, Date = 1165, Result = 1010, PhysicianLabel = 1161,
                     DateLabel = 1162, ResultGroup = 1166, Ok = 1, Cancel = 2;
} // namespace DiagnosisDialogId

class DiagnosisDialog : public QDialog {
    Q_OBJECT
public:
    // The dialog's size in dialog units.
    static constexpr int kTemplateWidth = 240;
    static constexpr int kTemplateHeight = 170;

    DiagnosisDialog(DiagnosisNote& note, const LanguageTable& language, QWidget* parent = nullptr);

    // Controls, for tests and the screenshots.
    QLineEdit* physicianEdit() const { return physician_; }
    QDateEdit* datePicker() const { return date_; }
    QPlainTextEdit* resultEdit() const { return result_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    void onOk();

    DiagnosisNote& note_;
    QLineEdit* physician_ = nullptr;
    QDateEdit* date_ = nullptr;
    QPlainTextEdit* result_ = nullptr;
    QLabel* physicianLabel_ = nullptr;
    QLabel* dateLabel_ = nullptr;
    QGroupBox* resultGroup_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// Runs the dialog modally on `note`; true when it ended with OK (the note then holds the entry).
bool RunDiagnosisDialog(QWidget* parent, DiagnosisNote& note, const LanguageTable& language);

// Today's date in the note's form.
DiagnosisDate TodayDiagnosisDate();
