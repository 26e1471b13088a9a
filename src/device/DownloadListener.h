// What a download tells the run it works for, so that the device folder needs nothing above its
// floor: the current user's cases move to the program's own Case folder, and the download has
// stored what it received. The application implements it on its Session.
#pragma once

#include <filesystem>

class DownloadListener {
public:
    virtual ~DownloadListener() = default;

    // The user's base folder is gone and the operator took the program's own Case folder: from
    // now on it is the user's case folder. Returns that folder, the one the download fills.
    virtual std::filesystem::path UseProgramCaseFolder() = 0;
    // A download has ended with its tests in the case folder (there may be none): the case list
    // is read again, and the run keeps what came: `received` tests the device sent whole, `added`
    // of them stored as new. On the user-interface thread, before the finish byte is sent.
    virtual void CasesStored(int received, int added) = 0;
};
