/*
 * Shows messages and questions as message boxes and turns the button pressed into an answer. Each
 * call blocks until its box is closed. Texts and captions are looked up anew for every box, so a
 * change of table shows from the next box on.
 */
#include "widgets/MessageBoxPrompter.h"

#include "base/LanguageTable.h"

#include <QMessageBox>

namespace {
// fromStdString reads the bytes as UTF-8, so the table has to deliver its texts in that encoding.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
} // namespace

// A message captioned "Error" (MESSAGE/139, and the same id of the other sections) is shown with
// the error icon, so that the icon says what the caption says; every other message informs.
void MessageBoxPrompter::inform(const UiText& text, const UiText& caption) {
    const QString title = Q(texts_->text(caption));
    if (caption.id == kTextError)
        QMessageBox::critical(parent_, title, Q(texts_->text(text)));
    else
        QMessageBox::information(parent_, title, Q(texts_->text(text)));
}

bool MessageBoxPrompter::askYesNo(const UiText& text, const UiText& caption) {
    return QMessageBox::question(parent_, Q(texts_->text(caption)), Q(texts_->text(text)),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// Enter presses the default button, here No, so a hasty Enter does not confirm.
bool MessageBoxPrompter::askYesNoDefaultNo(const UiText& text, const UiText& caption) {
    return QMessageBox::question(parent_, Q(texts_->text(caption)), Q(texts_->text(text)),
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

bool MessageBoxPrompter::askOkCancel(const UiText& text, const UiText& caption) {
    return QMessageBox::question(parent_, Q(texts_->text(caption)), Q(texts_->text(text)),
                                 QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

Prompter::Answer MessageBoxPrompter::askYesNoCancel(const UiText& text, const UiText& caption) {
    const auto button = QMessageBox::question(
        parent_, Q(texts_->text(caption)), Q(texts_->text(text)),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (button == QMessageBox::Yes)
        return Answer::Yes;
    // Escape and closing the box report Cancel, so No is returned only when that button was
    // pressed.
    return button == QMessageBox::No ? Answer::No : Answer::Cancel;
}
