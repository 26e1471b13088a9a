// The user's identity (MRN, names, birth date) and the user database's identifier system, as the
// commands of kx30ctl read them from the program folder's user database.
#pragma once

#include "cases/PatientIdentity.h"

#include <string>

class Prompter;
class UserDatabase;

struct CtlUserIdentity {
    PatientIdentity identity;     // empty when the database keeps none, or there is no database
    std::string databaseIdSystem; // the database's identifier system of user IDs; empty: none
};

// Opens the user database the settings of the program folder name. `writable`: as the program
// opens it (a missing file is made, and a database without an identifier system gets one);
// otherwise nothing is made, and a missing file is no failure. The database's messages go to
// `prompter`. A user ID below 0 (a folder that is no user's) has no identity.
CtlUserIdentity ReadCtlUserIdentity(int userId, bool writable, Prompter& prompter);

// The identity of the user whose case folder holds `caseFile` (its folder's user number), read
// without writing anything; messages on standard error under "kx30ctl COMMAND: ".
PatientIdentity CtlIdentityOfCaseFolder(const std::string& command, const std::string& folder);
// The same from a database the command has open already (none, or not open: read as above).
PatientIdentity CtlIdentityOfCaseFolder(UserDatabase* open, const std::string& command,
                                        const std::string& folder);

// "kx30ctl: identifier system of user IDs ... (...)" on standard error, for --verbose.
void PrintCtlIdentifierSystem();
