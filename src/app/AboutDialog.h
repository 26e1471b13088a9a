// The About box: the program's picture, the device version and link speed as the device last
// reported them, and OK.
#pragma once

#include <QDialog>
#include <string>

// "KX30 %.1f Version (B_%d)".
std::string AboutText(double deviceVersion, int linkSpeed);

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    AboutDialog(const QString& title, double deviceVersion, int linkSpeed, QWidget* parent);
};
