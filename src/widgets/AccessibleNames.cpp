/*
 * Turns the visible captions of a window into names for screen readers and into Alt+letter
 * shortcuts. A label's text is stripped to plain words, which become the accessible name of its
 * field, and buttons without a mnemonic get a character that is still free. The list box interface
 * installed at the end reads the same accessible name back, so naming a field and the factory work
 * together. Captions are read as they stand at the call.
 */
#include "widgets/AccessibleNames.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <algorithm>

QString PlainLabelText(QString text) {
    // The whole "(&X)" mark has to go first, while its '&' still tells it from ordinary brackets.
    static const QRegularExpression mark(QStringLiteral("\\(&.\\)"));
    text.remove(mark);
    // Doubled ampersands are parked as U+0001 so that removing the single ones spares them: "R&&D
    // &name:" ends as "R&D name".
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QChar(1), QLatin1Char('&'));
    text = text.trimmed();
    // U+FF1A is the full-width colon of Chinese captions. Trimming in each round also drops a
    // space before the colon.
    while (text.endsWith(QLatin1Char(':')) || text.endsWith(QChar(0xFF1A)))
        text = text.chopped(1).trimmed();
    return text;
}

void NameField(QWidget* field, const QString& name) {
    const QString plain = PlainLabelText(name);
    field->setAccessibleName(plain);
    if (auto* box = qobject_cast<QComboBox*>(field); box && box->lineEdit())
        box->lineEdit()->setAccessibleName(plain);
}

QString WithMnemonic(QString caption, char key) {
    // The text's own ampersands are doubled before the mark goes in; the other way round the
    // mark's '&' would be doubled too and show as a character.
    caption.replace(QLatin1String("&"), QLatin1String("&&"));
    const qsizetype at = caption.indexOf(QChar(key), 0, Qt::CaseInsensitive);
    if (at >= 0)
        return caption.insert(at, QLatin1Char('&'));
    const QString mark = QStringLiteral("(&") + QChar(key) + QLatin1Char(')');
    qsizetype end = caption.size();
    // Steps back over final colons, so that "Name:" with the key X becomes "Name(&X):".
    while (end > 0 && (caption[end - 1] == QLatin1Char(':') || caption[end - 1] == QChar(0xFF1A)))
        --end;
    return caption.insert(end, mark);
}

namespace {

// The letter after a single '&' ("&&" is a plain '&'), upper case; 0 for none.
QChar MnemonicOf(const QString& text) {
    // Stops one short of the end, because a trailing '&' has no letter after it. Pairs are skipped
    // whole, so "R&&&D" yields D.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text[i + 1].toUpper();
    }
    return {};
}

} // namespace

void AssignMnemonics(QWidget* window, std::initializer_list<const QWidget*> skip) {
    QString used;
    const auto textOf = [](QWidget* w) {
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            return b->text();
        if (auto* l = qobject_cast<QLabel*>(w))
            return l->text();
        return QString();
    };
    // Every mnemonic already present is collected before the first new one is given out; otherwise
    // a button early in the list could take the letter of a label further down. Buttons in `skip`
    // count here too.
    const QList<QWidget*> all = window->findChildren<QWidget*>();
    for (QWidget* w : all)
        if (const QChar m = MnemonicOf(textOf(w)); !m.isNull())
            used += m;
    for (QWidget* w : all) {
        auto* button = qobject_cast<QAbstractButton*>(w);
        if (!button || std::find(skip.begin(), skip.end(), w) != skip.end() ||
            button->text().trimmed().isEmpty() || !MnemonicOf(button->text()).isNull())
            continue;
        char key = 0;
        // The limit of 128 keeps the conversion to char exact and leaves captions without such
        // characters to the fallback below.
        for (const QChar c : button->text())
            if (c.isLetterOrNumber() && c.unicode() < 128 && !used.contains(c.toUpper())) {
                key = char(c.toUpper().unicode());
                break;
            }
        // Ends at the first free letter. With A to Z all taken, key stays 0 and the button keeps
        // its caption.
        for (char c = 'A'; !key && c <= 'Z'; ++c)
            if (!used.contains(QLatin1Char(c)))
                key = c;
        if (!key)
            continue;
        // Noted at once for the buttons that follow: with nothing taken, "Open" gets O and
        // "Options" then gets P.
        used += QLatin1Char(key);
        button->setText(WithMnemonic(button->text(), key));
    }
}

void LabelField(QLabel* label, QWidget* field, char key) {
    // A label that already holds an '&' keeps its text, so a repeated call adds no second mark.
    if (!label->text().contains(QLatin1Char('&')))
        label->setText(WithMnemonic(label->text(), key));
    LabelField(label, field);
}

void LabelField(QLabel* label, QWidget* field) {
    label->setBuddy(field);
    NameField(field, label->text());
}

namespace {

// A list box as a screen reader should see it: its name is the name the window gave it (or its
// buddy label's words), its value the entry shown. Focus and pressing stay Qt's own.
class AccessibleComboBox : public QAccessibleWidget {
public:
    explicit AccessibleComboBox(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        // The cast holds because the constructor accepts nothing but a QComboBox.
        auto* box = static_cast<QComboBox*>(widget());
        switch (t) {
        case QAccessible::Name:
            return box->accessibleName().isEmpty() ? QAccessibleWidget::text(t)
                                                   : box->accessibleName();
        case QAccessible::Value:
            return box->isEditable() && box->lineEdit() ? box->lineEdit()->text()
                                                        : box->currentText();
        default:
            return QAccessibleWidget::text(t);
        }
    }
};

// Qt asks with the object's own class name and then with those of its base classes, so a class
// derived from QComboBox gets here too unless another factory answers first. Null passes the
// question on.
QAccessibleInterface* Factory(const QString& className, QObject* object) {
    if (className == QLatin1String("QComboBox"))
        if (auto* box = qobject_cast<QComboBox*>(object))
            return new AccessibleComboBox(box);
    return nullptr;
}

} // namespace

void InstallAccessibleWidgets() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(Factory);
}
