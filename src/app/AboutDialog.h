// The About box: the program's picture, its name and version, the device version and link speed
// as the device last reported them, and OK.
#pragma once

#include "base/LanguageTable.h"

#include <QDialog>
#include <string>
#include <string_view>

// The device's line of the About box (section MESSAGE): "KX30 %s Version (B_%d)".
inline constexpr int kTextAboutDevice = 1901;

// `format` with the version (one decimal, a decimal point whatever the process locale says) for
// its %s and the link speed for its %d.
std::string AboutText(double deviceVersion, int linkSpeed,
                      std::string_view format = LanguageTable::BuiltInText(kTextAboutDevice));

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    // `program`: the program's name and version, one line; `device`: its AboutText; `ok`: the
    // caption of the button.
    AboutDialog(const QString& title, const QString& program, const QString& device,
                const QString& ok, QWidget* parent);
};
