// The HL7 v2 writer's own rules: escaping, the fields a hospital system keys on, the GLI range and
// flag, and how an acknowledgement is read. An independent parser reads whole messages in
// tests/export/hl7.
#include "export/Hl7Message.h"

#include "cases/CaseRecord.h"
#include "eval/GliGlobal.h"
#include "eval/GliInterpretation.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A case of 4.35 l FVC with results only in memory. `fev1Pct` is worked out from `fev1`, so the
// default 2.61 gives 60 and a test that passes another FEV1 still has a matching ratio.
Hl7Case Case(double fev1 = 2.61) {
    Hl7Case c;
    CaseHeader& h = c.entry.header;
    // `h` refers to the header inside `c`, so this overwrites the case's own header and has to
    // come before the fields set below.
    h = DefaultCaseHeader();
    h.sex = 1;
    h.age = 52;
    h.height = 181;
    SetFieldText(h.dateTime, "2026-05-03 10:15");
    // The field separator in the serial number is deliberate: OBR-3 and OBX-18 must show it as
    // \F\.
    SetFieldText(h.deviceSerial, "SN|1");
    c.entry.results = {.fvc = 4.35,
                       .fev1 = fev1,
                       .pef = 7.2,
                       .fev1Pct = fev1 / 4.35 * 100,
                       .fef25 = 6.1,
                       .fef50 = 3.9,
                       .fef75 = 1.2,
                       .fef2575 = 2.9};
    // Encoded once the header is complete. A test that changes the returned header afterwards
    // leaves these bytes as they were.
    const auto header = EncodeCaseHeader(h);
    c.fileBytes.assign(header.begin(), header.end());
    return c;
}

// Empty parts are kept, so an index stays a field number: "a||b" gives "a", "" and "b". Text that
// ends in the separator gives an empty last part, and empty text gives one empty part.
std::vector<std::string> Split(const std::string& text, char at) {
    std::vector<std::string> parts(1);
    for (char ch : text)
        if (ch == at)
            parts.emplace_back();
        else
            parts.back().push_back(ch);
    return parts;
}

// The fields of the segments named `name`, in order.
std::vector<std::vector<std::string>> Segments(const std::string& message, const char* name) {
    std::vector<std::vector<std::string>> out;
    for (const std::string& s : Split(message, '\r'))
        if (s.starts_with(std::string(name) + "|"))
            out.push_back(Split(s, '|'));
    return out;
}

// Patient number, parties and sending time are fixed, so messages differ just by case, GLI setting
// and name.
std::string Message(const Hl7Case& c, bool gli, const std::string& name = "Ann") {
    return Hl7OruMessage(Hl7PatientOfUser(12, name, {}), {"KX30", "Clinic", "LAB", "HOSP"}, c,
                         {.gli = gli, .messageTime = "20260503102000+0200"});
}

} // namespace

TEST(Hl7Message, EscapesDelimitersAndControlCharacters) {
    EXPECT_EQ("a\\F\\b\\S\\c\\R\\d\\E\\e\\T\\f", Hl7Escaped("a|b^c~d\\e&f"));
    // Each control byte gets an escape of its own, so CR LF becomes two sequences.
    EXPECT_EQ("x\\X0D\\\\X0A\\y", Hl7Escaped("x\r\ny"));
    EXPECT_EQ("王小明", Hl7Escaped("王小明"));

    // Unescaped, the carriage return in this name would end the PID segment and start a second
    // one.
    const std::string m = Message(Case(), false, "O'Ne|^~\\&\rPID|forged");
    // The last segment ends in a carriage return too, which leaves an empty part after it; hence
    // the 1 taken off.
    EXPECT_EQ(3u + 7u, Split(m, '\r').size() - 1) << "MSH PID OBR and 7 OBX; no forged segment";
    const auto pid = Segments(m, "PID");
    ASSERT_EQ(1u, pid.size());
    EXPECT_EQ("O'Ne\\F\\\\S\\\\R\\\\E\\\\T\\\\X0D\\PID\\F\\forged^", pid[0][5]);
    EXPECT_EQ("12^^^^PI", pid[0][3]);
    EXPECT_EQ("M", pid[0][8]);
}

