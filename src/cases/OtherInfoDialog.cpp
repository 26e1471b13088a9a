/*
 * Shows two yes/no choices and a read-only serial number for the shown case, and writes the
 * choices back on OK. The constructor builds the controls, takes one header from the case list and
 * another from the case file, fills in texts and values, and lays everything out last. The list's
 * header feeds the controls; the file's header is kept so that OK can change two fields of it and
 * hand both forms to SaveHeader. Cancel closes without saving.
 */
#include "cases/OtherInfoDialog.h"

#include "base/LanguageTable.h"
#include "base/Prompter.h"
#include "cases/DialogButtonTexts.h"
#include "cases/PatientFieldTexts.h"
#include "cases/ShownCase.h"
#include "widgets/AccessibleNames.h"
#include "widgets/DialogUnits.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

namespace id = OtherInfoDialogId;

namespace {

constexpr const char* kSection = "OTHERDLG";

QString Id(int id) {
    return QString::number(id);
}

} // namespace

OtherInfoDialog::OtherInfoDialog(const OtherInfoDialogContext& context, QWidget* parent)
    : QDialog(parent), ctx_(context), copy_(DefaultCaseHeader()) {
    setModal(true);
    buildControls();

    // With no case shown, copy_ keeps the default header. The file is read under the name the scan
    // found, and only if that is a plain name; when it cannot be read, fileHeader_ stays empty and
    // onOk falls back to copy_.
    if (const CaseEntry* entry = ctx_.shown.shownCase()) {
        copy_ = entry->header;
        if (IsPlainFileName(entry->fileName))
            if (const std::optional<CaseRecord> stored =
                    ReadCaseFile(ctx_.shown.caseFolder() / entry->fileName))
                fileHeader_ = stored->header;
    }

    // Must come before the selections, because it clears and refills both lists, which would drop
    // a selection made earlier.
    applyTexts();
    // An entry is the stored value (0 no, 1 yes); any other value selects nothing.
    smoke_->setCurrentIndex(copy_.smoke == 0 || copy_.smoke == 1 ? copy_.smoke : -1);
    drug_->setCurrentIndex(copy_.drug == 0 || copy_.drug == 1 ? copy_.drug : -1);
    const std::string serial = FieldText(copy_.deviceSerial);
    serial_->setText(QString::fromStdString(serial));
    // setText leaves the cursor at the end, so a long serial number would show its tail; this
    // brings its start into view, and the tooltip holds the whole text.
    serial_->setCursorPosition(0);
    serial_->setToolTip(serial_->text());
    // Without a serial number the field stays empty and the hint says why, in full.
    hint_->setVisible(serial.empty());
    // Comes last because the layout measures the label texts and depends on whether the hint is
    // hidden.
    placeControls();
}

void OtherInfoDialog::buildControls() {
    const auto make = [this](QWidget* w, int controlId) {
        w->setObjectName(Id(controlId));
        return w;
    };
    smokeLabel_ = new QLabel(this);
    make(smokeLabel_, id::SmokeLabel);
    smoke_ = new QComboBox(this);
    make(smoke_, id::SmokeList);
    drugLabel_ = new QLabel(this);
    make(drugLabel_, id::DrugLabel);
    drug_ = new QComboBox(this);
    make(drug_, id::DrugList);
    serialLabel_ = new QLabel(this);
    make(serialLabel_, id::SerialLabel);
    serial_ = new QLineEdit(this);
    serial_->setReadOnly(true);
    make(serial_, id::SerialEdit);
    hint_ = new QLabel(this);
    hint_->setObjectName("serialHint");
    hint_->setWordWrap(true);
    hint_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ok_ = new QPushButton(this);
    // Makes Enter in the dialog press OK.
    ok_->setDefault(true);
    make(ok_, id::Ok);
    cancel_ = new QPushButton(this);
    make(cancel_, id::Cancel);
    connect(ok_, &QPushButton::clicked, this, &OtherInfoDialog::onOk);
    connect(cancel_, &QPushButton::clicked, this, &OtherInfoDialog::reject);
}

