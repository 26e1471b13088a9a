/*
 * Builds a modal form from a TestMark and reads the controls back into one. The constructor fills
 * the controls from the initial mark, of which a copy is kept; mark() starts from that copy and
 * replaces what the controls can express. Positions double as stored values: row k of the
 * usual-comment list is UsualComment k, and box k is reason bit k. Changing the order of rows or
 * boxes therefore changes what gets stored.
 */
#include "cases/TestMarkDialog.h"

#include "base/LanguageTable.h"
#include "cases/DialogButtonTexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

namespace {

// The text without its mnemonic marker, as a screen reader says the control's name.
QString Plain(QString text) {
    // Only an ampersand not followed by another is removed: "Co&mment:" becomes "Comment:", and
    // the doubled "&&" of a literal ampersand becomes "&".
    return text.remove(QRegularExpression("&(?!&)"));
}

} // namespace

TestMarkDialog::TestMarkDialog(const TestMark& initial, int tests, const LanguageTable& language,
                               QWidget* parent)
    : QDialog(parent), initial_(initial) {
    setModal(true);
    const auto t = [&language](const char* section, int id) {
        return QString::fromStdString(language.text(section, id));
    };
    const char* c = kTestMarkTextSection;
    setWindowTitle(t(c, kTextMarkTestsTitle));

    auto* form = new QFormLayout;
    // A labelled control: the label's mnemonic moves to it, and it is named after the label.
    const auto row = [&](int textId, QWidget* field) {
        auto* label = new QLabel(t(c, textId), this);
        label->setBuddy(field);
        field->setAccessibleName(Plain(label->text()));
        form->addRow(label, field);
    };
    phase_ = new QComboBox(this);
    phase_->setObjectName("markPhase");
    phase_->addItems({t(c, kTextMarkBaseline), t(c, kTextMarkAfter)});
    phase_->setCurrentIndex(initial.phase == TestPhase::PostBronchodilator ? 1 : 0);
    row(kTextMarkPhase, phase_);

    usual_ = new QComboBox(this);
    usual_->setObjectName("markUsualComment");
    usual_->addItem(t(c, kTextMarkNoComment));
    // Rows are added in the enum's order after "(none)" at row 0, because mark() takes the row
    // index as the stored number.
    for (int k = 1; k < static_cast<int>(UsualComment::Count); ++k)
        usual_->addItem(t(c, UsualCommentTextId(static_cast<UsualComment>(k))));
    // A number beyond the last row leaves the list with no selection (index -1), which mark()
    // recognises.
    usual_->setCurrentIndex(static_cast<int>(initial.usual));
    row(kTextMarkUsualComment, usual_);

    comment_ = new QLineEdit(this);
    comment_->setObjectName("markComment");
    comment_->setText(QString::fromStdString(initial.comment));
    // As much as the database keeps: typing or pasting past it is refused, and no NUL goes in.
    connect(comment_, &QLineEdit::textEdited, this, [this](const QString& typed) {
        QString text = typed;
        text.remove(QChar(0));
        // The limit counts UTF-8 bytes, not characters: 499 bytes plus a two-byte letter make 501,
        // and one chop returns to 499. A surrogate pair goes as a whole, since half of one is not
        // a valid character.
        while (text.toUtf8().size() > static_cast<qsizetype>(kMaxTestCommentBytes))
            text.chop(text.size() >= 2 && text.back().isLowSurrogate() ? 2 : 1);
        if (text != typed) {
            // setText moves the cursor to the end, so its place is noted first and held within the
            // shortened text. setText does not emit textEdited, so this handler does not call
            // itself.
            const int cursor = std::min(comment_->cursorPosition(), int(text.size()));
            comment_->setText(text);
            comment_->setCursorPosition(cursor);
        }
    });
    row(kTextMarkComment, comment_);

    auto* group = new QGroupBox(t(c, kTextMarkNotAcceptable), this);
    auto* boxes = new QVBoxLayout(group);
    for (int bit = 0; bit < 5; ++bit) {
        const auto reason = static_cast<NotAcceptableReason>(1u << bit);
        auto* box = new QCheckBox(t(c, ReasonTextId(reason)), group);
        box->setObjectName(QString("markReason%1").arg(bit));
        box->setChecked((initial.notAcceptable & reason) != 0);
        boxes->addWidget(box);
        reasons_[static_cast<std::size_t>(bit)] = box;
    }

    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(t("OTHERDLG", kTextButtonOk), QDialogButtonBox::AcceptRole);
    ok_->setObjectName("markOk");
    ok_->setDefault(true);
    buttons->addButton(t("OTHERDLG", kTextButtonCancel), QDialogButtonBox::RejectRole)
        ->setObjectName("markCancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    if (tests > 1) {
        char count[160];
        // The translated text is the format and has to hold one %d for the int; a result longer
        // than the buffer is cut.
        std::snprintf(count, sizeof count, language.text(c, kTextMarkTestCount).c_str(), tests);
        auto* note = new QLabel(QString::fromUtf8(count), this);
        note->setObjectName("markCount");
        note->setWordWrap(true);
        layout->addWidget(note);
    }
    layout->addLayout(form);
    layout->addWidget(group);
    layout->addWidget(buttons);
}

TestMark TestMarkDialog::mark() const {
    TestMark m = initial_;
    if (phase_->currentIndex() >= 0)
        m.phase = phase_->currentIndex() == 1 ? TestPhase::PostBronchodilator : TestPhase::Baseline;
    // Index -1 gives nullopt, so the initial number stays.
    if (const std::optional<UsualComment> usual = UsualCommentOf(usual_->currentIndex()))
        m.usual = *usual;
    m.comment = comment_->text().trimmed().toStdString();
    // Bits the boxes do not show (a newer program's reasons) stay as they were.
    std::uint32_t reasons = m.notAcceptable & ~kAllNotAcceptableReasons;
    // The known bits are rebuilt from the boxes alone, so unticking clears a bit: 0x24 with the
    // leak box unticked becomes 0x20.
    for (int bit = 0; bit < 5; ++bit)
        if (reasons_[static_cast<std::size_t>(bit)]->isChecked())
            reasons |= 1u << bit;
    m.notAcceptable = reasons;
    return m;
}
