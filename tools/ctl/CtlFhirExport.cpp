/*
 * Turns the arguments of an export into one FHIR Bundle and either writes it to standard output or
 * posts it to a server. RunFhirExport checks the arguments first, then reads the cases, the
 * settings and the user database, and gathers them in one request that serves both ways out.
 * StreamFhirExport hands the text over piece by piece to a callback, which writes to stdout or to
 * a temporary file. For a post, Report turns the server's result into messages and an exit status,
 * and the posts are kept in the database only after a success.
 */
#include "CtlFhirExport.h"

#include "CtlCommand.h"
#include "CtlPrompter.h"
#include "CtlQtApplication.h"
#include "base/AppPaths.h"
#include "base/LanguageTable.h"
#include "base/SystemSettings.h"
#include "cases/CaseStore.h"
#include "export/FhirCaseExport.h"
#include "export/FhirPost.h"
#include "users/UserDatabase.h"
#include "users/UserDatabaseLocation.h"

#include <QTemporaryFile>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace fs = std::filesystem;

// The default of 30 seconds is written out here, so it has to follow kFhirPostTimeout. The pointer
// is set by constant initialization, so a registration in another source file can already read it
// during static initialization.
const char* const kFhirExportUsage =
    "  export --fhir FOLDER --user NAME [--cases FILE,FILE...] [--post BASEURL [--timeout S]]\n"
    "                  the cases of FOLDER (all, or the named case files) as one HL7 FHIR R4\n"
    "                  transaction Bundle on standard output: the patient NAME, whose ID is the\n"
    "                  folder's user number, the hospital, the devices, and per case a report\n"
    "                  with its PDF page (with the diagnosis kept for it, whose physician is\n"
    "                  the interpreter) and the measured values, written as it is made (on a\n"
    "                  failure the output stops short and the exit status is 1); a report\n"
    "                  whose case or diagnosis changed since it was posted goes as amended;\n"
    "                  --post sends it to the FHIR server at\n"
    "                  BASEURL instead (https, or http to a loopback address; a bearer token\n"
    "                  only from KX30_FHIR_TOKEN; an exchange not over within S seconds,\n"
    "                  default 30, or an answer over 16 MiB is an error) and prints the\n"
    "                  server's answer: exit 0 only when every entry was created or found there\n"
    "                  (what was posted is then kept in the user database)";

namespace {

// Returns the status for bad arguments, so that a check can end the command with one return
// statement.
int Usage(const std::string& message) {
    std::fprintf(stderr, "kx30ctl export: %s\nusage:\n%s\n", message.c_str(), kFhirExportUsage);
    return kExitUsage;
}

// Writes to stderr, which keeps messages out of a Bundle on stdout. The caller picks the exit
// status.
void Fail(const std::string& message) {
    std::fprintf(stderr, "kx30ctl export: %s\n", message.c_str());
}

// The server's texts are shown escaped: they come from outside. Each message says whether the
// Bundle left, since a Bundle that went out may be stored even when no answer could be used.
int Report(const FhirPostResult& r) {
    // Without a usable answer the outcome hangs on how much of the Bundle left; r.answer is read
    // only past this block.
    if (!r.answered) {
        switch (r.bundle) {
        case FhirBundleSent::No:
            Fail("nothing was sent to the server: " + r.error);
            break;
        case FhirBundleSent::InPart:
            Fail("the Bundle was sent only in part: " + r.error);
            break;
        case FhirBundleSent::Whole:
            Fail("the Bundle was sent, but " + r.error +
                 "; whether the server stored it is not known");
            break;
        }
        return kExitFailure;
    }
    // An accepted answer is the command's output and goes to stdout; a refused one goes to stderr
    // with the failure message, so stdout stays empty then.
    std::FILE* out = r.answer.accepted ? stdout : stderr;
    if (!r.answer.accepted)
        Fail("the server did not take the export:");
    for (const std::string& line : r.answer.lines)
        std::fprintf(out, "%s\n", EscapeField(line).c_str());
    if (r.answer.accepted)
        std::printf("%zu created, %zu already there\n", r.answer.created, r.answer.existing);
    return r.answer.accepted ? kExitOk : kExitFailure;
}

} // namespace

