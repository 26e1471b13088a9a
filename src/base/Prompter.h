// How core code asks and tells the user something. The window layer shows message boxes; tests
// answer from a script.
#pragma once

#include "base/UiText.h"

class Prompter {
public:
    enum class Answer { Yes, No, Cancel };

    virtual ~Prompter() = default;
    // A modal message with an OK button.
    virtual void inform(const UiText& text, const UiText& caption) = 0;
    // Yes/No question; true for Yes.
    virtual bool askYesNo(const UiText& text, const UiText& caption) = 0;
    // Yes/No question whose default button is No, for a step that cannot be undone (Return
    // does not take it); true for Yes.
    virtual bool askYesNoDefaultNo(const UiText& text, const UiText& caption) {
        return askYesNo(text, caption);
    }
    // OK/Cancel question; true for OK.
    virtual bool askOkCancel(const UiText& text, const UiText& caption) = 0;
    // Yes/No/Cancel question. Without a way to cancel (a command line) it is a Yes/No question.
    virtual Answer askYesNoCancel(const UiText& text, const UiText& caption) {
        return askYesNo(text, caption) ? Answer::Yes : Answer::No;
    }
};
