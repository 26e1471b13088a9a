// The other-information dialog: whether the patient of the main window's current case smokes or
// takes drugs, and the read-only serial number of the device that recorded the case (or why there
// is none). OK writes the two choices into the case file's header.
#pragma once

#include "cases/CaseStore.h"

#include <QDialog>
#include <filesystem>
#include <functional>
#include <optional>

class LanguageTable;
class Prompter;
class ShownCase;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// MESSAGE text that heads the reason a header was not written.
inline constexpr int kTextCaseFileNotSaved = 1200; // "The case file could not be saved:"

// Control ids of the dialog, kept as the controls' object names.
namespace OtherInfoDialogId {
inline constexpr int SmokeLabel = 1023, SmokeList = 1153, DrugLabel = 1035, DrugList = 1159,
                     SerialLabel = 1157, SerialEdit = 1009, Ok = 1, Cancel = 2;
} // namespace OtherInfoDialogId

// The case shown in the main window (the run's Session); the dialog reads the shown case when it
// opens and again on OK.
struct OtherInfoDialogContext {
    ShownCase& shown;
    const LanguageTable& language;
    // Says why a header was not written when the program refused the file (a link, a device);
    // a case file that is gone is passed over without a message.
    Prompter* prompter = nullptr;
};

class OtherInfoDialog : public QDialog {
    Q_OBJECT
public:
    // The template's size in dialog units.
    static constexpr int kTemplateWidth = 171;
    static constexpr int kTemplateHeight = 102;

    explicit OtherInfoDialog(const OtherInfoDialogContext& context, QWidget* parent = nullptr);

    // The dialog's own copy of the current case's header.
    const CaseHeader& workingCopy() const { return copy_; }

    QComboBox* smokeList() const { return smoke_; }
    QComboBox* drugList() const { return drug_; }
    QLineEdit* serialField() const { return serial_; }
    // Why the serial number is empty; hidden when the case has one.
    QLabel* serialHint() const { return hint_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    void buildControls();
    void placeControls();
    void applyTexts();
    void onOk();

    OtherInfoDialogContext ctx_;
    CaseHeader copy_;
    // The header as the case file holds it, read when the dialog opened: what OK writes back
    // with the two choices, so that no other byte of the file changes.
    std::optional<CaseHeader> fileHeader_;

    QLabel* smokeLabel_ = nullptr;
    QComboBox* smoke_ = nullptr;
    QLabel* drugLabel_ = nullptr;
    QComboBox* drug_ = nullptr;
    QLabel* serialLabel_ = nullptr;
    QLineEdit* serial_ = nullptr;
    QLabel* hint_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
