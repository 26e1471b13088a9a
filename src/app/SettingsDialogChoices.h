// What the settings dialog stores: its choices as one record, the built-in choices of its Default
// button, the port entry it preselects, and storing the choices in the settings and System.ini.
#pragma once

#include "base/SystemSettings.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class LanguageTable;

struct SettingChoices {
    Colour bkColor = 0xFFFFFF;
    Colour curveColor = 0xB57160;
    std::string language = "English";
    int predicted = 1; // 1 points, 0 area
    std::string hospital;
    int communication = 1;  // 1 serial port, 0 Bluetooth
    int portNumber = -1;    // 1 … 32, -1 for none
    std::string devicePath; // DEVICEPATH: a device path instead of a numbered port; "" for none
    int gli = 0;      // 1: GLI Global z-scores and interpretation in the result view and report
    int curveFit = 0; // 1: the curve charts' axes fit the case shown
};

// The Default button's choices; the port is the one the dialog detected when it opened.
SettingChoices DefaultSettingChoices(int detectedPort);

// The port list entry to preselect: the current port number when it is above 0, the detected
// port when it is negative; entry n - 1, and the first entry for 0, a negative number or a number
// past the list.
int PreselectPortEntry(int currentPort, int detectedPort, int entryCount);

// What the port list's text chooses: one of its entries (the port number n for entry n - 1, no
// device path), or a device path of its own, which starts with "/". nullopt for anything else.
struct PortChoice {
    int portNumber = -1;
    std::string devicePath;
};
std::optional<PortChoice> ReadPortChoice(std::string_view text,
                                         const std::vector<std::string>& entries);

// Stores the choices. The port number lives in memory only; the device path is DEVICEPATH. When
// System.ini can be opened for writing, the keys are written in the order BKCOLOR, CURVECOLOR,
// LANGUAGE (and then the language is switched), PREDICTED, HOSPITAL, COMMUNICATION, GLI,
// DEVICEPATH, CURVEFIT. When it cannot, nothing is written and the language stays as it was; the
// other choices still take effect for the run. Returns whether every key was written, else the
// first failure with the system's reason.
IniWriteResult StoreSettingChoices(const SettingChoices& choices, SystemSettings& settings,
                                   const std::filesystem::path& settingsFile,
                                   LanguageTable& language);
