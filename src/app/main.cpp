// The application: start-up steps, then the main window until it closes.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle("KX30");
    window.showMaximized();
    return app.exec();
}
