#include "app/ApplicationSetup.h"

#include "app/EvaluationBarView.h"
#include "canvas/PainterCanvas.h"
#include "widgets/AccessibleNames.h"
#include "widgets/FocusStyle.h"

#include <QApplication>

void SetUpApplication(QApplication& app) {
    QCoreApplication::setApplicationName("KX30");
    // Names the installed desktop entry, so that the desktop shows its icon for the window.
    QGuiApplication::setDesktopFileName("org.kx30.Companion");
    InstallFontSubstitutions();
    InstallAccessibleWidgets();
    InstallEvaluationBarAccessibility();
    InstallFocusStyle(app);
}
