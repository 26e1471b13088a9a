// kx30ctl users: list, add, re-password and delete the users of the user database in the current
// folder (the program folder), or on the PostgreSQL server that System.ini there names
// (DBDRIVER=PSQL), for clinic administrators. Passwords are read without echo, or
// as one line of standard input, and only their hash is stored.
#include "CtlCommand.h"
#include "CtlPassword.h"
#include "CtlQtApplication.h"
#include "base/LanguageTable.h"
#include "base/Prompter.h"
#include "base/SystemSettings.h"
#include "cases/CaseStore.h"
#include "users/PasswordHash.h"
#include "users/UserDatabase.h"
#include "users/UserFields.h"
#include "users/UserFolders.h"
#include "users/UserImport.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {
constexpr const char* kUsage =
    "  users list                    ID, name, remember flag and case folder of every user\n"
    "  users add NAME [--remember] [--case-path DIR] [--password-stdin]\n"
    "  users passwd NAME [--password-stdin]\n"
    "  users set NAME [--mrn X] [--birth-date YYYY-MM-DD] [--given G] [--family F]\n"
    "                                the user's hospital patient number (MRN), birth date and\n"
    "                                given and family names; an empty value clears it\n"
    "  users show NAME               ID, name, MRN, birth date, given and family name\n"
    "  users delete NAME [--yes]     removes the user; the case folder and its tests are\n"
    "                                kept, or deleted too with --yes\n"
    "  users import FILE.mdb [--case-root OLD=NEW]... [--new-ids] [--dry-run]\n"
    "                                adds the users of a classic ORB_KX30.mdb with their IDs\n"
    "                                (--new-ids: with free IDs, each case folder copied)";

void Error(const std::string& text) {
    std::fprintf(stderr, "kx30ctl users: %s\n", text.c_str());
}

// Database failures go to stderr and are counted, so the command can end with a failure status.
// The report of users of one name is a warning: the command goes on, so that the administrator
// can rename or delete them.
class StderrPrompter : public Prompter {
public:
    void inform(const UiText& text, const UiText&) override {
        // The functions below test the failure count after their database calls. Counting the
        // duplicate-name warning would stop the very commands that can remove the duplicates.
        if (!(text.section == "MESSAGE" && text.id == kTextDuplicateUserNames))
            ++failures;
        // The suffix is taken off a copy so that the empty test sees only what the table holds.
        // When it holds nothing, section and number are printed instead, such as MESSAGE/165, and
        // the suffix follows on a line of its own.
        UiText base = text;
        base.suffix.clear();
        std::string s = texts_.text(base);
        if (s.empty() && text.id != 0)
            s = text.section + "/" + std::to_string(text.id);
        Error(text.suffix.empty() ? s : s + "\n" + text.suffix);
    }
    bool askYesNo(const UiText& text, const UiText& caption) override {
        inform(text, caption);
        return false;
    }
    bool askOkCancel(const UiText& text, const UiText& caption) override {
        inform(text, caption);
        return false;
    }
    // Nothing resets this count, so a test for zero means that no failure has been reported since
    // the command started.
    int failures = 0;

private:
    LanguageTable texts_;
};

// The new password: one line of standard input, or typed twice on the terminal.
bool ReadNewPassword(const std::string& name, bool fromStdin, Secret& password) {
    if (!ReadPasswordTwice("New password for " + name + ": ", fromStdin, password, Error))
        return false;
    // The empty password is caught before the field check so that it gets its own message. These
    // two checks apply to both ways of reading.
    if (password.text.empty()) {
        Error("the password must not be empty");
        return false;
    }
    if (const auto c = CheckUserField(UserField::UserPassWord, password.text);
        c != FieldCheck::Fits) {
        Error(FieldProblemText({UserField::UserPassWord, c}));
        return false;
    }
    return true;
}

// The plain password lives only in this local Secret, whose destructor wipes it on every return;
// callers receive just the hash. Each nullopt follows a printed message, so they need only return
// a failure status.
std::optional<std::string> HashNewPassword(const std::string& name, bool fromStdin) {
    Secret password;
    if (!ReadNewPassword(name, fromStdin, password))
        return std::nullopt;
    auto hash = HashPassword(password.text);
    if (!hash)
        Error("the password could not be hashed (out of memory?)");
    return hash;
}

struct Args {
    std::string sub;
    std::vector<std::string> names;
    bool remember = false;
    bool passwordStdin = false;
    std::optional<std::string> casePath;
    std::vector<CaseRoot> caseRoots;
    bool dryRun = false;
    bool newIds = false;
    bool yes = false; // delete: the case folder goes too
    // set: the parts given; an empty text clears that part.
    std::optional<std::string> mrn, birthDate, given, family;
};

