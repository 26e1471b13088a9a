// kx30ctl serial: the serial-number service from the command line, for service staff. Writes a
// serial number into the device as three chunks over the USB bridge (or the device path named),
// with the checks of the serial-number dialog; exit status 0 only when all three chunks were
// answered "C".
#include "CtlBluetooth.h"
#include "CtlCommand.h"
#include "base/SystemSettings.h"
#include "device/DeviceLink.h"
#include "device/SerialNumberService.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "  serial --set SERIAL [--device PATH | --port N | --bluetooth [--address ADDR]]\n"
    "                                writes SERIAL (10 to 18 letters and digits) into the\n"
    "                                device; without --device or --port the USB bridge is\n"
    "                                searched (KX30_SERIAL_DEVICE overrides)";

void Say(const std::string& text) {
    std::fprintf(stderr, "kx30ctl serial: %s\n", text.c_str());
}

int Usage() {
    std::fprintf(stderr, "usage:\n%s\n", kUsage);
    return kExitUsage;
}

int Run(const std::vector<std::string>& args) {
    std::optional<std::string> serial, device;
    std::optional<int> port;
    bool bluetooth = false;
    std::optional<std::string> address;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The value test is part of each condition, so an option standing last without its value
        // falls through to the final branch and is reported as incomplete.
        const bool hasValue = i + 1 < args.size();
        if (a == "--set" && hasValue) {
            serial = args[++i];
        } else if (a == "--device" && hasValue) {
            device = args[++i];
        } else if (a == "--port" && hasValue) {
            char* end = nullptr;
            const long n = std::strtol(args[++i].c_str(), &end, 10);
            // strtol stops at the first character it cannot use, so "3x" leaves end on the x and
            // is refused. An empty text yields 0 and a number too large for long yields its limit;
            // both fail the range test.
            if (*end != '\0' || n < 1 || n > 256) {
                Say("--port needs a number from 1 to 256");
                return kExitUsage;
            }
            port = static_cast<int>(n);
        } else if (a == "--bluetooth") {
            bluetooth = true;
        } else if (a == "--address" && i + 1 < args.size()) {
            address = args[++i];
        } else {
            Say("unknown or incomplete argument '" + a + "'");
            return Usage();
        }
    }
    // The three flags add up as 0 or 1 each, so the sum counts the ways to connect that were
    // named. None is allowed and leads to the search for the USB bridge; two are refused. An
    // address makes sense only with --bluetooth.
    if (!serial || (device.has_value() + port.has_value() + bluetooth) > 1 ||
        (address && !bluetooth))
        return Usage();
    // The number is checked before the link is opened, so a number that does not fit never reaches
    // the device.
    switch (CheckSerialNumber(*serial)) {
    case SerialCheck::Fits:
        break;
    case SerialCheck::Empty:
        Say("the serial number must not be empty");
        return kExitUsage;
    case SerialCheck::TooShort:
    case SerialCheck::TooLong:
        Say("the serial number must be 10 to 18 characters long");
        return kExitUsage;
    case SerialCheck::BadCharacter:
        Say("the serial number may hold only digits and the letters A-Z and a-z");
        return kExitUsage;
    }

    // System.ini is not read here: the link follows the command line alone. Communication is 0 for
    // Bluetooth and 1 otherwise, and the port is -1 when none was named.
    SystemSettings settings;
    settings.communication = bluetooth ? 0 : 1;
    settings.comPortNumber = port.value_or(-1);
    DeviceLinkOptions options;
    options.device = device;
    // Declared outside the if because the Bluetooth object has to live until the stream opened
    // through it is closed. It is also declared before link, so link is destroyed first.
    std::optional<CtlBluetooth> radio;
    if (bluetooth) {
        radio.emplace(address);
        options.bluetooth = radio->opener();
    }
    OpenedLink link = OpenDeviceLink(settings, options);
    switch (link.failure) {
    case OpenedLink::Failure::None:
        break;
    case OpenedLink::Failure::NotAvailable:
        Say("Bluetooth is not available on this build; connect the device with its USB cable");
        return kExitFailure;
    case OpenedLink::Failure::Cancelled:
        Say("no device chosen");
        return kExitFailure;
    case OpenedLink::Failure::NotOpened:
        Say("Please check the connection!" + (link.cause.empty() ? "" : "\n" + link.cause));
        return kExitFailure;
    }

    const SerialWriteResult r = WriteSerialNumber(
        *link.stream, *serial, [](int chunk) { Say("sending chunk " + std::to_string(chunk)); });
    // The stream is closed before the result is looked at, so every outcome below leaves the link
    // closed.
    link.stream->Close();
    char answer[8];
    // The answer byte is shown in hexadecimal because it may not be printable; a value of 21
    // appears as 0x15.
    std::snprintf(answer, sizeof answer, "0x%02X", r.answer);
    const std::string chunk = "chunk " + std::to_string(r.chunk);
    switch (r.outcome) {
    case SerialWriteResult::Outcome::Written:
        Say("serial number " + *serial + " written");
        return kExitOk;
    case SerialWriteResult::Outcome::WriteFailed:
        Say(chunk + " could not be sent. Please check the connection!");
        break;
    case SerialWriteResult::Outcome::NoAnswer:
        Say(chunk + ": the device did not answer. Please check the connection!");
        break;
    case SerialWriteResult::Outcome::WrongAnswer:
        Say(chunk + ": the device answered " + answer +
            " instead of \"C\". Please check the "
            "connection!");
        break;
    }
    // A failure at chunk 2 or 3 follows a chunk that was already sent, hence the warning. A
    // failure at chunk 1 gets none.
    if (r.chunk > 1)
        Say("the device may hold a partly written serial number until the next attempt");
    return kExitFailure;
}

const CtlRegistration reg{"serial", kUsage, Run};

} // namespace