void OtherInfoDialog::placeControls() {
    // The template's places, with the label column as wide as its longest text needs and the
    // hint's lines between the serial row and the buttons.
    const DialogUnits du(font());
    int labels = du.x(32);
    for (const QLabel* l : {smokeLabel_, drugLabel_, serialLabel_})
        labels = std::max(labels, l->fontMetrics().horizontalAdvance(l->text()) + 2);
    // How far the label column outgrew its template width. If du.x(32) is 56 pixels and the
    // longest label needs 70, labels is 72 and shift 16: the fields and Cancel move right by 16
    // and the dialog widens by 16, while OK keeps its left edge.
    const int shift = labels - du.x(32);
    const int width = du.x(kTemplateWidth) + shift;
    // A drop-down list's template height counts its open list; closed, it is an edit's height.
    constexpr int kClosedListHeight = 12;
    smokeLabel_->setGeometry(du.x(15), du.y(19), labels, du.y(8));
    smoke_->setGeometry(du.rect(53, 20, 89, kClosedListHeight).translated(shift, 0));
    drugLabel_->setGeometry(du.x(15), du.y(41), labels, du.y(8));
    drug_->setGeometry(du.rect(53, 40, 89, kClosedListHeight).translated(shift, 0));
    serialLabel_->setGeometry(du.x(15), du.y(63), labels, du.y(8));
    serial_->setGeometry(du.rect(53, 61, 90, 12).translated(shift, 0));
    int below = 0;
    // isHidden rather than isVisible: the constructor runs this before the dialog is on screen,
    // when isVisible is false for every child, even a hint that is meant to show.
    if (!hint_->isHidden()) {
        const int hintWidth = width - 2 * du.x(15);
        // Gives a usable height because buildControls turned word wrap on; without wrapping a
        // label has no height that depends on its width.
        const int hintHeight = hint_->heightForWidth(hintWidth);
        hint_->setGeometry(du.x(15), du.y(76), hintWidth, hintHeight);
        // The distance the buttons must drop to stay 4 units clear of the hint. In dialog units, a
        // hint 16 high ends at 92, plus 4 is 96, less the buttons' top at 81 is 15. A very low
        // hint can make this negative, so the uses below clamp it to 0 and the buttons never rise
        // above their template place.
        below = du.y(76) + hintHeight + du.y(4) - du.y(81);
    }
    ok_->setGeometry(du.rect(7, 81, 50, 14).translated(0, std::max(0, below)));
    cancel_->setGeometry(du.rect(114, 81, 50, 14).translated(shift, std::max(0, below)));
    setFixedSize(width, du.y(kTemplateHeight) + std::max(0, below));
}

// Section OTHERDLG.
constexpr int kTextTitle = 1175;       // "Other information"
constexpr int kTextSmoker = 1151;      // "Smoker:"
constexpr int kTextMedication = 1154;  // "Medication:"
constexpr int kTextSerial = 1156;      // "Serial:"
constexpr int kTextSerialEmpty = 1158; // the serial number is empty: ask the administrator

void OtherInfoDialog::applyTexts() {
    const auto t = [this](int textId) {
        return QString::fromStdString(ctx_.language.text(kSection, textId));
    };
    setWindowTitle(t(kTextTitle));
    smokeLabel_->setText(t(kTextSmoker));
    drugLabel_->setText(t(kTextMedication));
    serialLabel_->setText(t(kTextSerial));
    hint_->setText(t(kTextSerialEmpty));
    LabelField(smokeLabel_, smoke_, 'S');
    LabelField(drugLabel_, drug_, 'M');
    LabelField(serialLabel_, serial_, 'E');
    ok_->setText(t(kTextButtonOk));
    cancel_->setText(t(kTextButtonCancel));
    for (QComboBox* list : {smoke_, drug_}) {
        // Clearing first keeps a repeated call from doubling the entries. "No" must stay first and
        // "Yes" second, since the index is used as the stored value.
        list->clear();
        list->addItems({t(kTextAnswerNo), t(kTextAnswerYes)});
    }
}

void OtherInfoDialog::onOk() {
    // No selection counts as "No".
    copy_.drug = drug_->currentIndex() == 1 ? 1 : 0;
    copy_.smoke = smoke_->currentIndex() == 1 ? 1 : 0;
    // The case is asked for again here, and its index is taken only once one is known to be shown.
    // Without one, the choices stay in copy_ and nothing is written.
    if (ctx_.shown.shownCase()) {
        const auto i = static_cast<std::size_t>(ctx_.shown.shownIndex());
        // Starting from the file's own header keeps its date text and other fields as they were on
        // disk; only the two choices are replaced.
        CaseHeader toFile = fileHeader_.value_or(copy_);
        toFile.drug = copy_.drug;
        toFile.smoke = copy_.smoke;
        // The list keeps its own form of the header (its date text is the normalised one).
        const auto failure = ctx_.shown.SaveHeader(i, toFile, copy_);
        if (failure && failure->reasonText != 0 && ctx_.prompter)
            ctx_.prompter->inform(
                UiText::Of("MESSAGE", kTextCaseFileNotSaved)
                    .withSuffix(failure->fileName + ": " +
                                ctx_.language.text("MESSAGE", failure->reasonText)),
                ErrorCaption());
    }
    // Runs whatever SaveHeader returned, so the dialog closes after a refused write too, once the
    // message has been given.
    accept();
}
