// The main window's own texts (section MESSAGE), by name: the messages, tooltips and help that
// the program adds to the original table.
#pragma once

#include "base/UiText.h"

// The tooltips of Quit, Print, Transfer, Delete, Save, Setting, Trend Curve and User.
inline constexpr int kButtonTips[8] = {1210, 1211, 1212, 1213, 1214, 1215, 1216, 1217};
inline constexpr int kTextCaseNotSaved = 1200;
inline constexpr int kTextCasesNotDeleted = 1201;
inline constexpr int kTextFieldRange = 1203;
inline constexpr int kTextFieldNumber = 1204;
inline constexpr int kTextHelp = 1219;
inline constexpr int kTextHelpCaption = 1220;
inline constexpr int kTextOtherTip = 1221;
inline constexpr int kTextVolumeTimeTip = 1222;
inline constexpr int kTextFlowVolumeTip = 1223;
inline constexpr int kTextExportCsv = 1224;
inline constexpr int kTextCsvNotWritten = 1225;
inline constexpr int kTextCsvFilter = 1226;
inline constexpr int kTextExportFhir = 1270;     // "Export to FHIR..."
inline constexpr int kTextFhirNotWritten = 1271; // "The FHIR file could not be written:"
inline constexpr int kTextFhirFilter = 1272;     // "FHIR files (*.json)"
inline constexpr int kTextFhirAskSend = 1273;    // "... send ... to the FHIR server %s?"
inline constexpr int kTextFhirSent = 1274;       // "... %d created, %d already there."
inline constexpr int kTextFhirRefused = 1275;    // "The FHIR server did not take the export:"
inline constexpr int kTextFhirNotMade = 1276;    // "The FHIR export could not be made:"
inline constexpr int kTextFhirNotSent = 1990;    // "The export was not sent to the FHIR server:"
inline constexpr int kTextFhirSentUnanswered = 1991; // "... sent ..., but its answer could not ..."
inline constexpr int kTextFhirSentInPart = 1992;     // "... sent to the FHIR server only in part:"
inline constexpr int kTextSendHl7 = 2120;        // "Send to HL7 server..."
inline constexpr int kTextHl7NoServer = 2121;    // "No HL7 server is set: HL7SERVER ..."
inline constexpr int kTextHl7AskSend = 2122;     // "Send the chosen cases ... HL7 server %s?"
inline constexpr int kTextHl7NotMade = 2123;     // "The HL7 messages could not be made:"
inline constexpr int kTextHl7Sent = 2124;        // "The HL7 server accepted %d of %d messages."
inline constexpr int kTextHl7Refused = 2125;     // "The HL7 server did not accept the messages:"
// The status line after Save, and how long it says so.
inline constexpr int kTextSaved = 1705;
inline constexpr int kSavedShownMs = 3000;
// The status line after a download: "%d tests downloaded, %d new, at %s" and its singular form.
inline constexpr int kTextDownloadedSome = 2001;
inline constexpr int kTextDownloadedOne = 2002;
// Delete's question: "Delete %d tests of %s?", one test, and the same without a user.
inline constexpr int kTextDeleteTestsOfUser = 1800;
inline constexpr int kTextDeleteTestOfUser = 1801;
inline constexpr int kTextDeleteTests = 1802;
inline constexpr int kTextDeleteTest = 1803;

// "About …(&A)...": the About entry, whose words are the About box's title (built in only).
inline constexpr int kTextAbout = 101;
// "OK", the caption of the About box's button (every dialog's OK, e.g. section SETTING).
inline constexpr int kTextOk = 132;
// "There are no tests.": Print and the exports with an empty list.
inline constexpr int kTextNoCases = 1147;

// Section CASE: the panels' titles, labels and units, Other, the gender and nation entries.
inline constexpr int kTextPatientPanel = 103;
inline constexpr int kTextIdLabel = 104;
inline constexpr int kTextUserLabel = 105;
inline constexpr int kTextGenderLabel = 106;
inline constexpr int kTextAgeLabel = 107;
inline constexpr int kTextHeightLabel = 108;
inline constexpr int kTextWeightLabel = 109;
inline constexpr int kTextStandardLabel = 110;
inline constexpr int kTextHeightUnit = 113;
inline constexpr int kTextWeightUnit = 114;
inline constexpr int kTextDataPanel = 115;
inline constexpr int kTextMale = 122;
inline constexpr int kTextFemale = 123;
inline constexpr int kTextOther = 1157;
inline constexpr int kTextNationLabel = 1160;
inline constexpr int kTextFirstNation = 1163; // "Caucasian" … "Not defined": the stored values
inline constexpr int kTextLastNation = 1172;
// The captions of Quit, Print, Transfer, Delete, Save, Setting, Trend Curve and User.
inline constexpr int kButtonTexts[8] = {116, 117, 118, 119, 120, 121, 195, 194};
// Section MESSAGE: the edit rules' messages.
inline constexpr int kTextAskSaveEdits = 144;   // "The patient data of this test has changed..."
inline constexpr int kTextNothingSelected = 143; // "No test is selected."
inline constexpr int kTextNothingToDelete = 1159;
inline constexpr int kTextDeleted = 142;         // "The selected tests have been deleted."

// The product name (section CASE): the window title, the About box and the caption of the
// window's own questions and range messages.
inline constexpr int kTextProductName = 1174;
inline UiText AppTitle() {
    return UiText::Of("CASE", kTextProductName);
}