std::optional<Args> Parse(const std::vector<std::string>& argv) {
    if (argv.empty())
        return std::nullopt;
    Args a;
    a.sub = argv[0];
    bool optionsDone = false;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string& s = argv[i];
        if (optionsDone || s.empty() || s[0] != '-') {
            a.names.push_back(s);
        } else if (s == "--") {
            optionsDone = true;
        } else if (s == "--remember" && a.sub == "add") {
            a.remember = true;
        } else if (s == "--case-path" && a.sub == "add" && i + 1 < argv.size()) {
            a.casePath = argv[++i];
        } else if (s == "--password-stdin" && (a.sub == "add" || a.sub == "passwd")) {
            a.passwordStdin = true;
        } else if (s == "--case-root" && a.sub == "import" && i + 1 < argv.size()) {
            auto root = ParseCaseRoot(argv[++i]);
            if (!root) {
                Error("--case-root wants OLD=NEW, e.g. 'C:\\KX30\\Case=/srv/kx30/Case'");
                return std::nullopt;
            }
            // The folder here as an absolute path, so that the stored base folder does not
            // depend on where the program is started.
            const fs::path here = fs::absolute(PathFromUtf8(root->folder)).lexically_normal();
            const std::u8string u8 = here.u8string();
            root->folder.assign(u8.begin(), u8.end());
            a.caseRoots.push_back(std::move(*root));
        } else if (s == "--dry-run" && a.sub == "import") {
            a.dryRun = true;
        } else if (s == "--new-ids" && a.sub == "import") {
            a.newIds = true;
        } else if (s == "--yes" && a.sub == "delete") {
            a.yes = true;
        } else if ((s == "--mrn" || s == "--birth-date" || s == "--given" || s == "--family") &&
                   a.sub == "set" && i + 1 < argv.size()) {
            std::optional<std::string>& part = s == "--mrn"          ? a.mrn
                                               : s == "--birth-date" ? a.birthDate
                                               : s == "--given"      ? a.given
                                                                     : a.family;
            if (part) {
                Error(s + " given twice");
                return std::nullopt;
            }
            part = argv[++i];
        } else {
            Error("unknown option " + s);
            return std::nullopt;
        }
    }
    const std::size_t wanted = a.sub == "list" ? 0 : 1;
    if (a.names.size() != wanted)
        return std::nullopt;
    return a;
}

// Names and folders are escaped, so that a stored control character cannot split a line.
void PrintUser(const UserAccount& u) {
    std::printf("%d\t%s\t%d\t%s\n", u.id, EscapeForListing(u.userName).c_str(), u.passWordFlag,
                EscapeForListing(UserCaseFolder(u.casePath, u.id).string()).c_str());
}

// Where the users are: the settings of the program folder name the file or the server.
UserDatabaseLocation Location() {
    SystemSettings settings;
    ReadSystemSettings(settings, fs::current_path() / "System.ini");
    return UserDatabaseLocationFor(settings, fs::current_path() / UserDatabase::kFileName);
}

std::string Describe(const UserDatabaseLocation& where) {
    // A file is described by its path. A server is described by the parts that are set: host db1
    // and database lung give "on the server db1, database lung", and with both empty it is just
    // "on the server".
    if (where.driver != UserDatabaseLocation::Driver::Psql)
        return where.file.string();
    return "on the server" + (where.host.empty() ? std::string() : " " + where.host) +
           (where.name.empty() ? std::string() : ", database " + where.name);
}

// The database of the program folder; every command but add needs a file to exist already.
std::unique_ptr<UserDatabase> OpenDatabase(StderrPrompter& prompter, bool mustExist, bool readOnly,
                                           int& status) {
    const UserDatabaseLocation where = Location();
    std::error_code ec;
    // A server has no file to look for, so the check applies to Sqlite only. status is written
    // only when nullptr is returned, and callers pass it on as their exit status.
    if (mustExist && where.driver == UserDatabaseLocation::Driver::Sqlite &&
        !fs::is_regular_file(where.file, ec)) {
        Error("no user database " + where.file.string());
        status = kExitUsage;
        return nullptr;
    }
    auto db = std::make_unique<UserDatabase>(prompter);
    db->Open(where, {.readOnly = readOnly});
    // Whether opening worked is read from the prompter's count, so the same prompter has to be
    // given to the database and tested here.
    if (prompter.failures != 0) {
        status = kExitFailure;
        return nullptr;
    }
    return db;
}

