// kx30ctl download: the Transfer command without windows. Downloads every test stored in the
// device into a case folder; status goes to standard error, Ctrl-C acts as Stop.
#include "CtlBluetooth.h"
#include "CtlCommand.h"
#include "base/LanguageTable.h"
#include "base/Prompter.h"
#include "base/SystemSettings.h"
#include "cases/CaseStore.h"
#include "device/CaseDownload.h"
#include "device/DeviceFacts.h"
#include "device/DeviceLink.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

// Fetches the tests stored in a device into a case folder, with standard error as the only
// display. Run checks the options, prepares the folder, opens a USB or Bluetooth link and passes
// its stream to CaseDownload, whose outcome becomes the exit code. StderrPrompter answers the
// engine's questions and ConsoleProgress reports its progress, both through Say. Ctrl-C only sets
// gInterrupted, which ConsoleProgress::StopWanted passes on.
constexpr const char* kUsage =
    "  download --folder DIR [--device PATH | --port N | --bluetooth [--address ADDR]]\n"
    "                                every test stored in the device into DIR (numbered after\n"
    "                                the highest case there; a test DIR holds already, with the\n"
    "                                same date-time, results and samples, is not stored again);\n"
    "                                without --device or --port the USB bridge is searched\n"
    "                                (KX30_SERIAL_DEVICE overrides);\n"
    "                                --bluetooth: the first device found that pairs and connects,\n"
    "                                or the one of ADDR (AA:BB:CC:DD:EE:FF), with the passkey\n"
    "                                BTPASSKEY of System.ini in the current folder";

// Shared by the signal handler and the download. The handler does no more than set it, because
// printing or allocating is not allowed inside a signal handler.
std::atomic<bool> gInterrupted{false};
void OnInterrupt(int) {
    gInterrupted = true;
}

void Say(const std::string& text) {
    std::fprintf(stderr, "kx30ctl download: %s\n", text.c_str());
}

// The text as a message box shows it; an id without any text is named instead.
std::string Text(const LanguageTable& texts, const UiText& t) {
    // The suffix is taken off before the lookup, or it would hide that the table has no text. With
    // section MESSAGE, id 12, no text and suffix "COM3", the result is "MESSAGE/12", a line break,
    // then "COM3".
    UiText base = t;
    base.suffix.clear();
    std::string s = texts.text(base);
    if (s.empty() && t.id != 0)
        s = t.section + "/" + std::to_string(t.id);
    return t.suffix.empty() ? s : s + "\n" + t.suffix;
}

// Messages go to standard error; a question is answered with Cancel, since nobody is there to
// answer it.
class StderrPrompter : public Prompter {
public:
    // Keeps a reference, so the table must outlive the prompter; Run declares texts first for that
    // reason.
    explicit StderrPrompter(const LanguageTable& texts) : texts_(texts) {}
    void inform(const UiText& text, const UiText&) override { Say(Text(texts_, text)); }
    bool askYesNo(const UiText& text, const UiText&) override {
        Say(Text(texts_, text) + " -> no");
        // False means No here and Cancel below. The answer is printed with the question, so the
        // output shows which way it was decided.
        return false;
    }
    bool askOkCancel(const UiText& text, const UiText&) override {
        Say(Text(texts_, text) + " -> cancel");
        return false;
    }

private:
    const LanguageTable& texts_;
};

class ConsoleProgress : public BlockingProgress {
public:
    explicit ConsoleProgress(const LanguageTable& texts) : texts_(texts) {}

protected:
    // A line for each test started; its sample counts would flood the terminal.
    void OnStatus(const DownloadStatus& s) override {
        if (s.samples == 0)
            Say(StatusText(texts_, s));
    }
    void OnSummary(const DownloadSummary& s) override {
        for (const std::string& line : SummaryLines(texts_, s))
            Say(line);
    }
    // Ctrl-C takes effect when this is next asked, not inside the handler, so the engine can still
    // end the download and return its counts.
    bool StopWanted() override { return gInterrupted.load(); }

private:
    const LanguageTable& texts_;
};

