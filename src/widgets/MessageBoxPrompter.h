// Prompter on QMessageBox: texts and captions are looked up in the language table when shown.
#pragma once

#include "base/Prompter.h"

#include <QPointer>
#include <QWidget>

class LanguageTable;

class MessageBoxPrompter : public Prompter {
public:
    MessageBoxPrompter(const LanguageTable& texts, QWidget* parent)
        : texts_(&texts), parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    // The table to look texts up in from now on (start-up hands over its final table).
    void setTexts(const LanguageTable& texts) { texts_ = &texts; }

    void inform(const UiText& text, const UiText& caption) override;
    bool askYesNo(const UiText& text, const UiText& caption) override;
    bool askYesNoDefaultNo(const UiText& text, const UiText& caption) override;
    bool askOkCancel(const UiText& text, const UiText& caption) override;
    Answer askYesNoCancel(const UiText& text, const UiText& caption) override;

private:
    const LanguageTable* texts_;
    // Not owned; outlived by the prompter at shutdown, so a box shown then has no parent.
    QPointer<QWidget> parent_;
};