int List(StderrPrompter& prompter) {
    int status = kExitOk;
    auto db = OpenDatabase(prompter, true, true, status);
    if (!db)
        return status;
    // A database without a user table is not treated as a failure: the message goes to standard
    // error, standard output stays empty and the status is 0.
    if (!db->hasTable()) {
        Error("the user database " + Describe(Location()) + " is empty: it holds no user table");
        return kExitOk;
    }
    const auto users = db->ListUsers();
    // Testing before the loop keeps a failed query from printing a listing that looks complete.
    if (prompter.failures != 0)
        return kExitFailure;
    for (const auto& u : users)
        PrintUser(u);
    return kExitOk;
}

// The checks run from cheap to costly: first the arguments, then the database, and the password
// last. Nobody types a password twice for a name that is refused or already taken.
int Add(StderrPrompter& prompter, const Args& a) {
    const std::string& name = a.names[0];
    // A relative folder is made absolute so that the stored path does not depend on where a later
    // program starts. In /srv/app, "../x/" becomes "/srv/x/", and the step below drops the last
    // separator.
    fs::path base = a.casePath ? fs::absolute(PathFromUtf8(*a.casePath)).lexically_normal()
                               : fs::current_path() / "Case";
    if (!base.has_filename() && base.has_parent_path())
        base = base.parent_path(); // no trailing separator in the stored folder
    // u8string yields UTF-8 in its own character type, so the bytes are copied unchanged into a
    // plain string.
    const std::u8string u8 = base.u8string();
    const std::string casePath(u8.begin(), u8.end());
    if (name.empty()) {
        Error("the name must not be empty");
        return kExitUsage;
    }
    if (const FieldCheck c = CheckNewUserName(name); c != FieldCheck::Fits) {
        Error(FieldProblemText({UserField::UserName, c}));
        return kExitUsage;
    }
    // The password has not been read yet, so an empty one stands in for it here; ReadNewPassword
    // checks the real one.
    if (const auto p = CheckUserFields(name, "", casePath)) {
        Error(FieldProblemText(*p));
        return kExitUsage;
    }
    int status = kExitOk;
    auto db = OpenDatabase(prompter, false, false, status);
    if (!db)
        return status;
    const bool exists = db->FindUserByName(name).has_value();
    // A failed search also finds no user, so the failure count has to be tested before exists is
    // believed.
    if (prompter.failures != 0)
        return kExitFailure;
    if (exists) {
        prompter.inform(UiText::Of("MESSAGE", 165), ErrorCaption());
        return kExitFailure;
    }
    const auto hash = HashNewPassword(name, a.passwordStdin);
    if (!hash)
        return kExitFailure;
    // A name taken meanwhile by another program is refused by the database (MESSAGE/165).
    const int id = db->AddUser(name, *hash, a.remember ? 1 : 0, casePath);
    if (id < 0)
        return kExitFailure;
    // The new user is printed in the same format as by "users list", so a script learns the ID at
    // once. The hash field is left empty because PrintUser does not use it.
    PrintUser({id, name, {}, a.remember ? 1 : 0, casePath});
    return kExitOk;
}

// The database and the account of the user named: status the exit code when either is missing
// (no database, a failure the prompter showed, or no such user, said on standard error).
struct NamedUser {
    std::unique_ptr<UserDatabase> db;
    std::optional<UserAccount> user;
};
NamedUser OpenNamedUser(StderrPrompter& prompter, const std::string& name, bool readOnly,
                        int& status) {
    NamedUser out;
    out.db = OpenDatabase(prompter, true, readOnly, status);
    if (!out.db)
        return out;
    out.user = out.db->FindUserByName(name);
    if (prompter.failures != 0 || !out.user) {
        if (prompter.failures == 0)
            Error("no user named " + name);
        status = kExitFailure;
        out.db.reset();
    }
    return out;
}

int Passwd(StderrPrompter& prompter, const Args& a) {
    int status = kExitOk;
    NamedUser named = OpenNamedUser(prompter, a.names[0], false, status);
    if (!named.db)
        return status;
    auto& db = named.db;
    std::optional<UserAccount>& user = named.user;
    const auto hash = HashNewPassword(user->userName, a.passwordStdin);
    if (!hash)
        return kExitFailure;
    user->userPassWord = *hash;
    if (!db->UpdateUser(*user)) {
        if (prompter.failures == 0)
            Error("the user " + user->userName + " has gone meanwhile");
        return kExitFailure;
    }
    return kExitOk;
}