TEST(Hl7Message, HeaderAndOrderCarryThePartiesTheTestAndThePhysician) {
    Hl7Case c = Case();
    c.physician = "Dr. Lee & Partner";
    c.pdf = {'%', 'P', 'D', 'F'};
    const std::string m = Message(c, false);
    // MSH-1 is the field separator itself, so after the split `msh[n]` is MSH-(n+1): `msh[9]` is
    // the control ID, MSH-10. In the other segments the index is the field number.
    const auto msh = Segments(m, "MSH")[0];
    EXPECT_EQ("^~\\&", msh[1]);
    EXPECT_EQ((std::vector<std::string>{"KX30", "Clinic", "LAB", "HOSP", "20260503102000+0200"}),
              std::vector<std::string>(msh.begin() + 2, msh.begin() + 7));
    EXPECT_EQ("ORU^R01^ORU_R01", msh[8]);
    // HL7 2.5.1 allows MSH-10 at most 20 characters.
    EXPECT_LE(msh[9].size(), 20u);
    EXPECT_EQ("2.5.1", msh[11]);
    EXPECT_EQ("UNICODE UTF-8", msh[17]);
    // Another send of the same test is another message.
    EXPECT_NE(msh[9], Segments(Hl7OruMessage(Hl7PatientOfUser(12, "Ann", {}), {}, c,
                                             {.messageTime = "20260503102100+0200"}),
                               "MSH")[0][9]);

    const auto obr = Segments(m, "OBR")[0];
    EXPECT_EQ("81459-0^Spirometry^LN", obr[4]);
    // The first 12 characters are the date and time to the minute. The rest is taken from
    // `Hl7DateTime`, so no UTC offset is fixed here.
    EXPECT_EQ("202605031015" + Hl7DateTime("2026-05-03 10:15").substr(12), obr[7]);
    EXPECT_TRUE(obr[3].starts_with("SN\\F\\1/2026-05-03T10:15/")) << obr[3];
    // The leading & leaves the first subcomponent empty. The one in the name is escaped, or it
    // would split the name in two.
    EXPECT_EQ("&Dr. Lee \\T\\ Partner", obr[32]);

    const auto obx = Segments(m, "OBX");
    ASSERT_EQ(8u, obx.size());
    // Seventeen significant digits bring back the same double, which is why 2.61 is written as
    // 2.6099999999999999. Range and flag are empty because GLI is off.
    EXPECT_EQ((std::vector<std::string>{"OBX", "2", "NM", "20150-9^FEV1^LN", "",
                                        "2.6099999999999999", "L^L^UCUM", "", ""}),
              std::vector<std::string>(obx[1].begin(), obx[1].begin() + 9));
    EXPECT_EQ("SN\\F\\1", obx[1][18]);
    EXPECT_EQ("ED", obx[7][2]);
    EXPECT_EQ("^AP^PDF^Base64^JVBERg==", obx[7][5]);
    // Without a physician OBR-32 is left out with the empty fields after OBR-25.
    EXPECT_EQ(26u, Segments(Message(Case(), false), "OBR")[0].size());
}

