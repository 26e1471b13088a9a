#include "cases/OtherInfoDialog.h"

#include "base/LanguageTable.h"
#include "session/Session.h"
#include "widgets/DialogUnits.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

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

    if (const CaseEntry* entry = ctx_.session.shownCase()) {
        copy_ = entry->header;
        if (IsPlainFileName(entry->fileName))
            if (const std::optional<CaseRecord> stored =
                    ReadCaseFile(ctx_.session.caseFolder() / entry->fileName))
                fileHeader_ = stored->header;
    }

    applyTexts();
    // An entry is the stored value (0 no, 1 yes); any other value selects nothing.
    smoke_->setCurrentIndex(copy_.smoke == 0 || copy_.smoke == 1 ? copy_.smoke : -1);
    drug_->setCurrentIndex(copy_.drug == 0 || copy_.drug == 1 ? copy_.drug : -1);
    const std::string serial = FieldText(copy_.deviceSerial);
    const QString shown = serial.empty()
                              ? QString::fromStdString(ctx_.language.text(kSection, 1158))
                              : QString::fromStdString(serial);
    serial_->setText(shown);
    // The hint is longer than the field: show its start, and all of it on hovering.
    serial_->setCursorPosition(0);
    serial_->setToolTip(shown);
}

void OtherInfoDialog::buildControls() {
    const DialogUnits du(font());
    setFixedSize(du.size(kTemplateWidth, kTemplateHeight));
    const auto place = [&](QWidget* w, int controlId, int x, int y, int width, int height) {
        w->setObjectName(Id(controlId));
        w->setGeometry(du.rect(x, y, width, height));
    };
    // A drop-down list's template height counts its open list; closed, it is an edit's height.
    constexpr int kClosedListHeight = 12;
    smokeLabel_ = new QLabel(this);
    place(smokeLabel_, id::SmokeLabel, 15, 19, 32, 8);
    smoke_ = new QComboBox(this);
    place(smoke_, id::SmokeList, 53, 20, 89, kClosedListHeight);
    drugLabel_ = new QLabel(this);
    place(drugLabel_, id::DrugLabel, 15, 41, 32, 8);
    drug_ = new QComboBox(this);
    place(drug_, id::DrugList, 53, 40, 89, kClosedListHeight);
    serialLabel_ = new QLabel(this);
    place(serialLabel_, id::SerialLabel, 15, 63, 32, 8);
    serial_ = new QLineEdit(this);
    serial_->setReadOnly(true);
    place(serial_, id::SerialEdit, 53, 61, 90, 12);
    ok_ = new QPushButton(this);
    ok_->setDefault(true);
    place(ok_, id::Ok, 7, 81, 50, 14);
    cancel_ = new QPushButton(this);
    place(cancel_, id::Cancel, 114, 81, 50, 14);
    connect(ok_, &QPushButton::clicked, this, &OtherInfoDialog::onOk);
    connect(cancel_, &QPushButton::clicked, this, &OtherInfoDialog::reject);
}

void OtherInfoDialog::applyTexts() {
    const auto t = [this](int textId) {
        return QString::fromStdString(ctx_.language.text(kSection, textId));
    };
    setWindowTitle(t(1175));
    smokeLabel_->setText(t(1151));
    drugLabel_->setText(t(1154));
    serialLabel_->setText(t(1156));
    ok_->setText(t(132));
    cancel_->setText(t(133));
    for (QComboBox* list : {smoke_, drug_}) {
        list->clear();
        list->addItems({t(1152), t(1153)});
    }
}

void OtherInfoDialog::onOk() {
    // No selection counts as "No".
    copy_.drug = drug_->currentIndex() == 1 ? 1 : 0;
    copy_.smoke = smoke_->currentIndex() == 1 ? 1 : 0;
    if (ctx_.session.shownCase()) {
        const auto i = static_cast<std::size_t>(ctx_.session.shownIndex());
        CaseHeader toFile = fileHeader_.value_or(copy_);
        toFile.drug = copy_.drug;
        toFile.smoke = copy_.smoke;
        // The list keeps its own form of the header (its date text is the normalised one).
        ctx_.session.SaveHeader(i, toFile, copy_);
    }
    accept();
}
