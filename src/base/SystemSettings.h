// The process-wide settings of section SYSTEM of System.ini, and the COM port choice that lives in
// memory only.
#pragma once

#include "base/Colour.h"
#include "base/IniFile.h"
#include "base/UiText.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

struct SystemSettings {
    int communication = 1;  // 1 = USB serial bridge, 0 = Bluetooth
    std::string hospital;   // at most 99 characters
    int predicted = 1;      // flow-volume predicted values: 1 = points, 0 = area
    int comPortNumber = -1; // not stored; -1 = find the bridge's port
    int denote = 0;         // evaluation bar parameter 0..4
    int gli = 0;            // 1: the result view adds GLI z-scores, the interpretation, the grade
    int curveFit = 0;       // CURVEFIT 1: the curve charts fit their axes to the case shown
    std::string language = "English";
    Colour bkColor = 0xFFFFFF;
    Colour curveColor = 0xB57160;
    Colour trendBkColor = 0xFFFFFF;
    // The trend's series: dark enough for 3:1 against each zone of the trend (tests/charts/
    // trend_colours.py gives the figures).
    Colour fvcColor = 0x735F00;
    Colour fev1Color = 0xA000A0;
    Colour fef50Color = 0x0000C8;
    Colour fef75Color = 0x006478;
    Colour fef2575Color = 0x003399;
    Colour refColor = 0xAF4144;
    // BTPASSKEY: the device's fixed Bluetooth PIN, four decimal digits. Read only; never logged.
    std::string btPasskey = "1234";
    // Where the user database is: DBDRIVER "SQLITE" (the file next to the program) or "PSQL" (a
    // PostgreSQL server shared by the clinic's workstations, at DBHOST:DBPORT, database DBNAME,
    // role DBUSER). Read only. There is no password setting: libpq takes it from ~/.pgpass or
    // PGPASSWORD, so that it never stands in System.ini.
    std::string dbDriver = "SQLITE";
    std::string dbHost; // empty: libpq's default (PGHOST, else the local socket)
    int dbPort = 0;     // 0: libpq's default (PGPORT, else 5432)
    std::string dbName;
    std::string dbUser;
    // The FHIR export (read only, kept whole): FHIRIDSYSTEM, the system URI of the patient
    // identifiers (empty: the user database's own), FHIRMRNSYSTEM, the system URI of the
    // hospital's patient numbers (empty: no MRN is sent as an identifier), and FHIRSERVER, the
    // base URL of the server the main window sends to (empty: the export only writes a file).
    std::string fhirIdSystem;
    std::string fhirMrnSystem;
    std::string fhirServer;
    // The HL7 v2 export (read only, kept whole): HL7SENDER (MSH-3; empty: the program's name),
    // HL7RECEIVER ("APPLICATION^FACILITY" of MSH-5 and MSH-6), HL7SERVER (HOST:PORT, or
    // tls://HOST:PORT, of the MLLP listener the main window sends to; empty: none), and for TLS
    // HL7CAFILE (the authorities the server's certificate is checked against; empty: the
    // system's) with HL7CERTFILE and HL7KEYFILE (a client certificate, when both are set).
    std::string hl7Sender;
    std::string hl7Receiver;
    std::string hl7Server;
    std::string hl7CaFile;
    std::string hl7CertFile;
    std::string hl7KeyFile;
    // DEVICEPATH: a device path the USB link opens instead of a ttyUSB port (a simulator's
    // pseudo-terminal, a udev link); empty: the port number or the bridge found.
    std::string devicePath;
    // EXPORTFOLDER: the folder the last PDF, CSV or FHIR export was saved in.
    std::string exportFolder;
    // DBTIMEOUT: seconds any statement on the server may run or wait for a lock (and the connect
    // may take) before it fails, 1 to 3600; anything else is the default.
    int dbTimeout = 5;
};

// The section of System.ini that holds the settings.
inline constexpr std::string_view kSettingsSection = "SYSTEM";
// Texts keep at most this many characters, as they always have across a restart.
inline constexpr std::size_t kSettingTextMaxChars = 99;
// Paths (DEVICEPATH, EXPORTFOLDER) are kept whole up to this many bytes; a longer one is dropped.
inline constexpr std::size_t kSettingPathMaxBytes = 4096;

// Fills `settings` from `file` in the order the program has always read it, each key with the
// field's current value as default. A file that cannot be read reads nothing (and is not
// created): a missing one, and one that is not a regular file or is larger than kIniFileMaxBytes,
// which is never opened or read through. PREDICTED and COMMUNICATION are 1 only for the value 1;
// BTPASSKEY is taken only when it is four decimal digits.
// Returns why nothing was read (FileProblem::None when the file was read).
FileProblem ReadSystemSettings(SystemSettings& settings, const std::filesystem::path& file);

// The message to show for a settings file that could not be read, none where there is nothing to
// say (read, or missing: the defaults are what a first run has).
std::optional<UiText> SettingsFileMessage(FileProblem problem, const std::filesystem::path& file);

// Texts of our own in section MESSAGE.
inline constexpr int kTextSettingWriteFailed = 1202;  // "The setting could not be stored in ..."
inline constexpr int kTextSettingsFileNotRead = 1191; // "The settings file was not read; ..."
// Why, after the file's name.
inline constexpr int kTextSettingsNotRegular = 1941; // "it is not a regular file"
inline constexpr int kTextSettingsTooLarge = 1942;   // "it is larger than 1024 KiB"
inline constexpr int kTextSettingsUnreadable = 1943; // "it cannot be read"

// Writers of the keys the program stores (DENOTE, LANGUAGE, HOSPITAL, PREDICTED, COMMUNICATION,
// GLI, CURVEFIT and the colour keys). Each sets the in-memory field, then opens `file` for writing
// (created when missing, never truncated), closes it, and writes the key only when that open
// succeeded. They return whether the key was written, with the system's reason when it was not; a
// key that is not one of the stored settings changes nothing and fails with invalid_argument.
IniWriteResult WriteSettingInt(SystemSettings& settings, const std::filesystem::path& file,
                               std::string_view key, int value);
IniWriteResult WriteSettingText(SystemSettings& settings, const std::filesystem::path& file,
                                std::string_view key, std::string_view value);
// Colours are stored as signed decimal integers.
IniWriteResult WriteSettingColour(SystemSettings& settings, const std::filesystem::path& file,
                                  std::string_view key, Colour value);

// The message for a write that failed: MESSAGE/kTextSettingWriteFailed, with the file and the
// reason below it.
UiText SettingNotStoredMessage(const std::filesystem::path& file, const IniWriteResult& failure);