int RunFhirExport(const std::vector<std::string>& args) {
    std::optional<std::string> folder, user, cases, post, timeoutText;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Each option maps to the variable that holds its value, so the checks below serve all
        // five alike. An engaged optional means the option was already given, even if its value
        // was empty.
        std::optional<std::string>* target = a == "--fhir"      ? &folder
                                             : a == "--user"    ? &user
                                             : a == "--cases"   ? &cases
                                             : a == "--post"    ? &post
                                             : a == "--timeout" ? &timeoutText
                                                                : nullptr;
        if (!target)
            return Usage("unexpected argument '" + a + "'");
        // The next argument is taken as the value whatever it looks like: in "--user --cases", the
        // user's name becomes "--cases".
        if (i + 1 >= args.size())
            return Usage(a + " needs a value");
        if (*target)
            return Usage(a + " given twice");
        *target = args[++i];
    }
    if (!folder || !user)
        return Usage(!folder ? "--fhir needs a case folder" : "--user is missing");
    if (timeoutText && !post)
        return Usage("--timeout goes with --post");
    // The constant's count is divided by 1000 to get whole seconds, the unit of --timeout; the
    // value is used only when posting.
    int timeoutSeconds = static_cast<int>(kFhirPostTimeout.count() / 1000);
    if (timeoutText) {
        const std::optional<int> seconds = ParseTimeoutSeconds(*timeoutText);
        if (!seconds)
            return Usage("--timeout needs whole seconds from 1 to 3600, not '" + *timeoutText +
                         "'");
        timeoutSeconds = *seconds;
    }
    // The address is checked before the folder is read or the database opened, so a mistake in it
    // ends the command early.
    if (post)
        if (const std::optional<std::string> problem = FhirServerUrlProblem(*post))
            return Usage("--post: " + *problem);

    ExportCases in = ReadExportCases(*folder, cases);
    if (!in.problem.empty()) {
        // A mistake in the arguments shows the usage and exits 2; a folder without a case to
        // export gives the message alone and exits 1.
        if (in.usage)
            return Usage(in.problem);
        Fail(in.problem);
        return kExitFailure;
    }

    // The current folder stands as the program folder: the settings, the language files and the
    // database's default path are all found from it, so the command depends on where it is
    // started.
    const AppPaths paths = AppPaths::FromProgramFolder(fs::current_path());
    SystemSettings settings;
    ReadSystemSettings(settings, paths.settingsFile);
    LanguageTable texts(paths.languageFolder);
    texts.SetLanguage(settings.language);
    CommandLinePrompter prompter("export", texts);
    // The SQL drivers are plugins and the network runs on Qt: both need the application object.
    std::optional<QCoreApplication> app;
    EnsureQtApplication(app);
    // Declared after the application object and so destroyed before it; the database must not
    // outlive the Qt object its drivers need.
    UserDatabase users(prompter);
    users.Open(UserDatabaseLocationFor(settings, paths.programFolder / UserDatabase::kFileName));
    // The database serves three roles here, as the source of diagnoses, posts and marks, through
    // pointers to the local object, so the request must not be used beyond this function. The
    // issue time is taken once, before the ways part.
    const FhirExportRequest request{.settings = settings,
                                    .texts = texts,
                                    .userName = *user,
                                    .userId = in.userId,
                                    // The identifier system and the user's MRN, names and birth
                                    // date are the database's.
                                    .databaseIdSystem = users.patientIdSystem(),
                                    .identity = users.FindIdentity(in.userId),
                                    .caseFolder = *folder,
                                    .cases = in.list,
                                    .chosen = in.chosen,
                                    .diagnoses = &users,
                                    .posts = &users,
                                    .marks = &users,
                                    .issued = FhirInstantNow()};
    if (!post) {
        // Written as it is made: the output of many cases is never held whole.
        const FhirExportStreamed streamed = StreamFhirExport(request, [](std::string_view text) {
            // A short write returns false, which tells the exporter that this piece did not get
            // out.
            return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
        });
        // stdout is buffered, so a full disk may show up only at the flush. If the streaming
        // itself failed, the flush is skipped and its own message is shown.
        if (!streamed.ok || std::fflush(stdout) != 0) {
            Fail(streamed.ok ? "cannot write the output" : streamed.failure);
            return kExitFailure;
        }
        return kExitOk;
    }

    // The Bundle goes to a private temporary file and is sent from there, so that a post of many
    // cases holds no more of it in memory than the network reads ahead.
    QTemporaryFile bundle;
    // The object owns the file and removes it when the function returns, on the failure paths too.
    if (!bundle.open()) {
        Fail("cannot make a temporary file for the Bundle: " + bundle.errorString().toStdString());
        return kExitFailure;
    }
    const FhirExportStreamed streamed = StreamFhirExport(request, [&](std::string_view text) {
        // QIODevice::write gives -1 on an error, so the sizes are compared as signed numbers.
        return bundle.write(text.data(), static_cast<qint64>(text.size())) ==
               static_cast<qint64>(text.size());
    });
    // The order matters: the flush brings the buffered end of the Bundle into the file, and the
    // seek moves back to the start, since after writing the position is at the end and a read from
    // there would find nothing.
    if (!streamed.ok || !bundle.flush() || !bundle.seek(0)) {
        Fail(streamed.ok ? "cannot write the Bundle to a temporary file" : streamed.failure);
        return kExitFailure;
    }
    const FhirPostResult sent =
        PostFhirBundle(*post, bundle, streamed.entries, std::chrono::seconds(timeoutSeconds));
    const int status = Report(sent);
    // Posts are kept only when Report gives success, so a refused or unanswered Bundle is not
    // recorded as posted. If keeping them fails, the command exits 1 although the server took the
    // Bundle and the counts are already printed.
    if (status == kExitOk && !KeepFhirPosts(users, in.userId, streamed.posted))
        return kExitFailure;
    return status;
}