int Run(const std::vector<std::string>& args) {
    std::optional<fs::path> folder;
    std::optional<std::string> device;
    std::optional<int> port;
    bool bluetooth = false;
    std::optional<std::string> address;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option that lacks its value matches no branch and falls through to the last else: a
        // final "--folder" is reported as incomplete. A value is taken whatever it looks like, and
        // a repeated option replaces the earlier value.
        const bool hasValue = i + 1 < args.size();
        if (a == "--folder" && hasValue) {
            folder = args[++i];
        } else if (a == "--device" && hasValue) {
            device = args[++i];
        } else if (a == "--bluetooth") {
            bluetooth = true;
        } else if (a == "--address" && hasValue) {
            address = args[++i];
        } else if (a == "--port" && hasValue) {
            char* end = nullptr;
            const long n = std::strtol(args[++i].c_str(), &end, 10);
            // "12x" stops at the x and is refused. Empty text converts to 0 and fails the lower
            // limit, and a number too large for long is clamped by strtol and fails the upper one.
            if (*end != '\0' || n < 1 || n > 256) {
                Say("--port needs a number from 1 to 256");
                return kExitUsage;
            }
            port = static_cast<int>(n);
        } else {
            Say("unknown or incomplete argument '" + a + "'");
            std::fprintf(stderr, "usage:\n%s\n", kUsage);
            return kExitUsage;
        }
    }
    // A folder is required, at most one of --device, --port and --bluetooth may be given, and
    // --address needs --bluetooth. So "--bluetooth --port 3" is refused rather than one of them
    // being ignored.
    if (!folder || (device && port) || (bluetooth && (device || port)) || (address && !bluetooth)) {
        std::fprintf(stderr, "usage:\n%s\n", kUsage);
        return kExitUsage;
    }
    std::error_code ec;
    // A bare name such as "cases" has an empty parent path, which is_directory would not accept;
    // "." stands for the current folder instead.
    const fs::path parent = folder->parent_path().empty() ? fs::path(".") : folder->parent_path();
    if (!fs::is_directory(*folder, ec) && !fs::is_directory(parent, ec)) {
        Say("neither " + folder->string() + " nor the folder above it exists");
        return kExitUsage;
    }

    // The folder on the command line is the case folder; like the Transfer command, it is made
    // when only its last level is missing.
    EnsureFolder(*folder);

    LanguageTable texts;
    StderrPrompter prompter(texts);
    SystemSettings settings; // the USB bridge, searched unless --port names it
    settings.communication = 1;
    // -1 means that no port was named.
    settings.comPortNumber = port.value_or(-1);
    DeviceLinkOptions options;
    options.device = device;
    // Declared outside the if and before link, so it outlives both the opener it hands out and the
    // link opened through it.
    std::optional<CtlBluetooth> radio;
    if (bluetooth) {
        settings.communication = 0;
        radio.emplace(address);
        options.bluetooth = radio->opener();
    }
    OpenedLink link = OpenDeviceLink(settings, options);
    if (!link) {
        // An empty device name means there was nothing to open; otherwise the text names the
        // device that failed to open.
        std::string detail = link.device.empty() ? texts.text("MESSAGE", kTextNoBridge)
                                                 : texts.text("MESSAGE", kTextNotOpened);
        // The name is put in by replacement, not by printf, so a percent sign in it has no effect.
        // A text without "%s" stays as it is.
        if (const std::size_t at = detail.find("%s"); at != std::string::npos)
            detail.replace(at, 2, link.device);
        if (!link.cause.empty())
            detail += "\n" + link.cause;
        prompter.inform(UiText::Of("MESSAGE", kTextCheckConnection).withSuffix(detail),
                        ErrorCaption());
        return kExitFailure;
    }

    DeviceFacts facts;
    CaseDownload engine(facts, prompter, texts);
    ConsoleProgress progress(texts);
    // Installed only around the download: while the link is being opened, and again after the
    // download, Ctrl-C has its previous effect.
    auto previous = std::signal(SIGINT, OnInterrupt);
    const DownloadResult r = engine.Download(*link.stream, *folder, progress, {}, link.device);
    std::signal(SIGINT, previous);
    const fs::path& caseFolder = r.caseFolder;

    const std::string kept = std::to_string(r.casesKept) + (r.casesKept == 1 ? " test" : " tests");
    switch (r.outcome) {
    case DownloadOutcome::Finished:
        // Finding nothing new is still a success: "0 tests downloaded into DIR, 5 already there"
        // exits with kExitOk.
        Say(kept + " downloaded into " + caseFolder.string() + ", " +
            std::to_string(r.casesAlreadyStored) + " already there");
        return kExitOk;
    case DownloadOutcome::Stopped:
        Say("stopped; " + kept + " kept in " + caseFolder.string() +
            (r.deletedCase ? ", the unfinished one removed" : ""));
        // A stopped download counts as a failure even when tests were kept, so a script can tell a
        // partial transfer from a full one.
        return kExitFailure;
    case DownloadOutcome::LinkLost:
    case DownloadOutcome::WriteFailed:
        Say("download broke off; " + kept + " kept in " + caseFolder.string() +
            (r.deletedCase ? ", the unfinished one removed" : ""));
        return kExitFailure;
    // Other outcomes add no line here; only the exit code reports them.
    default:
        return kExitFailure;
    }
}

const CtlRegistration reg{"download", kUsage, Run};

} // namespace
