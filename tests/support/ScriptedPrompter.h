// A Prompter for tests: records every message and answers questions from a script. A question
// with no scripted answer, or any message when `expectNone` is set, is recorded as unexpected so
// the test can fail on it.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "base/Prompter.h"

class ScriptedPrompter : public Prompter {
public:
    enum class Kind { Inform, YesNo, OkCancel };
    struct Shown {
        Kind kind;
        UiText text;
        UiText caption;
    };

    // Answers for the next questions, in order.
    void answer(bool yes) { answers_.push_back(yes); }

    void inform(const UiText& text, const UiText& caption) override;
    bool askYesNo(const UiText& text, const UiText& caption) override;
    bool askOkCancel(const UiText& text, const UiText& caption) override;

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
    }

private:
    bool next();
    std::vector<Shown> shown_;
    std::deque<bool> answers_;
    int unexpected_ = 0;
};
