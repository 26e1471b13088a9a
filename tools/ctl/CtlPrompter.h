// The message boxes of a kx30ctl command: each message on standard error after
// "kx30ctl COMMAND: ", in the settings' language; a question is answered no (nobody is there to
// answer it).
#pragma once

#include "base/LanguageTable.h"
#include "base/Prompter.h"

#include <cstdio>
#include <string>
#include <utility>

class CommandLinePrompter final : public Prompter {
public:
    CommandLinePrompter(std::string command, const LanguageTable& texts)
        : command_(std::move(command)), texts_(texts) {}
    void inform(const UiText& text, const UiText&) override {
        std::fprintf(stderr, "kx30ctl %s: %s\n", command_.c_str(), texts_.text(text).c_str());
    }
    bool askYesNo(const UiText& text, const UiText& caption) override {
        inform(text, caption);
        return false;
    }
    bool askOkCancel(const UiText& text, const UiText& caption) override {
        inform(text, caption);
        return false;
    }

private:
    std::string command_;
    const LanguageTable& texts_;
};
