// The Qt application object that some commands need: the SQL drivers are plugins, and the network
// runs on its event loop.
#pragma once

#include <QCoreApplication>
#include <optional>

// Makes the application object in `app` when the process has none yet; it lives as long as `app`.
inline void EnsureQtApplication(std::optional<QCoreApplication>& app) {
    static int argc = 1;
    static char arg0[] = "kx30ctl";
    static char* argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance())
        app.emplace(argc, argv);
}
