// The windows of tests/app/EveryWindow.h shown one at a time on a real display, for
// atspi_walk.py: each is shown, its name printed as "WINDOW <name>", and the next one follows
// when a line arrives on standard input (the event loop runs meanwhile, so that the
// accessibility bridge answers the walk). Not a test by itself.
#include "EveryWindow.h"
#include "app/ApplicationSetup.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

using namespace everywindow;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    SetUpApplication(app);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    const std::vector<NamedDialog> windows = AllWindows();
    for (const NamedDialog& entry : windows) {
        World w("English", !WithoutUser(entry.name));
        std::unique_ptr<QWidget> shown = entry.make(w);
        shown->show();
        shown->activateWindow();
        QEventLoop settle;
        QTimer::singleShot(300, &settle, &QEventLoop::quit);
        settle.exec();
        std::printf("WINDOW %s\n", entry.name);
        std::fflush(stdout);
        QEventLoop wait;
        bool ended = false;
        const auto connection = QObject::connect(&input, &QSocketNotifier::activated, [&] {
            char buf[256];
            if (::read(STDIN_FILENO, buf, sizeof buf) <= 0)
                ended = true;
            wait.quit();
        });
        wait.exec();
        QObject::disconnect(connection);
        shown->hide();
        if (ended)
            break;
    }
    return 0;
}
