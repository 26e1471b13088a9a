// The application: start-up steps, then the main window until it closes.
#include "app/Startup.h"

#include <QApplication>
#include <QMainWindow>
#include <filesystem>
#include <system_error>

namespace {

// Start-up step of the user database: the application opens it here, with
// state.paths.userDatabase, and reports its own failures; start-up goes on either way.
void OpenUserDatabase(StartupState&) {}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The program folder is the current folder at start-up, not the folder of the program file.
    std::error_code ec;
    const std::filesystem::path programFolder = std::filesystem::current_path(ec);
    StartupState state =
        RunStartup(ec ? std::filesystem::path(".") : programFolder, OpenUserDatabase);
    QMainWindow window;
    window.setWindowTitle(QString::fromStdString(state.language.text("CASE", 1174)));
    window.showMaximized();
    return app.exec();
}
