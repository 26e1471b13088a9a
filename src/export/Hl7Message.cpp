/*
 * Writes a spirometry case as an HL7 v2 message and reads the receiver's acknowledgement back.
 * Hl7OruMessage appends MSH, PID, OBR and then the OBX rows, with Hl7Escaped applied to names and
 * other free text before Segment joins the fields. Segment does no escaping itself, so raw text
 * passed to it could shift the field layout. ParseHl7Ack goes the other way: it splits on the
 * delimiters first and unescapes each field afterwards, so an escaped '|' is not taken for a
 * separator.
 */
#include "export/Hl7Message.h"

#include "base/LanguageTable.h"
#include "base/NameUuid.h"
#include "base/NumberText.h"
#include "eval/GliGlobal.h"
#include "eval/GliInterpretation.h"
#include "export/FhirCodes.h"
#include "export/FhirExport.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>
#include <sodium.h>

namespace {

constexpr char kSegmentEnd = '\r';

// The length libsodium reports includes a terminating zero, so three bytes need room for 5
// characters and leave 4 after the resize. The Base64 alphabet has none of HL7's delimiters, which
// lets the result go into OBX-5 unescaped.
std::string Base64(const std::vector<std::uint8_t>& bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1); // the terminating zero
    return out;
}

// A segment of fields, the first being its name; fields are written as given (already escaped).
std::string Segment(std::initializer_list<std::string> fields) {
    // Empty fields in the middle keep their separators, since a receiver finds a field by its
    // position: {"PID", "1", "", "7", ""} gives "PID|1||7".
    std::string out;
    for (const std::string& f : fields)
        out += (out.empty() ? "" : "|") + f;
    // Trailing empty fields are left out, as receivers expect.
    while (out.ends_with('|'))
        out.pop_back();
    return out + kSegmentEnd;
}

// A coded element: code^text^coding system.
std::string Coded(std::string_view code, std::string_view text, std::string_view system) {
    return Hl7Escaped(code) + "^" + Hl7Escaped(text) + "^" + Hl7Escaped(system);
}

std::string Unit(std::string_view ucum) {
    return Coded(ucum, ucum, "UCUM");
}

// %z writes the offset without a colon, so the text is 14 digits of local time and a
// five-character offset, such as 20240305140700+0100.
std::string Now() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S%z", &local);
    return buf;
}

std::string SerialText(const CaseHeader& h) {
    return LanguageFileTextToUtf8(FieldText(h.deviceSerial));
}

// The GLI measure an OBX of kFhirMeasures carries, if any.
std::optional<GliMeasure> GliMeasureOf(std::string_view key) {
    for (int m = 0; m < kGliMeasureCount; ++m)
        if (kGliMeasureNames[static_cast<std::size_t>(m)] == key)
            return static_cast<GliMeasure>(m);
    return std::nullopt;
}

// An empty result makes Hl7OruMessage fall back to a code of the local coding system.
std::string_view PercentCode(GliMeasure m) {
    return m == kGliFev1  ? kLoincFev1PercentPredicted
           : m == kGliFvc ? kLoincFvcPercentPredicted
                          : std::string_view();
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// A field's text with HL7's escape sequences undone, for ParseHl7Ack.
std::string Unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A sequence runs from one backslash to the next. A backslash with no partner is copied as
        // it stands.
        const std::size_t end = text[i] == '\\' ? text.find('\\', i + 1) : std::string_view::npos;
        if (end == std::string_view::npos) {
            out += text[i];
            continue;
        }
        // For a\F\b the backslashes are at 1 and 3, seq is "F", and i moves to 3 so that the loop
        // goes on at b. Unknown sequences are copied with their backslashes.
        const std::string_view seq = text.substr(i + 1, end - i - 1);
        if (seq == "F")
            out += '|';
        else if (seq == "S")
            out += '^';
        else if (seq == "R")
            out += '~';
        else if (seq == "E")
            out += '\\';
        else if (seq == "T")
            out += '&';
        else if (seq == ".br")
            out += '\n';
        else if (seq.size() == 3 && seq[0] == 'X' && IsHexDigit(seq[1]) && IsHexDigit(seq[2]))
            out += static_cast<char>(std::stoi(std::string(seq.substr(1)), nullptr, 16));
        else
            out.append(text.substr(i, end - i + 1));
        i = end;
    }
    return out;
}

// The list has at least one part, even for empty text, so ParseHl7Ack may read f[0] unchecked.
// Empty parts are kept: "a||b" gives three. The parts are views, so the source text must outlive
// them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        // For the last part, npos minus start is longer than what is left, and substr cuts it at
        // the end.
        parts.push_back(text.substr(start, at - start));
        if (at == std::string_view::npos)
            return parts;
        start = at + 1;
    }
}

} // namespace

