// A Prompter for tests: records every message and answers questions from a script. A question
// with no scripted answer is recorded as unexpected, and the prompter ends the test program with
// a report of that question when it is destroyed, unless the test said it expects such questions
// (allowUnanswered) — so a question nobody scripted can never pass unnoticed.
#pragma once

#include "base/Prompter.h"

#include <deque>
#include <string>
#include <vector>

class ScriptedPrompter : public Prompter {
public:
    ScriptedPrompter() = default;
    ScriptedPrompter(const ScriptedPrompter&) = delete;
    ScriptedPrompter& operator=(const ScriptedPrompter&) = delete;
    ~ScriptedPrompter() override;

    enum class Kind { Inform, YesNo, YesNoDefaultNo, OkCancel, YesNoCancel };
    struct Shown {
        Kind kind;
        UiText text;
        UiText caption;
    };

    // Answers for the next questions, in order.
    void answer(bool yes) { answers_.push_back(yes ? Answer::Yes : Answer::No); }
    // An answer for a Yes/No/Cancel question (Yes and No also answer the two-way questions).
    void answer(Answer a) { answers_.push_back(a); }
    // The test expects questions without a scripted answer (each is answered no / cancel).
    void allowUnanswered() { allowUnanswered_ = true; }

    void inform(const UiText& text, const UiText& caption) override;
    bool askYesNo(const UiText& text, const UiText& caption) override;
    bool askYesNoDefaultNo(const UiText& text, const UiText& caption) override;
    bool askOkCancel(const UiText& text, const UiText& caption) override;
    Answer askYesNoCancel(const UiText& text, const UiText& caption) override;

    const std::vector<Shown>& shown() const { return shown_; }
    // Ids of the texts shown, in order (0 for literal texts).
    std::vector<int> shownIds() const;
    // Questions asked without a scripted answer.
    int unexpected() const { return unexpected_; }
    bool allAnswersUsed() const { return answers_.empty(); }
    void clear() {
        shown_.clear();
        answers_.clear();
        unexpected_ = 0;
        unanswered_.clear();
    }

private:
    Answer next();
    std::vector<Shown> shown_;
    std::deque<Answer> answers_;
    int unexpected_ = 0;
    std::vector<UiText> unanswered_;
    bool allowUnanswered_ = false;
};
