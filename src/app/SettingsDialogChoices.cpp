/*
 * Turns what the settings dialog shows into stored settings. The first three functions touch no
 * shared state: they build the default record, pick a list row and parse the port text.
 * StoreSettingChoices alone changes the settings and the language, and a write probe made
 * beforehand decides whether it goes through the file or through memory only. Port numbers count
 * from 1 and list rows from 0.
 */
#include "app/SettingsDialogChoices.h"

#include "base/IniFile.h"
#include "base/LanguageTable.h"

#include <algorithm>

SettingChoices DefaultSettingChoices(int detectedPort) {
    // Fields not set below keep the struct's initial values: devicePath is "" and curveFit 0.
    SettingChoices c;
    c.bkColor = 0xFFFFFF;
    c.curveColor = 0xB57160;
    c.language = "English";
    c.portNumber = detectedPort;
    c.predicted = 1;
    c.hospital.clear();
    c.communication = 1;
    c.gli = 0;
    return c;
}

int PreselectPortEntry(int currentPort, int detectedPort, int entryCount) {
    const int n = currentPort > 0 ? currentPort : currentPort < 0 ? detectedPort : 0;
    // With 4 entries, port 3 gives row 2; port -1 with a detected 5 is past the list and gives row
    // 0.
    return n > 0 && n <= entryCount ? n - 1 : 0;
}

std::optional<PortChoice> ReadPortChoice(std::string_view text,
                                         const std::vector<std::string>& entries) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    // Entries are compared before the path rules, so a listed text starting with "/" still yields
    // its number.
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (text == entries[i])
            return PortChoice{static_cast<int>(i) + 1, {}};
    // A path of its own: absolute, so that it never depends on the folder the program runs in,
    // and without control characters, which no device name has.
    const bool plain = std::none_of(text.begin(), text.end(),
                                    [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    // Text of one character, "/" included, is refused here, as is empty text.
    if (text.size() < 2 || text.front() != '/' || !plain || text.size() > kSettingPathMaxBytes)
        return std::nullopt;
    return PortChoice{-1, std::string(text)};
}

IniWriteResult StoreSettingChoices(const SettingChoices& c, SystemSettings& s,
                                   const std::filesystem::path& settingsFile,
                                   LanguageTable& language) {
    // Set before the probe, so the port number holds whichever way the file goes.
    s.comPortNumber = c.portNumber;
    if (const std::error_code e = ProbeIniFileForWriting(settingsFile)) {
        s.devicePath = c.devicePath;
        s.bkColor = c.bkColor;
        s.curveColor = c.curveColor;
        s.predicted = c.predicted == 1 ? 1 : 0;
        s.hospital = std::string(CutUtf8Chars(c.hospital, kSettingTextMaxChars));
        s.communication = c.communication == 1 ? 1 : 0;
        s.gli = c.gli == 1 ? 1 : 0;
        s.curveFit = c.curveFit == 1 ? 1 : 0;
        return {e};
    }
    // Every key is tried; the first failure is the one reported.
    IniWriteResult result;
    // The result converts to true while nothing has failed, so a later failure cannot replace the
    // first.
    const auto keep = [&](IniWriteResult r) {
        if (result && !r)
            result = r;
    };
    keep(WriteSettingColour(s, settingsFile, "BKCOLOR", c.bkColor));
    keep(WriteSettingColour(s, settingsFile, "CURVECOLOR", c.curveColor));
    keep(WriteSettingText(s, settingsFile, "LANGUAGE", c.language));
    language.SetLanguage(s.language);
    keep(WriteSettingInt(s, settingsFile, "PREDICTED", c.predicted));
    keep(WriteSettingText(s, settingsFile, "HOSPITAL", c.hospital));
    keep(WriteSettingInt(s, settingsFile, "COMMUNICATION", c.communication));
    keep(WriteSettingInt(s, settingsFile, "GLI", c.gli == 1 ? 1 : 0));
    keep(WriteSettingText(s, settingsFile, "DEVICEPATH", c.devicePath));
    keep(WriteSettingInt(s, settingsFile, "CURVEFIT", c.curveFit == 1 ? 1 : 0));
    return result;
}