Hl7Patient Hl7PatientOfUser(int userId, const std::string& userName,
                            const PatientIdentity& identity) {
    Hl7Patient p;
    p.identity = identity;
    if (!identity.mrn.empty()) {
        p.identifier = identity.mrn;
        p.identifierType = "MR";
    } else {
        p.identifier = std::to_string(userId);
    }
    // One known name is enough to leave the user name out; the other part then stays empty.
    if (identity.familyName.empty() && identity.givenName.empty()) {
        p.familyName = userName;
    } else {
        p.familyName = identity.familyName;
        p.givenName = identity.givenName;
    }
    if (identity.birthDate) {
        std::string date = BirthDateText(*identity.birthDate);
        // Without its dashes 1980-05-17 becomes 19800517, the form PID-7 takes.
        std::erase(date, '-');
        p.birthDate = date;
    }
    return p;
}

std::string Hl7Escaped(std::string_view text) {
    std::string out;
    // Taken as unsigned so that UTF-8 bytes from 0x80 up pass through; where char is signed they
    // would be negative and fall under the control character test below.
    for (unsigned char c : text) {
        switch (c) {
        case '|':
            out += "\\F\\";
            break;
        case '^':
            out += "\\S\\";
            break;
        case '~':
            out += "\\R\\";
            break;
        case '\\':
            out += "\\E\\";
            break;
        case '&':
            out += "\\T\\";
            break;
        default:
            // A carriage return becomes \X0D\, which keeps it from ending the segment; a tab
            // becomes \X09\.
            if (c < 0x20 || c == 0x7F) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\X%02X\\", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

std::string Hl7DateTime(std::string_view caseDateText) {
    // "yyyy-mm-ddThh:mm:00+hh:mm" without its separators and seconds.
    const std::string fhir = FhirDateTime(caseDateText);
    // The pieces are cut at fixed positions, so the input must have this exact layout:
    // 2024-03-05T14:07:00+01:00 becomes 202403051407+0100. The offset's sign is at 19 and its
    // colon, left out, at 22.
    return fhir.substr(0, 4) + fhir.substr(5, 2) + fhir.substr(8, 2) + fhir.substr(11, 2) +
           fhir.substr(14, 2) + fhir.substr(19, 3) + fhir.substr(23, 2);
}

std::string Hl7OruMessage(const Hl7Patient& patient, const Hl7Parties& parties, const Hl7Case& c,
                          const Hl7Options& options) {
    const CaseHeader& h = c.entry.header;
    const CaseResults& r = c.entry.results;
    // Read once, so that MSH-7, OBR-22 and the control ID agree.
    const std::string messageTime = options.messageTime.empty() ? Now() : options.messageTime;
    FhirCase test;
    test.entry = c.entry;
    test.fileBytes = c.fileBytes;
    const std::string testId = FhirTestIdentifier(test);
    const std::string observed = Hl7DateTime(FieldText(h.dateTime));
    // Unique per test and send, at most the 20 characters MSH-10 may hold.
    const Sha1Digest digest = Sha1(testId + "|" + messageTime);
    // Ten bytes of the digest make the 20 hex digits. The same test with the same messageTime gets
    // the same ID again.
    const std::string controlId = HexText(std::span(digest.data(), 10));

    // The bar that Segment puts after the name is itself MSH-1, so the entry after "MSH" is MSH-2
    // and controlId, tenth in the list, is MSH-10. ControlId in the sending code relies on that
    // place. AL and NE ask for an accept acknowledgement always and an application acknowledgement
    // never.
    std::string m =
        Segment({"MSH", "^~\\&", Hl7Escaped(parties.sendingApplication),
                 Hl7Escaped(parties.sendingFacility), Hl7Escaped(parties.receivingApplication),
                 Hl7Escaped(parties.receivingFacility), messageTime, "", "ORU^R01^ORU_R01",
                 controlId, "P", "2.5.1", "", "", "AL", "NE", "", "UNICODE UTF-8"});
    const std::string sex = h.sex == 1 ? "M" : h.sex == 0 ? "F" : "U";
    m += Segment({"PID", "1", "",
                  Hl7Escaped(patient.identifier) + "^^^" + Hl7Escaped(patient.assigningAuthority) +
                      "^" + Hl7Escaped(patient.identifierType),
                  "", Hl7Escaped(patient.familyName) + "^" + Hl7Escaped(patient.givenName), "",
                  Hl7Escaped(patient.birthDate), sex});
    // OBR-32: the interpreter's name as the family name of a CNN (its parts are subcomponents).
    const std::string interpreter = c.physician.empty() ? "" : "&" + Hl7Escaped(c.physician);
    // Here the name counts as 0, so the runs of empty fields must keep their length: observed is
    // OBR-7, messageTime OBR-22, "F" OBR-25 and the interpreter OBR-32. With no interpreter,
    // Segment ends the line at "F".
    m += Segment({"OBR",
                  "1",
                  "",
                  Hl7Escaped(testId),
                  Coded(kLoincSpirometryPanel, "Spirometry", "LN"),
                  "",
                  "",
                  observed,
                  "",
                  "",
                  "",
                  "",
                  "",
                  "",
                  "",
                  "",
                  "",
                  "",
                  "",
                  "",
                  "",
                  "",
                  messageTime,
                  "",
                  "PF",
                  "F",
                  "",
                  "",
                  "",
                  "",
                  "",
                  "",
                  interpreter});

    const std::optional<GliCaseValues> gli =
        options.gli ? GliForCase(h, r, patient.identity) : std::optional<GliCaseValues>();
    const std::array<double, kGliMeasureCount> gliMeasured = GliMeasuredValues(r);
    const std::string equipment = Hl7Escaped(SerialText(h));
    int setId = 0;
    // setId goes up only when a row is written, so the rows are numbered from 1 without gaps,
    // whichever measures are skipped. Code, value and unit are written as given and must arrive
    // already escaped.
    auto obx = [&](std::string_view type, const std::string& code, const std::string& value,
                   const std::string& unit, const std::string& range, const std::string& flag) {
        m += Segment({"OBX", std::to_string(++setId), std::string(type), code, "", value, unit,
                      range, flag, "", "", "F", "", "", observed, "", "", "", equipment});
    };
    for (const FhirMeasure& fm : kFhirMeasures) {
        const double v = r.*fm.value;
        // A measure without a LOINC code or a finite value gets no row, as a NaN cannot be written
        // as an NM number.
        if (fm.loinc.empty() || !std::isfinite(v))
            continue;
        std::string range, flag;
        const std::optional<GliMeasure> g = GliMeasureOf(fm.key);
        if (g && gli) {
            // The ratio's limit is multiplied by 100, so 0.75 is written as ">75"; the other
            // limits go in unscaled.
            const double scale = *g == kGliFev1Fvc ? 100.0 : 1.0;
            range = ">" + FormatG17(gli->reference.lln[*g] * scale);
            // Without a z-score the flag stays empty rather than "N", which would claim a normal
            // result.
            if (const std::optional<double> z = gli->z[*g])
                flag = BelowLowerLimit(*z) ? "L" : "N";
        }
        obx("NM", Coded(fm.loinc, fm.name, "LN"), FormatG17(v), Unit(fm.ucum), range, flag);
    }
    if (gli)
        for (int k = 0; k < kGliMeasureCount; ++k) {
            const auto g = static_cast<GliMeasure>(k);
            const std::string name(kGliMeasureNames[static_cast<std::size_t>(k)]);
            if (const std::optional<double> z = gli->z[g])
                obx("NM",
                    Coded(name + "_Z", name + " GLI Global 2022 z-score", kHl7LocalCodingSystem),
                    FormatG17(*z), Unit("1"), "", "");
            const double predicted = gli->reference.predicted[g];
            // The predicted value is the divisor, so it must be above zero: 3 measured against 4
            // predicted gives 75. This row does not depend on there being a z-score.
            if (std::isfinite(gliMeasured[g]) && predicted > 0) {
                const std::string_view loinc = PercentCode(g);
                const std::string text = name + " percent of GLI Global 2022 predicted";
                obx("NM",
                    loinc.empty() ? Coded(name + "_PCT", text, kHl7LocalCodingSystem)
                                  : Coded(loinc, text, "LN"),
                    FormatG17(gliMeasured[g] / predicted * 100.0), Unit("%"), "", "");
            }
        }
    // The ED value opens with an empty component, the source application, before the type, subtype
    // and encoding.
    if (!c.pdf.empty())
        obx("ED", Coded("PDF", "Spirometry report", kHl7LocalCodingSystem),
            "^AP^PDF^Base64^" + Base64(c.pdf), "", "", "");
    return m;
}

// An MSA counts only after an MSH that names the standard delimiters, because the splitting here
// assumes them. In MSA and ERR, f[n] is field n, as f[0] is the name. valid tells that an
// acknowledgement was read, not that the message was accepted.
Hl7Ack ParseHl7Ack(std::string_view message) {
    Hl7Ack ack;
    bool haveMsh = false;
    std::string err;
    for (std::string_view segment : Split(message, '\r')) {
        // After a CR LF ending, the line feed leads the next segment and would spoil the
        // comparison of its name.
        while (!segment.empty() && (segment.front() == '\n'))
            segment.remove_prefix(1);
        const std::vector<std::string_view> f = Split(segment, '|');
        if (f[0] == "MSH") {
            haveMsh = segment.size() >= 8 && segment.substr(3, 5) == "|^~\\&";
        } else if (f[0] == "MSA" && haveMsh && f.size() > 1) {
            ack.valid = true;
            ack.code = Unescaped(f[1]);
            if (f.size() > 2)
                ack.controlId = Unescaped(f[2]);
            if (f.size() > 3)
                ack.text = Unescaped(f[3]);
        } else if (f[0] == "ERR" && f.size() > 8 && !f[8].empty()) {
            err += (err.empty() ? "" : "; ") + Unescaped(f[8]);
        }
    }
    // ERR texts are kept apart until the end because an MSA sets ack.text anew. MSA-3 "Rejected"
    // with ERR-8 "no PID" and "bad date" gives "Rejected: no PID; bad date".
    if (!err.empty())
        ack.text += (ack.text.empty() ? "" : ": ") + err;
    return ack;
}
