#include "widgets/AccessibleNames.h"

#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

QString PlainLabelText(QString text) {
    static const QRegularExpression mark(QStringLiteral("\\(&.\\)"));
    text.remove(mark);
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QChar(1), QLatin1Char('&'));
    text = text.trimmed();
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
    caption.replace(QLatin1String("&"), QLatin1String("&&"));
    const qsizetype at = caption.indexOf(QChar(key), 0, Qt::CaseInsensitive);
    if (at >= 0)
        return caption.insert(at, QLatin1Char('&'));
    const QString mark = QStringLiteral("(&") + QChar(key) + QLatin1Char(')');
    qsizetype end = caption.size();
    while (end > 0 && (caption[end - 1] == QLatin1Char(':') || caption[end - 1] == QChar(0xFF1A)))
        --end;
    return caption.insert(end, mark);
}

void LabelField(QLabel* label, QWidget* field, char key) {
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
