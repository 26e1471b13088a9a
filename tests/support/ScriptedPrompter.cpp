/*
 * Records each message in shown_ and takes the answers to questions from the front of a queue. The
 * ask methods record first and then call next(), which reads the last record when the queue is
 * empty. Questions that found no answer are kept for the destructor, which reports them and
 * aborts.
 */
#include "ScriptedPrompter.h"

#include <cstdio>
#include <cstdlib>

ScriptedPrompter::~ScriptedPrompter() {
    if (unanswered_.empty() || allowUnanswered_)
        return;
    for (const UiText& t : unanswered_)
        std::fprintf(stderr, "ScriptedPrompter: a question nobody answered: %s/%d \"%s\"\n",
                     t.section.c_str(), t.id, t.literal.c_str());
    std::fflush(stderr);
    std::abort();
}

void ScriptedPrompter::inform(const UiText& text, const UiText& caption) {
    shown_.push_back({Kind::Inform, text, caption});
}

bool ScriptedPrompter::askYesNo(const UiText& text, const UiText& caption) {
    shown_.push_back({Kind::YesNo, text, caption});
    // A scripted Cancel counts as no here, as in the other two-way questions.
    return next() == Answer::Yes;
}

bool ScriptedPrompter::askYesNoDefaultNo(const UiText& text, const UiText& caption) {
    shown_.push_back({Kind::YesNoDefaultNo, text, caption});
    return next() == Answer::Yes;
}

bool ScriptedPrompter::askOkCancel(const UiText& text, const UiText& caption) {
    shown_.push_back({Kind::OkCancel, text, caption});
    return next() == Answer::Yes;
}

Prompter::Answer ScriptedPrompter::askYesNoCancel(const UiText& text, const UiText& caption) {
    shown_.push_back({Kind::YesNoCancel, text, caption});
    return next();
}

Prompter::Answer ScriptedPrompter::next() {
    if (answers_.empty()) {
        ++unexpected_;
        unanswered_.push_back(shown_.back().text);
        // Cancel is given only where the question offers it; the two-way questions get No.
        return shown_.back().kind == Kind::YesNoCancel ? Answer::Cancel : Answer::No;
    }
    const Answer a = answers_.front();
    answers_.pop_front();
    return a;
}

std::vector<int> ScriptedPrompter::shownIds() const {
    std::vector<int> ids;
    for (const auto& s : shown_)
        ids.push_back(s.text.id);
    return ids;
}
