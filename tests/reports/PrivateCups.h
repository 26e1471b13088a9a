// A private CUPS scheduler for printing tests: cupsd in the foreground with its own
// configuration, spool and socket in a temporary folder, and one cups-pdf queue as the default
// destination. The system's own scheduler is never touched; everything stops with the object.
#pragma once

#include "TempFolder.h"

#include <QProcess>
#include <QString>
#include <filesystem>
#include <optional>
#include <vector>

class PrivateCups {
public:
    static constexpr const char* kQueue = "KX30PDF";

    PrivateCups() = default;
    ~PrivateCups();
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;

    // Why the queue cannot be made here (not root, a package missing), or none.
    static std::optional<QString> Unavailable();

    // Starts cupsd, waits for it and adds the queue; CUPS_SERVER then names its socket for this
    // process and its children. An error text when that failed.
    std::optional<QString> Start();

    // Waits until the queue has no job left; false after `seconds`.
    bool WaitForJobs(int seconds) const;
    // The folder where cups-pdf writes the jobs of this process's user.
    static std::filesystem::path OutputFolder();
    // The scheduler's error log, for failure messages.
    QString ErrorLog() const;

private:
    TempFolder tmp_;
    QProcess cupsd_;
};

// Runs a program with arguments; its standard output, or none when it failed.
std::optional<QString> RunTool(const QString& program, const QStringList& arguments,
                               int timeoutMs = 20000);
