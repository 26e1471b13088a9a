// The toolkit's own texts (message-box buttons, the colour and file dialogs) in the language of
// the program: Qt's translation for Chinese, none (its built-in English) otherwise.
#pragma once

#include <QTranslator>
#include <memory>
#include <string>

class ToolkitLanguage {
public:
    ToolkitLanguage();
    ~ToolkitLanguage();
    ToolkitLanguage(const ToolkitLanguage&) = delete;
    ToolkitLanguage& operator=(const ToolkitLanguage&) = delete;

    // `language` is the program's language name (the LANGUAGE setting). True when the
    // toolkit's texts follow it (for English: always).
    bool Apply(const std::string& language);

private:
    std::unique_ptr<QTranslator> translator_;
    bool installed_ = false;
};
