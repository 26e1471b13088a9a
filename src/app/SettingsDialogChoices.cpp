#include "app/SettingsDialogChoices.h"

#include "base/IniFile.h"
#include "base/LanguageTable.h"

SettingChoices DefaultSettingChoices(int detectedPort) {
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
    return n > 0 && n <= entryCount ? n - 1 : 0;
}

IniWriteResult StoreSettingChoices(const SettingChoices& c, SystemSettings& s,
                                   const std::filesystem::path& settingsFile,
                                   LanguageTable& language) {
    s.comPortNumber = c.portNumber;
    if (const std::error_code e = ProbeIniFileForWriting(settingsFile)) {
        s.bkColor = c.bkColor;
        s.curveColor = c.curveColor;
        s.predicted = c.predicted == 1 ? 1 : 0;
        s.hospital = std::string(CutUtf8Chars(c.hospital, kSettingTextMaxChars));
        s.communication = c.communication == 1 ? 1 : 0;
        s.gli = c.gli == 1 ? 1 : 0;
        return {e};
    }
    // Every key is tried; the first failure is the one reported.
    IniWriteResult result;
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
    return result;
}
