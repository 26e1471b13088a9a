// The technologist's marks of a case folder's tests for kx30ctl: the user database of the
// current folder's settings (System.ini), the user being the folder's user number, as `report`
// takes it.
#pragma once

#include "base/LanguageTable.h"
#include "cases/TestMark.h"
#include "users/UserDatabase.h"

#include <QCoreApplication>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class Prompter;

// The user database opened for a command, with what it needs around it.
class CtlUserDatabase {
public:
    // `command` names the command in messages on stderr; read-only opens create nothing.
    CtlUserDatabase(const std::string& command, bool readOnly);
    ~CtlUserDatabase();
    // Null when there is no database to read: a read-only open of a file that is not there.
    UserDatabase* get() { return db_.get(); }

private:
    std::optional<QCoreApplication> app_;
    std::unique_ptr<LanguageTable> texts_; // the prompter's texts
    std::unique_ptr<Prompter> prompter_;
    std::unique_ptr<UserDatabase> db_;
};

// Every mark of the folder's user; none when the folder is not named by a user number or there
// is no database.
TestMarkMap LoadFolderMarks(const std::filesystem::path& folder, const std::string& command);
