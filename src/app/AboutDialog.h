// The About box: the program's picture, its name and version, the device version and link speed
// as the device last reported them, and OK.
#pragma once

#include <QDialog>
#include <string>

// "KX30 %.1f Version (B_%d)".
std::string AboutText(double deviceVersion, int linkSpeed);

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    // `program`: the program's name and version, one line.
    AboutDialog(const QString& title, const QString& program, double deviceVersion, int linkSpeed,
                QWidget* parent);
};
