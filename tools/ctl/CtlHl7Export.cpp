/*
 * Builds HL7 v2 messages from a user's case folder and writes them to standard output or a file,
 * or sends them to a server and judges the acknowledgements. RunHl7Export settles the arguments
 * and the server first, then reads the cases, the settings and the patient's identity.
 * BuildHl7Export makes all messages in memory before the first one goes out, so a failure that
 * leaves no messages ends the command with nothing written or sent. The server decides the way
 * out: without one the messages are joined into one text, with one they are passed on as a list.
 */
#include "CtlHl7Export.h"

#include "CtlCommand.h"
#include "CtlIdentity.h"
#include "CtlPrompter.h"
#include "CtlQtApplication.h"
#include "base/AppPaths.h"
#include "base/ExportFile.h"
#include "base/LanguageTable.h"
#include "base/Prompter.h"
#include "base/SystemSettings.h"
#include "cases/CaseStore.h"
#include "export/Hl7CaseExport.h"
#include "export/Hl7Send.h"
#include "users/UserDatabase.h"
#include "users/UserDatabaseLocation.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

namespace fs = std::filesystem;

// The default of 30 seconds is text, so it has to follow kHl7SendTimeout, as the range in the
// --timeout message has to follow ParseTimeoutSeconds.
const char* const kHl7ExportUsage =
    "  export --hl7 FOLDER --user NAME [--cases FILE,FILE...] [--no-stored-diagnosis]\n"
    "         [--output FILE | --mllp HOST:PORT [--timeout S]]\n"
    "                  the cases of FOLDER (all, or the named case files) as HL7 v2.5.1\n"
    "                  ORU^R01 messages, one per case, on standard output (each message's\n"
    "                  segments end in CR, and a line end follows each message) or in FILE:\n"
    "                  the patient NAME, whose ID is the folder's user number, the measured\n"
    "                  values, and the case's PDF page with the diagnosis kept for it, whose\n"
    "                  physician is the interpreter (--no-stored-diagnosis: none); --mllp sends\n"
    "                  them to the MLLP listener at HOST:PORT instead (plain only to a loopback\n"
    "                  address, any other over TLS, as tls://HOST:PORT asks for; HL7CAFILE,\n"
    "                  HL7CERTFILE and HL7KEYFILE of System.ini) and reads each acknowledgement:\n"
    "                  exit 0 only when every message was accepted (AA); an error (AE), a\n"
    "                  rejection (AR) or no whole answer within S seconds for the whole\n"
    "                  exchange (default 30) is shown and exits 1";

namespace {

// Shows this export's own usage text and returns 2, so that each argument check is a single
// return.
int Usage(const std::string& message) {
    std::fprintf(stderr, "kx30ctl export: %s\nusage:\n%s\n", message.c_str(), kHl7ExportUsage);
    return kExitUsage;
}

void Fail(const std::string& message) {
    std::fprintf(stderr, "kx30ctl export: %s\n", message.c_str());
}
} // namespace

