#include "reports/DiagnosisDialog.h"

#include "base/LanguageTable.h"
#include "widgets/AccessibleNames.h"
#include "widgets/DialogUnits.h"

#include <QDate>
#include <QDateEdit>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace id = DiagnosisDialogId;

namespace {

constexpr const char* kSection = "DIAGDLG";
constexpr int kTextTitle = 1173, kTextResult = 184, kTextDate = 185, kTextPhysician = 186,
              kTextOk = 132, kTextCancel = 133;

// Characters as the note counts them: code points, a line break being one.
qsizetype CharCount(const QString& s) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < s.size(); ++i)
        if (!s[i].isLowSurrogate())
            ++n;
    return n;
}

// The longest start of `s` with at most `count` characters.
QString LeftChars(const QString& s, qsizetype count) {
    qsizetype n = 0, i = 0;
    for (; i < s.size(); ++i) {
        if (!s[i].isLowSurrogate() && n++ == count)
            break;
    }
    return s.left(i);
}

// A multi-line edit that takes at most `limit` characters: a key or a paste that would go past
// it is refused (a paste keeps what still fits), as a limited edit of the platform does.
// A date edit that Tab leaves, as every other field: Qt's moves between the date's parts, so Tab
// stayed in it three times. The arrows still move between the parts.
class DayEdit : public QDateEdit {
public:
    using QDateEdit::QDateEdit;

protected:
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

class LimitedTextEdit : public QPlainTextEdit {
public:
    LimitedTextEdit(qsizetype limit, QWidget* parent) : QPlainTextEdit(parent), limit_(limit) {
        connect(this, &QPlainTextEdit::textChanged, this, [this] { enforce(); });
        // Tab moves on to the next control, as in every other field; Ctrl+Tab types a tab.
        setTabChangesFocus(true);
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Tab && (e->modifiers() & Qt::ControlModifier)) {
            if (room() >= 1)
                textCursor().insertText(QStringLiteral("\t"));
            e->accept();
            return;
        }
        QString typed = e->text();
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
            typed = QStringLiteral("\n");
        const bool inserts =
            (!typed.isEmpty() && typed.at(0).isPrint()) || typed == QStringLiteral("\n");
        if (inserts && room() < CharCount(typed)) {
            e->accept();
            return;
        }
        QPlainTextEdit::keyPressEvent(e);
    }
    void insertFromMimeData(const QMimeData* source) override {
        if (!source->hasText())
            return;
        const qsizetype room = this->room();
        if (room > 0)
            textCursor().insertText(LeftChars(source->text(), room));
    }

private:
    // Characters that can still go in, counting a selection as replaced.
    qsizetype room() const {
        return limit_ - CharCount(toPlainText()) + CharCount(textCursor().selectedText());
    }
    // Anything else that put too much in (an input method) is cut back.
    void enforce() {
        const QString text = toPlainText();
        if (CharCount(text) <= limit_)
            return;
        const QSignalBlocker block(this);
        setPlainText(LeftChars(text, limit_));
        moveCursor(QTextCursor::End);
    }

    qsizetype limit_;
};

QDate ToQDate(const DiagnosisDate& d) {
    const QDate q(d.year, d.month, d.day);
    return q.isValid() ? q : QDate::currentDate();
}

} // namespace

DiagnosisDate TodayDiagnosisDate() {
    const QDate d = QDate::currentDate();
    return {d.year(), d.month(), d.day()};
}

DiagnosisDialog::DiagnosisDialog(DiagnosisNote& note, const LanguageTable& language,
                                 QWidget* parent)
    : QDialog(parent), note_(note) {
    setModal(true);
    const DialogUnits u(font());
    setFixedSize(u.size(kTemplateWidth, kTemplateHeight));
    const auto text = [&](int textId) {
        return QString::fromStdString(language.text(kSection, textId));
    };
    const auto named = [](QWidget* w, int controlId) {
        w->setObjectName(QString::number(controlId));
        return w;
    };

    physicianLabel_ = new QLabel(text(kTextPhysician), this);
    named(physicianLabel_, id::PhysicianLabel)->setGeometry(u.rect(10, 12, 50, 10));
    physician_ = new QLineEdit(this);
    // The note keeps 49 characters; the edit takes no more, so nothing is cut unseen.
    physician_->setMaxLength(int(kPhysicianMaxChars));
    named(physician_, id::Physician)->setGeometry(u.rect(62, 10, 168, 13));

    dateLabel_ = new QLabel(text(kTextDate), this);
    named(dateLabel_, id::DateLabel)->setGeometry(u.rect(10, 30, 50, 10));
    date_ = new DayEdit(this);
    date_->setCalendarPopup(true);
    date_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    named(date_, id::Date)->setGeometry(u.rect(62, 28, 90, 13));

    resultGroup_ = new QGroupBox(text(kTextResult), this);
    named(resultGroup_, id::ResultGroup)->setGeometry(u.rect(7, 46, 226, 96));
    result_ = new LimitedTextEdit(qsizetype(kDiagnosisResultMaxChars), this);
    result_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    named(result_, id::Result)->setGeometry(u.rect(13, 58, 214, 78));

    ok_ = new QPushButton(text(kTextOk), this);
    named(ok_, id::Ok)->setGeometry(u.rect(50, 149, 50, 14));
    ok_->setDefault(true);
    cancel_ = new QPushButton(text(kTextCancel), this);
    named(cancel_, id::Cancel)->setGeometry(u.rect(140, 149, 50, 14));
    setWindowTitle(text(kTextTitle));
    LabelField(physicianLabel_, physician_, 'Y');
    LabelField(dateLabel_, date_, 'D');
    // The text has no label but its group's title.
    NameField(result_, resultGroup_->title());

    physician_->setText(QString::fromStdString(note_.physician));
    date_->setDate(ToQDate(note_.date));
    result_->setPlainText(QString::fromStdString(note_.result));

    connect(ok_, &QPushButton::clicked, this, &DiagnosisDialog::onOk);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void DiagnosisDialog::onOk() {
    SetPhysician(note_, physician_->text().toStdString());
    SetDiagnosisResult(note_, result_->toPlainText().toStdString());
    const QDate d = date_->date();
    note_.date = {d.year(), d.month(), d.day()};
    accept();
}

bool RunDiagnosisDialog(QWidget* parent, DiagnosisNote& note, const LanguageTable& language) {
    DiagnosisDialog dlg(note, language, parent);
    return dlg.exec() == QDialog::Accepted;
}
