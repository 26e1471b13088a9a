// A text for the user, named by language section and id and looked up only when it is shown,
// so that messages follow the active language. A literal text (an engine's error message) is
// shown as it is.
#pragma once

#include <string>
#include <utility>

struct UiText {
    std::string section; // language section, e.g. "MESSAGE"
    int id = 0;          // text id; 0 means `literal` is the text
    std::string literal;
    std::string suffix; // appended after a line break when not empty (e.g. a cause and remedy)
    int reasonId = 0;   // when not 0, the text of `section` appended after `suffix` (the cause)

    static UiText Of(std::string section, int id) {
        return UiText{std::move(section), id, {}, {}, 0};
    }
    static UiText Literal(std::string text) { return UiText{{}, 0, std::move(text), {}, 0}; }
    UiText withSuffix(std::string s) const {
        UiText t = *this;
        t.suffix = std::move(s);
        return t;
    }
    // The suffix `s` followed by a text of the table, so that the cause follows the language too.
    UiText withSuffix(std::string s, int reason) const {
        UiText t = withSuffix(std::move(s));
        t.reasonId = reason;
        return t;
    }
    bool operator==(const UiText&) const = default;
};

// The usual captions (section MESSAGE): failures and questions.
inline constexpr int kTextError = 139;  // "Error"
inline constexpr int kTextPrompt = 141; // "Prompt"
inline UiText ErrorCaption() {
    return UiText::Of("MESSAGE", kTextError);
}
inline UiText PromptCaption() {
    return UiText::Of("MESSAGE", kTextPrompt);
}
