// What the screenshot tools for docs/screenshots share: the output folder named on their command
// line, and a widget saved as a PNG file. For tools that link Qt Widgets and Qt Test.
#pragma once

#include <QString>
#include <QTest>
#include <QWidget>
#include <cstdio>
#include <filesystem>
#include <optional>

// The output folder, the one argument (made when missing); nullopt after the usage line.
inline std::optional<std::filesystem::path> ScreenshotFolder(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return std::nullopt;
    }
    std::filesystem::create_directories(argv[1]);
    return std::filesystem::path(argv[1]);
}

// Saves what `w` shows into `file` as PNG and says so. With `show`, the widget is shown first and
// given time to be painted on screen.
inline bool SaveScreenshot(QWidget& w, const std::filesystem::path& file, bool show = true) {
    if (show) {
        w.show();
        if (!QTest::qWaitForWindowExposed(&w))
            return false;
        QTest::qWait(50);
    }
    const bool ok = w.grab().save(QString::fromStdString(file.string()), "PNG");
    std::printf("%s %s\n", ok ? "wrote" : "could not write", file.string().c_str());
    return ok;
}
