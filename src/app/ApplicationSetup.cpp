#include "app/ApplicationSetup.h"

#include "reports/PainterCanvas.h"

#include <QApplication>

void SetUpApplication(QApplication&) {
    QCoreApplication::setApplicationName("KX30");
    InstallFontSubstitutions();
}