TEST(Hl7Message, GliAddsTheLowerLimitTheFlagTheZScoresAndThePercents) {
    // One FEV1 above the lower limit and one below it, so both flags occur.
    for (const double fev1 : {3.9, 1.2}) {
        const Hl7Case c = Case(fev1);
        // Expected values come from the same evaluation, so this checks how they are written, not
        // the equations.
        const std::optional<GliCaseValues> gli = GliForCase(c.entry.header, c.entry.results, {});
        ASSERT_TRUE(gli);
        const auto obx = Segments(Message(c, true), "OBX");
        ASSERT_EQ(7u + 6u, obx.size());
        const auto& fev1Obx = obx[1];
        char lln[64];
        std::snprintf(lln, sizeof lln, ">%.17g", gli->reference.lln[kGliFev1]);
        EXPECT_EQ(lln, fev1Obx[7]);
        EXPECT_EQ(BelowLowerLimit(*gli->z[kGliFev1]) ? "L" : "N", fev1Obx[8]) << fev1;
        // States the flag without `BelowLowerLimit`, so an error there cannot pass unnoticed on
        // both sides.
        EXPECT_EQ(fev1 < 2 ? "L" : "N", fev1Obx[8]);
        EXPECT_TRUE(obx[3][7].starts_with(">") && obx[3][7].size() > 3) << "FEV1/FVC in percent";
        EXPECT_EQ("FEV1_Z^FEV1 GLI Global 2022 z-score^99KX30", obx[7][3]);
        EXPECT_EQ("1^1^UCUM", obx[7][6]);
        EXPECT_EQ("20152-5^FEV1 percent of GLI Global 2022 predicted^LN", obx[8][3]);
        EXPECT_DOUBLE_EQ(fev1 / gli->reference.predicted[kGliFev1] * 100, std::stod(obx[8][5]));
        EXPECT_EQ("19872-1", Split(obx[10][3], '^')[0]);
        EXPECT_EQ("FEV1FVC_PCT", Split(obx[12][3], '^')[0]);
    }
    // The equations do not apply: no range, no flag, no GLI segment.
    Hl7Case child = Case();
    // GLI Global starts at 3 years, so an age of 2 has no reference values.
    child.entry.header.age = 2;
    const auto obx = Segments(Message(child, true), "OBX");
    ASSERT_EQ(7u, obx.size());
    EXPECT_EQ("", obx[1][7]);
    EXPECT_EQ("", obx[1][8]);
}

TEST(Hl7Message, AcknowledgementsAreRead) {
    const struct {
        const char* name;
        std::string message;
        // A refusal is still a valid acknowledgement: AE and AR give valid but not accepted.
        // Without MSH or MSA it is neither.
        bool valid, accepted;
        const char* code;
        // MSA-3 and ERR-8 are unescaped and joined with ": ". Sequences that cannot be decoded,
        // such as \Xzz\, stay as received.
        const char* text;
    } cases[] = {
        {"accepted", "MSH|^~\\&|LAB|HOSP|||20260503||ACK|9|P|2.5.1\rMSA|AA|ab12\r", true, true,
         "AA", ""},
        {"error with ERR-8",
         "MSH|^~\\&|LAB|HOSP\rMSA|AE|ab12|bad \\T\\ worse\rERR||||E||||No \\F\\ patient\r", true,
         false, "AE", "bad & worse: No | patient"},
        {"rejected", "MSH|^~\\&|LAB\rMSA|AR|ab12|unknown\\X0A\\type\r", true, false, "AR",
         "unknown\ntype"},
        {"no MSA", "MSH|^~\\&|LAB\r", false, false, "", ""},
        {"no MSH", "MSA|AA|ab12\r", false, false, "", ""},
        {"bad escape kept", "MSH|^~\\&|LAB\rMSA|AE|x|a\\Xzz\\b\\Q\\\r", true, false, "AE",
         "a\\Xzz\\b\\Q\\"},
    };
    for (const auto& c : cases) {
        const Hl7Ack ack = ParseHl7Ack(c.message);
        EXPECT_EQ(c.valid, ack.valid) << c.name;
        EXPECT_EQ(c.accepted, ack.accepted()) << c.name;
        EXPECT_EQ(c.code, ack.code) << c.name;
        EXPECT_EQ(c.text, ack.text) << c.name;
    }
    // MSA-2 repeats the control ID of the message being answered, which ties a reply to what was
    // sent.
    EXPECT_EQ("ab12", ParseHl7Ack(cases[0].message).controlId);
}