int RunHl7Export(const std::vector<std::string>& args) {
    std::optional<std::string> folder, user, cases, output, mllp, timeoutText;
    bool noStored = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The one option without a value, so it is handled before the lookup. Given a second time
        // it falls through, matches no option below and is refused as unexpected.
        if (a == "--no-stored-diagnosis" && !noStored) {
            noStored = true;
            continue;
        }
        std::optional<std::string>* target = a == "--hl7"       ? &folder
                                             : a == "--user"    ? &user
                                             : a == "--cases"   ? &cases
                                             : a == "--output"  ? &output
                                             : a == "--mllp"    ? &mllp
                                             : a == "--timeout" ? &timeoutText
                                                                : nullptr;
        if (!target)
            return Usage("unexpected argument '" + a + "'");
        if (i + 1 >= args.size())
            return Usage(a + " needs a value");
        // Tests whether the option was seen, not whether its value is empty, so an empty first
        // value still counts as given.
        if (*target)
            return Usage(a + " given twice");
        *target = args[++i];
    }
    if (!folder || !user)
        return Usage(!folder ? "--hl7 needs a case folder" : "--user is missing");
    // Messages go one way only: to a file or to a server, with standard output when neither is
    // named.
    if (output && mllp)
        return Usage("--output and --mllp do not go together");
    if (timeoutText && !mllp)
        return Usage("--timeout goes with --mllp");
    // The count is brought to whole seconds, the unit ParseTimeoutSeconds returns, so that either
    // source can fill the same variable.
    int timeoutSeconds = static_cast<int>(kHl7SendTimeout.count() / 1000);
    if (timeoutText) {
        const std::optional<int> seconds = ParseTimeoutSeconds(*timeoutText);
        if (!seconds)
            return Usage("--timeout needs whole seconds from 1 to 3600, not '" + *timeoutText +
                         "'");
        timeoutSeconds = *seconds;
    }
    // Once set, this decides two later steps: that the application object is made even without
    // stored diagnoses, and that the messages are sent and not written.
    std::optional<Hl7Server> server;
    if (mllp) {
        const Hl7ServerParsed parsed = ParseHl7Server(*mllp);
        // The address is parsed before any case is read, so a malformed one costs no work and
        // exits 2 with the parser's reason.
        if (!parsed.server)
            return Usage("--mllp: " + parsed.problem);
        server = parsed.server;
    }

    ExportCases in = ReadExportCases(*folder, cases);
    // The problem text is the sign of failure; the list and the chosen positions count only when
    // it is empty.
    if (!in.problem.empty()) {
        if (in.usage)
            return Usage(in.problem);
        Fail(in.problem);
        return kExitFailure;
    }

    const AppPaths paths = AppPaths::FromProgramFolder(fs::current_path());
    SystemSettings settings;
    ReadSystemSettings(settings, paths.settingsFile);
    LanguageTable texts(paths.languageFolder);
    texts.SetLanguage(settings.language);
    CommandLinePrompter prompter("export", texts);
    // The SQL drivers are plugins and the network runs on Qt: both need the application object.
    std::optional<QCoreApplication> app;
    // Stays null with --no-stored-diagnosis. It is declared after the application object so that
    // the database is destroyed first.
    std::unique_ptr<UserDatabase> users;
    // Needed for the database or for the network; a written export without stored diagnoses uses
    // neither at this point and skips it.
    if (!noStored || server)
        EnsureQtApplication(app);
    if (!noStored) {
        users = std::make_unique<UserDatabase>(prompter);
        users->Open(
            UserDatabaseLocationFor(settings, paths.programFolder / UserDatabase::kFileName));
    }
    // The null test has to come before isOpen(). Without a database, or when it could not be
    // opened, the identity comes from ReadCtlUserIdentity, so the patient is still looked up when
    // the diagnoses are left out.
    const PatientIdentity identity =
        users && users->isOpen() ? users->FindIdentity(in.userId)
                                 : ReadCtlUserIdentity(in.userId, false, prompter).identity;
    // The patient is put together from the folder's user number, the name on the command line and
    // the identity found above. A null diagnoses pointer is how --no-stored-diagnosis reaches the
    // builder. The chosen positions index in.list, so the two have to come from the same scan.
    const Hl7ExportBuilt built =
        BuildHl7Export({.settings = settings,
                        .texts = texts,
                        .userName = *user,
                        .userId = in.userId,
                        .patient = Hl7PatientOfUser(in.userId, *user, identity),
                        .caseFolder = *folder,
                        .cases = in.list,
                        .chosen = in.chosen,
                        .diagnoses = users.get(),
                        .messageTime = {}});
    // An empty list is the sign of failure here, and the builder's text gives the reason.
    if (built.messages.empty()) {
        Fail(built.failure);
        return kExitFailure;
    }
    if (!server) {
        // The line end after each message belongs to the written form alone; the sending below
        // passes the messages without it.
        std::string text;
        for (const std::string& m : built.messages)
            text += m + "\n";
        if (output) {
            // The error code is true on failure, so the branch reports the system's reason and
            // exits 1. The whole text goes in one call, after every message has been built.
            if (const std::error_code wrote = WriteExportFile(*output, text)) {
                Fail(*output + ": cannot be written: " + wrote.message());
                return kExitFailure;
            }
            return kExitOk;
        }
        // The byte count catches a short write, and the flush catches an error that buffering had
        // held back; without it, a failed write could still exit 0.
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
            std::fflush(stdout) != 0) {
            Fail("cannot write the output");
            return kExitFailure;
        }
        return kExitOk;
    }

    // The three TLS files are matched by position, in the order CA, certificate, key; swapping two
    // of them could still compile.
    const Hl7SendResult sent = SendHl7Messages(
        *server, built.messages, {settings.hl7CaFile, settings.hl7CertFile, settings.hl7KeyFile},
        std::chrono::seconds(timeoutSeconds));
    // The receiver's texts are shown escaped: they come from outside.
    if (!sent.ok) {
        // The count shows how far the exchange got: with three messages and one accepted before a
        // refusal, the text starts "1 of 3 messages accepted; the receiver answered". Without an
        // acknowledgement code, as when no answer came, those last words are left out and the
        // error follows directly.
        Fail(std::to_string(sent.accepted) + " of " + std::to_string(built.messages.size()) +
             " messages accepted; " + (sent.ackCode.empty() ? "" : "the receiver answered ") +
             EscapeField(sent.error));
        return kExitFailure;
    }
    std::printf("%zu of %zu messages accepted\n", sent.accepted, built.messages.size());
    return kExitOk;
}