// Without --yes the tests stay where they are, and the line says where and how many; with it
// the folder goes as user management deletes it, never when it holds another user's cases or
// the program's own folders (then nothing is deleted at all).
int Delete(StderrPrompter& prompter, const Args& a) {
    int status = kExitOk;
    NamedUser named = OpenNamedUser(prompter, a.names[0], false, status);
    if (!named.db)
        return status;
    auto& db = named.db;
    const std::optional<UserAccount>& user = named.user;
    const std::vector<fs::path> keep{fs::current_path() / "Case", fs::current_path()};
    const UserDeletion deletion = PlanUserDeletion(*user, db->ListUsers(), keep);
    if (prompter.failures != 0)
        return kExitFailure;
    const std::string folder = EscapeForListing(deletion.caseFolder.string());
    const std::string tests =
        std::to_string(deletion.tests) + (deletion.tests == 1 ? " test" : " tests");
    if (a.yes && !deletion.folderGoes) {
        Error("the case folder " + folder + " (" + tests +
              ") holds the cases of other users or the program's own folders; nothing was "
              "deleted. Delete the user without --yes to keep the folder.");
        return kExitFailure;
    }
    if (!db->DeleteUser(user->id))
        return kExitFailure;
    const std::string who =
        EscapeForListing(user->userName) + " (ID " + std::to_string(user->id) + ")";
    if (!a.yes) {
        std::printf("deleted %s; case folder %s kept with its %s (--yes deletes them too)\n",
                    who.c_str(), folder.c_str(), tests.c_str());
        return kExitOk;
    }
    std::error_code ec;
    // Decided again on the users left, in case one was added inside the folder meanwhile.
    const auto goes = DeletableCaseFolder(*user, db->ListUsers(), keep);
    if (fs::exists(deletion.caseFolder, ec) && (!goes || !DeleteFolderTree(*goes))) {
        Error("deleted " + who + ", but the case folder " + folder + " could not be deleted");
        return kExitFailure;
    }
    std::printf("deleted %s and its case folder %s with its %s\n", who.c_str(), folder.c_str(),
                tests.c_str());
    return kExitOk;
}

// The parts given replace those kept; the rest stay. Every part is checked before anything is
// written, so that a bad one changes nothing.
int Set(StderrPrompter& prompter, const Args& a) {
    if (!a.mrn && !a.birthDate && !a.given && !a.family) {
        Error("set needs --mrn, --birth-date, --given or --family");
        return kExitUsage;
    }
    std::optional<PatientBirthDate> birth;
    if (a.birthDate && !a.birthDate->empty()) {
        BirthDateProblem problem{};
        birth = ParseBirthDate(*a.birthDate, TodayLocal(), problem);
        if (!birth) {
            Error(BirthDateProblemText(problem));
            return kExitUsage;
        }
    }
    int status = kExitOk;
    NamedUser named = OpenNamedUser(prompter, a.names[0], false, status);
    if (!named.db)
        return status;
    auto& db = named.db;
    const std::optional<UserAccount>& user = named.user;
    PatientIdentity identity = db->FindIdentity(user->id);
    if (a.mrn)
        identity.mrn = *a.mrn;
    if (a.given)
        identity.givenName = *a.given;
    if (a.family)
        identity.familyName = *a.family;
    if (a.birthDate)
        identity.birthDate = birth;
    if (const std::optional<IdentityPart> part = IdentityProblem(identity)) {
        Error(IdentityProblemText(*part));
        return kExitUsage;
    }
    return db->StoreIdentity(user->id, identity) && prompter.failures == 0 ? kExitOk : kExitFailure;
}

// One line: ID, name, MRN, birth date, given and family name, each "-" when not known.
int Show(StderrPrompter& prompter, const Args& a) {
    int status = kExitOk;
    NamedUser named = OpenNamedUser(prompter, a.names[0], true, status);
    if (!named.db)
        return status;
    auto& db = named.db;
    const std::optional<UserAccount>& user = named.user;
    const PatientIdentity p = db->FindIdentity(user->id);
    const auto field = [](const std::string& s) { return s.empty() ? "-" : EscapeForListing(s); };
    std::printf("%d\t%s\t%s\t%s\t%s\t%s\n", user->id, EscapeForListing(user->userName).c_str(),
                field(p.mrn).c_str(), p.birthDate ? BirthDateText(*p.birthDate).c_str() : "-",
                field(p.givenName).c_str(), field(p.familyName).c_str());
    return prompter.failures == 0 ? kExitOk : kExitFailure;
}

