/*
 * Moves settings between section SYSTEM of an INI file and the fields of a SystemSettings. Reading
 * loads the file whole, parses it once and fills the fields, bringing flags, texts, paths, port
 * and timeout into their allowed form on the way. Writing handles one key: a lookup turns its name
 * into a pointer to member, the value is put into the same form as in reading, the field is set,
 * and then the key goes to the file. The field keeps its new value even when that write fails.
 */
#include "base/SystemSettings.h"

#include "base/IniFile.h"

#include <algorithm>
#include <array>
#include <optional>

namespace {

using IntField = int SystemSettings::*;
using ColourField = Colour SystemSettings::*;
using TextField = std::string SystemSettings::*;

struct ColourKey {
    std::string_view key;
    ColourField field;
};

// Reading and writing both go by this table, so a colour added here is handled by both. The array
// size must match the rows: a size too large leaves an entry with a null member pointer, which
// ReadSystemSettings would follow.
constexpr std::array<ColourKey, 9> kColourKeys{{
    {"BKCOLOR", &SystemSettings::bkColor},
    {"CURVECOLOR", &SystemSettings::curveColor},
    {"TRENDBKCOLOR", &SystemSettings::trendBkColor},
    {"FVCCOLOR", &SystemSettings::fvcColor},
    {"FEV1COLOR", &SystemSettings::fev1Color},
    {"FEF50COLOR", &SystemSettings::fef50Color},
    {"FEF75COLOR", &SystemSettings::fef75Color},
    {"FEF2575COLOR", &SystemSettings::fef2575Color},
    {"REFCOLOR", &SystemSettings::refColor},
}};

// Fields that hold a flag: only the value 1 counts as 1.
bool IsFlagKey(std::string_view key) {
    return EqualsNoCase(key, "PREDICTED") || EqualsNoCase(key, "COMMUNICATION") ||
           EqualsNoCase(key, "GLI") || EqualsNoCase(key, "CURVEFIT");
}

// Only the integer keys that may be written are found here. DBPORT and DBTIMEOUT are read by
// ReadSystemSettings but give nullopt here, so WriteSettingInt refuses them.
std::optional<IntField> IntFieldOf(std::string_view key) {
    if (EqualsNoCase(key, "DENOTE"))
        return &SystemSettings::denote;
    if (EqualsNoCase(key, "PREDICTED"))
        return &SystemSettings::predicted;
    if (EqualsNoCase(key, "COMMUNICATION"))
        return &SystemSettings::communication;
    if (EqualsNoCase(key, "GLI"))
        return &SystemSettings::gli;
    if (EqualsNoCase(key, "CURVEFIT"))
        return &SystemSettings::curveFit;
    return std::nullopt;
}

std::optional<ColourField> ColourFieldOf(std::string_view key) {
    for (const ColourKey& c : kColourKeys)
        if (EqualsNoCase(key, c.key))
            return c.field;
    return std::nullopt;
}

// A path is no text to cut: cut, it would name another file.
bool IsPathKey(std::string_view key) {
    return EqualsNoCase(key, "DEVICEPATH") || EqualsNoCase(key, "EXPORTFOLDER");
}

// A line break would end the INI line and start another key: such a path is dropped too.
std::string PathValue(std::string_view v) {
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there,
    // count as less than 0x20, and a path with accented letters would be dropped.
    const bool plain = std::none_of(v.begin(), v.end(),
                                    [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    // A path of exactly 4096 bytes is kept; one of 4097 becomes the empty string.
    return plain && v.size() <= kSettingPathMaxBytes ? std::string(v) : std::string();
}

// Serves WriteSettingText for these four keys and ReadSystemSettings for the two paths. Other text
// settings, such as DBHOST, give nullopt and so stay read only.
std::optional<TextField> TextFieldOf(std::string_view key) {
    if (EqualsNoCase(key, "LANGUAGE"))
        return &SystemSettings::language;
    if (EqualsNoCase(key, "HOSPITAL"))
        return &SystemSettings::hospital;
    if (IsPathKey(key))
        return EqualsNoCase(key, "DEVICEPATH") ? &SystemSettings::devicePath
                                               : &SystemSettings::exportFolder;
    return std::nullopt;
}

// The writers' rule: the file is opened for writing, created when missing and never truncated,
// and closed again; only when that worked is the key written.
IniWriteResult WriteKey(const std::filesystem::path& file, std::string_view key,
                        std::string_view value) {
    // The probe's error converts to true when it is set; its reason then goes to the caller and
    // WriteIniString is not reached.
    if (const std::error_code e = ProbeIniFileForWriting(file))
        return {e};
    return WriteIniString(file, kSettingsSection, key, value);
}

IniWriteResult NotASetting() {
    return {std::make_error_code(std::errc::invalid_argument)};
}

std::string CutText(std::string_view s) {
    return std::string(CutUtf8Chars(s, kSettingTextMaxChars));
}

// The device's PIN is four decimal digits; anything else would only fail the pairing.
bool IsPasskey(std::string_view v) {
    // The length is checked as well because all_of is true for an empty text. The PIN stays text,
    // so "0123" keeps its leading zero.
    return v.size() == 4 &&
           std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

FileProblem ReadSystemSettings(SystemSettings& s, const std::filesystem::path& file) {
    // On any problem the function returns before a field is touched, so the settings keep what
    // they held.
    const RegularFileBytes read = ReadRegularFile(file, kIniFileMaxBytes);
    if (read.problem != FileProblem::None)
        return read.problem;
    const std::optional<IniFile> ini = IniFile(read.bytes);
    // Callers pass the field's own value as default, so reading again into the same settings keeps
    // the value of a key that has since left the file.
    const auto readInt = [&](std::string_view key, int def) {
        const std::optional<std::string_view> v = ini->find(kSettingsSection, key);
        return v ? ParseIniInt(*v, def) : def;
    };
    // The default is cut too, so a field that was already too long comes out within the limit even
    // when its key is missing.
    const auto readText = [&](std::string_view key, const std::string& def) {
        const std::optional<std::string_view> v = ini->find(kSettingsSection, key);
        return CutText(v ? *v : std::string_view(def));
    };
    s.denote = readInt("DENOTE", s.denote);
    for (const ColourKey& c : kColourKeys)
        s.*c.field = static_cast<Colour>(readInt(c.key, static_cast<int>(s.*c.field)));
    // The comparison covers the default as well: a stored 2 gives 0, and so does a missing key
    // when the field held 2.
    s.predicted = readInt("PREDICTED", s.predicted) == 1 ? 1 : 0;
    s.language = readText("LANGUAGE", s.language);
    s.hospital = readText("HOSPITAL", s.hospital);
    s.communication = readInt("COMMUNICATION", s.communication) == 1 ? 1 : 0;
    s.gli = readInt("GLI", s.gli) == 1 ? 1 : 0;
    s.curveFit = readInt("CURVEFIT", s.curveFit) == 1 ? 1 : 0;
    // A malformed PIN leaves the field as it was instead of clearing it.
    if (const std::optional<std::string_view> v = ini->find(kSettingsSection, "BTPASSKEY");
        v && IsPasskey(*v))
        s.btPasskey = std::string(*v);
    s.dbDriver = readText("DBDRIVER", s.dbDriver);
    s.dbHost = readText("DBHOST", s.dbHost);
    s.dbPort = readInt("DBPORT", s.dbPort);
    // An impossible port such as 70000 becomes 0, which stands for libpq's own default.
    if (s.dbPort < 0 || s.dbPort > 65535)
        s.dbPort = 0;
    s.dbName = readText("DBNAME", s.dbName);
    s.dbUser = readText("DBUSER", s.dbUser);
    // URIs, names and paths of the exports are not cut: a shortened one would name another
    // system, server or file.
    for (auto [key, field] :
         {std::pair{"FHIRIDSYSTEM", &s.fhirIdSystem}, std::pair{"FHIRMRNSYSTEM", &s.fhirMrnSystem},
          std::pair{"FHIRSERVER", &s.fhirServer}, std::pair{"HL7SENDER", &s.hl7Sender},
          std::pair{"HL7RECEIVER", &s.hl7Receiver}, std::pair{"HL7SERVER", &s.hl7Server},
          std::pair{"HL7CAFILE", &s.hl7CaFile}, std::pair{"HL7CERTFILE", &s.hl7CertFile},
          std::pair{"HL7KEYFILE", &s.hl7KeyFile}})
        if (const std::optional<std::string_view> v = ini->find(kSettingsSection, key))
            *field = std::string(*v);
    // Both keys are known to TextFieldOf, so its result can be dereferenced without a check; a key
    // added here must be added there first.
    for (std::string_view key : {"DEVICEPATH", "EXPORTFOLDER"})
        if (const std::optional<std::string_view> v = ini->find(kSettingsSection, key))
            s.**TextFieldOf(key) = PathValue(*v);
    s.dbTimeout = readInt("DBTIMEOUT", s.dbTimeout);
    // Falls back to the default of a fresh SystemSettings, not to the value held before: 0 or 3601
    // gives 5.
    if (s.dbTimeout < 1 || s.dbTimeout > 3600)
        s.dbTimeout = SystemSettings{}.dbTimeout;
    return FileProblem::None;
}

// kTextSettingsTooLarge names the limit.
static_assert(kIniFileMaxBytes == 1024 * 1024);

std::optional<UiText> SettingsFileMessage(FileProblem problem, const std::filesystem::path& file) {
    int why = 0;
    switch (problem) {
    case FileProblem::None:
    case FileProblem::Missing:
        return std::nullopt;
    case FileProblem::NotRegular:
        why = kTextSettingsNotRegular;
        break;
    case FileProblem::TooLarge:
        why = kTextSettingsTooLarge;
        break;
    case FileProblem::Unreadable:
        why = kTextSettingsUnreadable;
        break;
    }
    // The cause is passed as a text id, not as words, so it is looked up in the active language
    // when the message is shown.
    return UiText::Of("MESSAGE", kTextSettingsFileNotRead).withSuffix(file.string() + ": ", why);
}

UiText SettingNotStoredMessage(const std::filesystem::path& file, const IniWriteResult& failure) {
    return UiText::Of("MESSAGE", kTextSettingWriteFailed)
        .withSuffix(file.string() + ": " + failure.error.message());
}

IniWriteResult WriteSettingInt(SystemSettings& s, const std::filesystem::path& file,
                               std::string_view key, int value) {
    const std::optional<IntField> field = IntFieldOf(key);
    if (!field)
        return NotASetting();
    if (IsFlagKey(key))
        value = value == 1 ? 1 : 0;
    // This reads as s.*(*field): the optional is dereferenced first, then the member pointer is
    // applied to s.
    s.** field = value;
    return WriteKey(file, key, std::to_string(value));
}

IniWriteResult WriteSettingText(SystemSettings& s, const std::filesystem::path& file,
                                std::string_view key, std::string_view value) {
    const std::optional<TextField> field = TextFieldOf(key);
    if (!field)
        return NotASetting();
    s.** field = IsPathKey(key) ? PathValue(value) : CutText(value);
    // Writes the field, not the argument, so that memory and file hold the same cut text. A path
    // that PathValue drops is written as an empty value.
    return WriteKey(file, key, s.**field);
}

IniWriteResult WriteSettingColour(SystemSettings& s, const std::filesystem::path& file,
                                  std::string_view key, Colour value) {
    const std::optional<ColourField> field = ColourFieldOf(key);
    if (!field)
        return NotASetting();
    s.** field = value;
    // Goes through int to match readInt on the way back: white, 0xFFFFFF, is stored as 16777215.
    return WriteKey(file, key, std::to_string(static_cast<int>(value)));
}
