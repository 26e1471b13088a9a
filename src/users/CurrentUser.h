// The run's current user, as user management switches, renames and clears it; the run's Session
// implements it, so that the user dialogs need nothing above their own floor.
#pragma once

#include "cases/PatientIdentity.h"
#include "users/UserAccount.h"

#include <filesystem>
#include <string>

class CurrentUser {
public:
    virtual ~CurrentUser() = default;
    virtual const std::string& userName() const = 0;
    virtual const std::filesystem::path& caseFolder() const = 0;
    // Makes `user` current with its own case folder and reads that folder; false when the
    // folder could not be read.
    virtual bool SwitchUser(const UserAccount& user) = 0;
    virtual void RenameUser(const std::string& name) = 0;
    virtual void ClearUser() = 0;
    // The current user's MRN, names and birth date, after a switch or an edit.
    virtual void SetUserIdentity(const PatientIdentity& identity) = 0;
    // Reads the case folder again; false when it could not be read.
    virtual bool Rescan() = 0;
};
