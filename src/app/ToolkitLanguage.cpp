/*
 * Keeps at most one Qt translator installed and records that in installed_, so a change of
 * language or the destructor takes out just what was put in.
 */
#include "app/ToolkitLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>

ToolkitLanguage::ToolkitLanguage() : translator_(std::make_unique<QTranslator>()) {}

ToolkitLanguage::~ToolkitLanguage() {
    if (installed_)
        QCoreApplication::removeTranslator(translator_.get());
}

bool ToolkitLanguage::Apply(const std::string& language) {
    // The old translation goes first, so a failed load leaves Qt's built-in texts rather than the
    // previous language.
    if (installed_) {
        QCoreApplication::removeTranslator(translator_.get());
        installed_ = false;
    }
    if (language != "Chinese")
        return true;
    // Debian ships Qt's Chinese texts in qt6-translations-l10n.
    if (!translator_->load(QStringLiteral("qtbase_zh_CN"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    installed_ = QCoreApplication::installTranslator(translator_.get());
    return installed_;
}
