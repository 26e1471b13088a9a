/*
 * Supplies default setting choices, picks the port entry to preselect and carries accepted choices
 * into SystemSettings. StoreSettingChoices probes the settings file first: if it opens, the
 * settings other than the port are written through to it, otherwise values change in memory alone.
 */
#include "app/CSettingDlgChoices.h"

#include "base/IniFile.h"
#include "base/LanguageTable.h"

#include <fstream>

namespace {

// Opened for writing, created when missing and never truncated; closed at once.
bool CanOpenForWriting(const std::filesystem::path& file) {
    std::ofstream probe(file, std::ios::binary | std::ios::app);
    return probe.is_open();
}

} // namespace

SettingChoices DefaultSettingChoices(int detectedPort) {
    SettingChoices c;
    c.bkColor = 0xFFFFFF;
    c.curveColor = 0xB57160;
    c.language = "English";
    c.portNumber = detectedPort;
    c.predicted = 1;
    c.hospital.clear();
    c.communication = 1;
    return c;
}

int PreselectPortEntry(int currentPort, int detectedPort, int entryCount) {
    // A negative port means the detected one and 0 means none: -1 with 5 detected preselects entry
    // 4, while port 12 among 8 entries falls back to entry 0.
    const int n = currentPort > 0 ? currentPort : currentPort < 0 ? detectedPort : 0;
    return n > 0 && n <= entryCount ? n - 1 : 0;
}

bool StoreSettingChoices(const SettingChoices& c, SystemSettings& s,
                         const std::filesystem::path& settingsFile, LanguageTable& language) {
    s.comPortNumber = c.portNumber;
    if (!CanOpenForWriting(settingsFile)) {
        // Without the writers the values are normalised here: flags become 1 or 0 and the hospital
        // text is cut. The language stays as it was.
        s.bkColor = c.bkColor;
        s.curveColor = c.curveColor;
        s.predicted = c.predicted == 1 ? 1 : 0;
        s.hospital = std::string(CutUtf8Chars(c.hospital, kSettingTextMaxChars));
        s.communication = c.communication == 1 ? 1 : 0;
        return false;
    }
    WriteSettingColour(s, settingsFile, "BKCOLOR", c.bkColor);
    WriteSettingColour(s, settingsFile, "CURVECOLOR", c.curveColor);
    WriteSettingText(s, settingsFile, "LANGUAGE", c.language);
    // Follows the LANGUAGE write because it takes the name from s, not from c.
    language.SetLanguage(s.language);
    WriteSettingInt(s, settingsFile, "PREDICTED", c.predicted);
    WriteSettingText(s, settingsFile, "HOSPITAL", c.hospital);
    WriteSettingInt(s, settingsFile, "COMMUNICATION", c.communication);
    return true;
}
