// The download's listener on the run's Session: a new case folder and the stored tests become
// Session operations, so every window hears of them through the Session's change notification.
#pragma once

#include "device/DownloadListener.h"
#include "session/Session.h"

#include <cstdint>
#include <ctime>

class SessionDownloadListener : public DownloadListener {
public:
    explicit SessionDownloadListener(Session& session) : session_(session) {}

    std::filesystem::path UseProgramCaseFolder() override {
        session_.UseProgramCaseFolder();
        return session_.caseFolder();
    }
    // The folder read again, the shown index kept (at least 0): that case shown and selected;
    // then what came, with the time it ended, for the status line.
    void CasesStored(int received, int added) override {
        session_.RescanKeepingIndex();
        session_.RecordDownload({received, added, static_cast<std::int64_t>(std::time(nullptr))});
    }

private:
    Session& session_;
};