// Progress of the hashing on standard error: a line rewritten in place on a terminal, else a
// line at the start, about every ten seconds and at the end.
class HashingProgress {
public:
    bool operator()(std::size_t done, std::size_t total) {
        const auto now = std::chrono::steady_clock::now();
        const bool last = done == total;
        if (done != 0 && !last &&
            now - shown_ < (tty_ ? std::chrono::milliseconds(200) : std::chrono::seconds(10)))
            return true;
        shown_ = now;
        std::string text = text_;
        for (const std::string& v : {std::to_string(done), std::to_string(total)})
            if (const auto p = text.find("%s"); p != std::string::npos)
                text.replace(p, 2, v);
        std::fprintf(stderr, tty_ && !last ? "\r%s" : tty_ ? "\r%s\n" : "%s\n", text.c_str());
        std::fflush(stderr);
        return true;
    }

private:
    bool tty_ = ::isatty(STDERR_FILENO) == 1;
    std::string text_ = LanguageTable().text("MESSAGE", kTextImportHashing);
    std::chrono::steady_clock::time_point shown_{};
};

// Every row of the file's table ORB_KX30 becomes a user with the same ID (or a free one, with
// --new-ids); conflicts stop it all.
int Import(StderrPrompter& prompter, const Args& a) {
    MdbUserRead read = ReadMdbUsers(PathFromUtf8(a.names[0]));
    if (!read.error.empty()) {
        Error(read.error);
        return kExitUsage;
    }
    UserImportOptions options{a.caseRoots, fs::current_path() / "Case", a.newIds};
    LanguageTable texts;
    const auto print = [](const std::vector<std::string>& lines, FILE* to) {
        for (const std::string& line : lines)
            std::fprintf(to, "%s\n", line.c_str());
    };
    // Without a database file yet, a dry run or an import that would add nobody writes nothing,
    // not even a new database file.
    const UserDatabaseLocation where = Location();
    std::error_code ec;
    if (where.driver == UserDatabaseLocation::Driver::Sqlite && !fs::exists(where.file, ec)) {
        const UserImportPlan plan = PlanUserImport(read.rows, options);
        if (a.dryRun || plan.hasConflicts() || plan.users.empty()) {
            WipePasswords(read.rows);
            print(DescribeUserImport(plan, texts, false), plan.hasConflicts() ? stderr : stdout);
            return plan.hasConflicts() ? kExitFailure : kExitOk;
        }
    }
    int status = kExitOk;
    auto db = OpenDatabase(prompter, false, a.dryRun, status);
    if (!db)
        return status;
    bool readFailed = false;
    UserImportPlan plan = PlanUserImport(*db, read.rows, options, readFailed);
    if (readFailed)
        return kExitFailure;
    if (a.dryRun || plan.hasConflicts()) {
        WipePasswords(read.rows);
        print(DescribeUserImport(plan, texts, false), plan.hasConflicts() ? stderr : stdout);
        return plan.hasConflicts() ? kExitFailure : kExitOk;
    }
    if (!plan.users.empty())
        options.progress = HashingProgress();
    const ImportOutcome outcome = ApplyUserImport(*db, read.rows, options, plan);
    if (outcome == ImportOutcome::Failed || outcome == ImportOutcome::Stopped)
        return kExitFailure;
    print(DescribeUserImport(plan, texts, true),
          outcome == ImportOutcome::Conflicts ? stderr : stdout);
    return outcome == ImportOutcome::Imported ? kExitOk : kExitFailure;
}

int Run(const std::vector<std::string>& argv) {
    const auto args = Parse(argv);
    if (!args || (args->sub != "list" && args->sub != "add" && args->sub != "passwd" &&
                  args->sub != "delete" && args->sub != "import" && args->sub != "set" &&
                  args->sub != "show")) {
        std::fprintf(stderr, "usage: kx30ctl COMMAND [ARGS...]\n%s\n", kUsage);
        return kExitUsage;
    }
    std::optional<QCoreApplication> app;
    EnsureQtApplication(app);

    StderrPrompter prompter;
    if (args->sub == "list")
        return List(prompter);
    if (args->sub == "add")
        return Add(prompter, *args);
    if (args->sub == "passwd")
        return Passwd(prompter, *args);
    if (args->sub == "import")
        return Import(prompter, *args);
    if (args->sub == "set")
        return Set(prompter, *args);
    if (args->sub == "show")
        return Show(prompter, *args);
    return Delete(prompter, *args);
}

const CtlRegistration reg{"users", kUsage, Run};
} // namespace
