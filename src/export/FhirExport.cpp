/*
 * Turns the spirometry cases of one patient into a FHIR transaction Bundle, either as one string
 * or piece by piece through a sink. A Builder makes the entries for both ways: its constructor
 * prepares the patient, organisation and device entries and the lookups that later calls read,
 * Case makes a test's report and values, and SetEntry makes a session's set from the cases already
 * seen. Entries refer to each other by urn:uuids computed from names, so a reference can be
 * written before its target is made. With the writer, a case goes through Prepare and then Add,
 * and Finish comes last, since it needs the cases that Add recorded.
 */
#include "export/FhirExport.h"

#include "base/LanguageTable.h"
#include "base/NameUuid.h"
#include "cases/CaseDate.h"
#include "eval/GliGlobal.h"
#include "export/FhirCodes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sodium.h>

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kObservationCategorySystem =
    "http://terminology.hl7.org/CodeSystem/observation-category";
constexpr std::string_view kInterpretationSystem =
    "http://terminology.hl7.org/CodeSystem/v3-ObservationInterpretation";

// A text field of a case file: bytes in the system's code page, read as GBK when not UTF-8.
std::string SerialText(const CaseHeader& h) {
    // The device lookup, the Device urn and the test identifier take the serial from here, so they
    // agree on its text. Reading the field another way in one place would break the match.
    return LanguageFileTextToUtf8(FieldText(h.deviceSerial));
}

// Parsed once, on first use. The result is dereferenced unchecked, so kFhirUuidNamespace must stay
// a well-formed UUID; another value there would change the urns derived from it.
const Uuid& Namespace() {
    static const Uuid ns = *ParseUuid(kFhirUuidNamespace);
    return ns;
}

std::string Urn(const Uuid& u) {
    return "urn:uuid:" + UuidText(u);
}

// A token search value: FHIR escapes its own separators with a backslash, then the whole is
// percent-encoded for the URL.
std::string QueryEscaped(std::string_view text) {
    // The backslashes must go in before the percent-encoding, so that they are encoded too: "a|b"
    // becomes "a\|b" and then "a%5C%7Cb". The bar between system and value is added by the callers
    // outside this function and stays a separator.
    std::string escaped;
    for (char c : text) {
        if (c == '\\' || c == '|' || c == ',' || c == '$')
            escaped += '\\';
        escaped += c;
    }
    std::string out;
    // Unsigned, because a byte above 7F held in a signed char would be widened to a negative int
    // and print as more than two hex digits. The UTF-8 bytes C3 A9 give "%C3%A9"; four chars of
    // buffer hold the sign, two digits and the terminating zero.
    for (unsigned char c : escaped) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~' || c == ':' || c == '/') {
            out += static_cast<char>(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

// An array even for one identifier, as the FHIR element repeats. The Patient relies on this when
// its record number is appended as a second one.
Json Identifier(std::string_view system, std::string_view value) {
    return Json::array({Json{{"system", system}, {"value", value}}});
}

// The resource is created only when the server holds none with this identifier. Otherwise the
// stored one stands unchanged, and references to fullUrl inside the Bundle are resolved to it. The
// identifier given here must therefore be one that the resource itself carries.
Json Entry(const std::string& fullUrl, std::string_view type, Json resource,
           std::string_view system, std::string_view value) {
    return Json{
        {"fullUrl", fullUrl},
        {"resource", std::move(resource)},
        {"request",
         {{"method", "POST"},
          {"url", type},
          {"ifNoneExist", "identifier=" + QueryEscaped(system) + "|" + QueryEscaped(value)}}}};
}

Json Reference(const std::string& urn) {
    return Json{{"reference", urn}};
}

Json Coding(std::string_view system, std::string_view code) {
    return Json{{"system", system}, {"code", code}};
}

Json Concept(std::string_view system, std::string_view code, std::string_view text) {
    return Json{{"coding", Json::array({Coding(system, code)})}, {"text", text}};
}

Json Quantity(double value, std::string_view ucum) {
    return Json{{"value", value}, {"unit", ucum}, {"system", kUcumSystem}, {"code", ucum}};
}

// Sent as 1 (the UCUM unity): a z-score has no unit.
Json ZScore(double z) {
    return Json{{"value", z}, {"system", kUcumSystem}, {"code", "1"}};
}

// The encoded length from libsodium counts a terminating zero: three bytes need 5, four characters
// and the zero, and the string is then cut to 4. No bytes give an empty string.
std::string Base64(const std::vector<std::uint8_t>& bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1); // the terminating zero
    return out;
}

// The GLI measure an Observation of kFhirMeasures carries, if any.
std::optional<GliMeasure> GliMeasureOf(std::string_view key) {
    // Matched by spelling, so a key of kFhirMeasures must equal its name in kGliMeasureNames. A
    // key spelled differently would send its value without range, z-score or percent, and without
    // an error.
    for (int m = 0; m < kGliMeasureCount; ++m)
        if (kGliMeasureNames[static_cast<std::size_t>(m)] == key)
            return static_cast<GliMeasure>(m);
    return std::nullopt;
}

// What the builder of one case's entries shares.
struct CaseContext {
    // Held by reference: a context must not outlive the case it was made for.
    const FhirCase& c;
    Uuid caseUuid;
    std::string testId;
    std::string patientUrn;
    std::optional<std::string> deviceUrn;
    std::string effective;
};

// These words are part of a set's identifier on the server. Changing one would make the server
// store the same set a second time instead of replacing it. A phase other than PostBronchodilator
// counts as baseline.
std::string_view PhaseKey(TestPhase p) {
    return p == TestPhase::PostBronchodilator ? "post-bronchodilator" : "baseline";
}

// No published code says whether spirometry came before or after a bronchodilator: text only.
std::string_view PhaseMethodText(TestPhase p) {
    return p == TestPhase::PostBronchodilator ? "Spirometry after bronchodilator"
                                              : "Spirometry, baseline (before bronchodilator)";
}

std::string_view StatusText(FhirReportStatus s) {
    return s == FhirReportStatus::Amended ? "amended" : "final";
}

// A conditional create on the identifier; for an amended report a conditional update on it, so
// that the server replaces what it holds under that identifier.
Json Entry(const std::string& fullUrl, std::string_view type, Json resource,
           std::string_view system, std::string_view value, FhirReportStatus status) {
    // The server already holds an amended report's identifier, so a conditional create would leave
    // the old content in place; only the PUT replaces it. When the server finds no match, a
    // conditional update creates the resource.
    if (status == FhirReportStatus::Final)
        return Entry(fullUrl, type, std::move(resource), system, value);
    return Json{{"fullUrl", fullUrl},
                {"resource", std::move(resource)},
                {"request",
                 {{"method", "PUT"},
                  {"url", std::string(type) + "?identifier=" + QueryEscaped(system) + "|" +
                              QueryEscaped(value)}}}};
}

// The identifier is the test's, a slash and the value's name, such as ".../FEV1". The caller
// builds the request's search from the same two parts; if they differed, the server would look for
// an identifier that the stored resource does not have.
Json ObservationResource(const CaseContext& ctx, const std::string& name, Json category, Json code,
                         Json value) {
    Json o{{"resourceType", "Observation"},
           {"identifier", Identifier(kFhirObservationSystem, ctx.testId + "/" + name)},
           {"status", StatusText(ctx.c.status)},
           {"category", Json::array({std::move(category)})},
           {"code", std::move(code)},
           {"subject", Reference(ctx.patientUrn)},
           {"effectiveDateTime", ctx.effective},
           {"valueQuantity", std::move(value)}};
    // A case without a serial has no Device entry in the Bundle, so the reference is left out
    // rather than left pointing at nothing.
    if (ctx.deviceUrn)
        o["device"] = Reference(*ctx.deviceUrn);
    o["method"] = Json{{"text", PhaseMethodText(ctx.c.phase)}};
    return o;
}

// A component's code: LOINC's where it has one, always with the text.
Json ComponentCode(std::string_view loinc, std::string_view text) {
    return loinc.empty() ? Json{{"text", text}} : Concept(kLoincSystem, loinc, text);
}

const FhirGliCodes& GliCodesOf(GliMeasure m) {
    return m == kGliFev1 ? kFhirGliFev1 : m == kGliFvc ? kFhirGliFvc : kFhirGliRatio;
}

// Reference range, interpretation and the GLI components of FEV1, FVC and FEV1/FVC. The ratio is
// a percent here, as its value is.
void AddGli(Json& o, const GliCaseValues& gli, GliMeasure m, double measured) {
    // The reference values hold the ratio as a fraction while the Observation's own value is a
    // percent. A predicted ratio of 0.80 is sent as 80 %, and its lower limit is scaled the same
    // way; FEV1 and FVC stay in litres.
    const double scale = m == kGliFev1Fvc ? 100.0 : 1.0;
    const std::string_view ucum = m == kGliFev1Fvc ? "%" : "L";
    const double predicted = gli.reference.predicted[m];
    const std::optional<double> z = gli.z[m];
    const FhirGliCodes& codes = GliCodesOf(m);
    // Without a z-score, both the interpretation here and the z-score component below are left
    // out, while the lower limit and the predicted value still go out. Only "L" and "N" are used:
    // a high value counts as normal.
    if (z)
        o["interpretation"] = Json::array(
            {Concept(kInterpretationSystem, BelowLowerLimit(*z) ? "L" : "N",
                     BelowLowerLimit(*z) ? "below the lower limit of normal" : "normal")});
    o["referenceRange"] =
        Json::array({Json{{"low", Quantity(gli.reference.lln[m] * scale, ucum)},
                          {"text", "GLI Global 2022 lower limit of normal (5th percentile)"}}});
    Json components = Json::array();
    components.push_back(
        Json{{"code", ComponentCode(codes.predicted, "GLI Global 2022 predicted value")},
             {"valueQuantity", Quantity(predicted * scale, ucum)}});
    if (z)
        components.push_back(Json{{"code", Json{{"text", "GLI Global 2022 z-score"}}},
                                  {"valueQuantity", ZScore(*z)}});
    // No scale here: measured and predicted are in the same unit and it cancels out. 3.0 L
    // measured against 4.0 L predicted gives 75 %. The check keeps a missing value and a division
    // by zero out of the JSON.
    if (std::isfinite(measured) && predicted > 0)
        components.push_back(
            Json{{"code",
                  ComponentCode(codes.percent, "percent of the GLI Global 2022 predicted value")},
                 {"valueQuantity", Quantity(measured / predicted * 100.0, "%")}});
    o["component"] = std::move(components);
}

// One pass over the input, so the ampersands of the entities written here are not escaped again:
// "<5 & up" becomes "&lt;5 &amp; up". Bytes of multi-byte UTF-8 characters match no case and are
// copied unchanged.
std::string Escaped(std::string_view text) {
    std::string out;
    for (char ch : text) {
        switch (ch) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += ch;
        }
    }
    return out;
}

// The shortest text that reads back to the same double, as the JSON numbers are written.
std::string NumberText(double v) {
    // Going through the JSON library keeps the number in the narrative identical to the one in the
    // value's Observation, where printf formatting could round it differently.
    return Json(v).dump();
}

// The report's narrative: what it says in a few lines of XHTML, every text escaped.
std::string Narrative(const CaseContext& ctx, const std::vector<std::string>& values,
                      const std::string& conclusion) {
    // The xmlns is required by FHIR for a narrative's div. The date is shown as the case header
    // spells it, not in the FHIR form, and parts with no text are left out instead of giving empty
    // paragraphs.
    std::string div = "<div xmlns=\"http://www.w3.org/1999/xhtml\"><p>Spirometry, " +
                      Escaped(FieldText(ctx.c.entry.header.dateTime));
    if (ctx.c.status == FhirReportStatus::Amended)
        div += " (amended)";
    div += "</p>";
    if (!values.empty()) {
        div += "<p>";
        for (std::size_t i = 0; i < values.size(); ++i)
            div += (i ? ", " : "") + Escaped(values[i]);
        div += "</p>";
    }
    if (!conclusion.empty())
        div += "<p>" + Escaped(conclusion) + "</p>";
    if (!ctx.c.physician.empty())
        div += "<p>Interpreted by " + Escaped(ctx.c.physician) + "</p>";
    if (!ctx.c.diagnosis.empty())
        div += "<p>" + Escaped(ctx.c.diagnosis) + "</p>";
    return div + "</div>";
}

} // namespace

// Makes the entries: the head once, then each case's, with the Practitioners each first needs.
class FhirBundleWriter::Builder {
public:
    // The headers of all cases are needed up front, because the Patient's gender and the Devices
    // depend on them together. They are read only during construction and not kept. The head comes
    // out as Patient, then Organization if there is one, then Devices.
    Builder(const FhirPatient& patient, const std::vector<const CaseHeader*>& headers,
            const FhirExportOptions& options)
        : options_(options), texts_(options.texts ? *options.texts : builtIn_),
          identity_(patient.identity) {
        // The system is part of the urn's name as well as of the identifier, so patient 7 of two
        // user databases gets two different urns.
        const std::string idSystem =
            patient.idSystem.empty() ? std::string(kFhirDefaultPatientIdSystem) : patient.idSystem;
        const std::string patientId = std::to_string(patient.id);
        patientUrn_ = Urn(NameUuid(Namespace(), "Patient|" + idSystem + "|" + patientId));
        Json p{{"resourceType", "Patient"}, {"identifier", Identifier(idSystem, patientId)}};
        const PatientIdentity& who = patient.identity;
        // A record number means something only within its system, so it is sent only when both are
        // known. The conditional create below still searches by the program's own identifier, not
        // by this one.
        if (!who.mrn.empty() && !patient.mrnSystem.empty())
            p["identifier"].push_back(Json{
                {"use", "usual"},
                {"type", Json{{"coding", Json::array({Coding(kIdentifierTypeSystem, "MR")})}}},
                {"system", patient.mrnSystem},
                {"value", who.mrn}});
        // One of the two structured names is enough to use the official form. The single display
        // name is sent only when both are empty.
        if (who.familyName.empty() && who.givenName.empty()) {
            p["name"] = Json::array({Json{{"text", patient.name}}});
        } else {
            Json name{{"use", "official"}};
            if (!who.familyName.empty())
                name["family"] = who.familyName;
            if (!who.givenName.empty())
                name["given"] = Json::array({who.givenName});
            p["name"] = Json::array({std::move(name)});
        }
        if (who.birthDate)
            p["birthDate"] = BirthDateText(*who.birthDate);
        if (const std::optional<std::string> g = Gender(headers))
            p["gender"] = *g;
        head_.push_back(Entry(patientUrn_, "Patient", std::move(p), idSystem, patientId));
        // Without a hospital name organizationUrn_ stays unset, and the reports then go out
        // without a performer.
        if (!options.hospital.empty()) {
            organizationUrn_ = Urn(NameUuid(Namespace(), "Organization|" + options.hospital));
            Json o{{"resourceType", "Organization"},
                   {"identifier", Identifier(kFhirOrganizationSystem, options.hospital)},
                   {"name", options.hospital}};
            head_.push_back(Entry(*organizationUrn_, "Organization", std::move(o),
                                  kFhirOrganizationSystem, options.hospital));
        }
        // The map keeps one urn for each distinct serial: three cases from two devices give two
        // Device entries. Cases without a serial add none.
        for (const CaseHeader* h : headers) {
            const std::string serial = SerialText(*h);
            if (!serial.empty())
                devices_.emplace(serial, Urn(NameUuid(Namespace(), "Device|" + serial)));
        }
        for (const auto& [serial, urn] : devices_) {
            Json d{{"resourceType", "Device"},
                   {"identifier", Identifier(kFhirDeviceSerialSystem, serial)},
                   {"serialNumber", serial},
                   {"type", Json{{"text", "Spirometer"}}}};
            head_.push_back(Entry(urn, "Device", std::move(d), kFhirDeviceSerialSystem, serial));
        }
        // A set is the patient's, so its identifier carries a key of the patient's identifier.
        const Sha1Digest patientDigest = Sha1(idSystem + "|" + patientId);
        const std::string patientKey = HexText(std::span(patientDigest.data(), 8));
        for (std::size_t i = 0; i < options_.sets.size(); ++i) {
            const FhirSet& set = options_.sets[i];
            // A set is identified by patient, day and phase, so these three must pick out one set.
            // The PUT made by SetEntry relies on it to replace the right Observation.
            const std::string id =
                patientKey + "/" + set.date + "/" + std::string(PhaseKey(set.phase));
            setIds_.push_back(id);
            setUrns_.push_back(Urn(NameUuid(Namespace(), "Set|" + id)));
            // The index leads from a case's file name to its set's place in setIds_ and setUrns_,
            // which run parallel to options_.sets. If a file name stood in two sets, the first
            // would keep it.
            for (const std::string& file : set.fileNames)
                setOf_.emplace(file, i);
        }
    }

    // Empties head_, so it can be called usefully once. Nothing else reads the head entries; later
    // calls use the urns kept beside them.
    std::vector<Json> TakeHead() { return std::move(head_); }

    // A case's entries, and its interpreter's entry; reads only what the constructor made.
    struct CaseJson {
        Uuid caseUuid; // the name-space of the case's urn:uuids
        // Made again for each case that has a physician. The callers keep only the first one per
        // name, so the Bundle holds one Practitioner for each.
        std::optional<Json> practitioner;
        std::vector<Json> entries;
    };
    CaseJson Case(const FhirCase& c) const {
        CaseJson out;
        const std::string serial = SerialText(c.entry.header);
        const auto device = devices_.find(serial);
        // Needed before the UUID, which is named after it, and only then moved into the context.
        // In the name, substr gives the whole file when it is shorter than a header.
        std::string testId = FhirTestIdentifier(c);
        // Named by the file's header and the test's identifier, whose digest covers the rest of
        // the file: the curve is hashed once.
        const Uuid caseUuid =
            NameUuid(Namespace(), c.fileBytes.substr(0, kCaseHeaderSize) + "\n" + testId);
        const CaseContext ctx{.c = c,
                              .caseUuid = caseUuid,
                              .testId = std::move(testId),
                              .patientUrn = patientUrn_,
                              .deviceUrn = serial.empty() || device == devices_.end()
                                               ? std::nullopt
                                               : std::optional(device->second),
                              .effective = FhirDateTime(FieldText(c.entry.header.dateTime))};
        std::optional<std::string> interpreter;
        if (!c.physician.empty()) {
            // Named in the export's namespace and not in the case's, so that reports by the same
            // physician all point to the one Practitioner entry.
            interpreter = Urn(NameUuid(Namespace(), "Practitioner|" + c.physician));
            Json p{{"resourceType", "Practitioner"},
                   {"identifier", Identifier(kFhirPractitionerSystem, c.physician)},
                   {"name", Json::array({Json{{"text", c.physician}}})}};
            out.practitioner = Entry(*interpreter, "Practitioner", std::move(p),
                                     kFhirPractitionerSystem, c.physician);
        }
        AddCase(out.entries, ctx, interpreter);
        out.caseUuid = ctx.caseUuid;
        return out;
    }

    // The Observation of each set, once every case is known: `caseUuids` maps the file names of
    // the cases to the name-spaces of their urn:uuids.
    using CaseRefs = std::map<std::string, std::pair<std::string, std::string>>;
    std::size_t SetCount() const { return options_.sets.size(); }
    // Made one at a time, as a JSON tree is many times the size of its text.
    Json SetEntry(std::size_t i, const CaseRefs& caseUuids) const {
        const FhirSet& set = options_.sets[i];
        // The urn of a value of the set's test at `from`, when that test is in the Bundle.
        const auto valueUrn = [&](std::optional<std::size_t> from,
                                  std::string_view key) -> std::optional<std::string> {
            // The position counts within set.fileNames. A test that is unset, out of range or not
            // among the cases gives no urn, so the set never refers to a case that was not sent.
            if (!from || *from >= set.fileNames.size())
                return std::nullopt;
            const auto it = caseUuids.find(set.fileNames[*from]);
            if (it == caseUuids.end())
                return std::nullopt;
            // Must repeat the naming that AddCase uses for its Observations, with the case's UUID
            // as namespace and the key as spelled in kFhirMeasures; otherwise derivedFrom would
            // point at no entry.
            return Urn(NameUuid(*ParseUuid(it->second.first), "Observation/" + std::string(key)));
        };
        const auto grade = [](std::string_view code, std::string_view name, SessionGrade g) {
            const std::string letter(1, GradeLetter(g));
            return Json{{"code", Concept(kBeSpirometryComponentSystem, code, name)},
                        {"valueCodeableConcept",
                         Concept(kBeSpirometryGradeSystem, letter, "Grade " + letter)}};
        };
        const auto count = [](std::string_view text, int n) {
            return Json{{"code", Json{{"text", text}}}, {"valueInteger", n}};
        };
        Json components = Json::array();
        Json derived = Json::array();
        // The best FEV1 and the best FVC can come from different tests, so each is looked up
        // separately. A reported value is sent only together with the reference to the test it
        // came from.
        if (const auto urn = valueUrn(set.fev1From, "FEV1")) {
            derived.push_back(Reference(*urn));
            components.push_back(Json{{"code", Concept(kLoincSystem, "20150-9", "FEV1")},
                                      {"valueQuantity", Quantity(set.reportedFev1, "L")}});
        }
        if (const auto urn = valueUrn(set.fvcFrom, "FVC")) {
            derived.push_back(Reference(*urn));
            components.push_back(Json{{"code", Concept(kLoincSystem, "19870-5", "FVC")},
                                      {"valueQuantity", Quantity(set.reportedFvc, "L")}});
        }
        // Held as a fraction: 0.78 is sent as 78 %. It has no test of its own to be derived from.
        if (set.ratio)
            components.push_back(Json{{"code", Concept(kLoincSystem, "19926-5", "FEV1/FVC")},
                                      {"valueQuantity", Quantity(*set.ratio * 100.0, "%")}});
        components.push_back(grade(kBeFev1Grade, "FEV1 grade", set.fev1.grade));
        components.push_back(grade(kBeFvcGrade, "FVC grade", set.fvc.grade));
        components.push_back(count("acceptable FEV1 manoeuvres", set.fev1.acceptable));
        components.push_back(count("acceptable FVC manoeuvres", set.fvc.acceptable));
        components.push_back(count("manoeuvres", set.tests));

        const auto effective = [&](const std::string& file) {
            const auto it = caseUuids.find(file);
            return it == caseUuids.end() ? std::string() : it->second.second;
        };
        Json o{{"resourceType", "Observation"},
               {"identifier", Identifier(kFhirSetSystem, setIds_[i])},
               {"status", "final"},
               {"category", Json::array({Concept(kObservationCategorySystem, "exam", "Exam")})},
               {"code", Concept(kLoincSystem, kLoincSpirometryPanel,
                                set.phase == TestPhase::PostBronchodilator
                                    ? "Spirometry session, set after bronchodilator"
                                    : "Spirometry session, baseline set")},
               {"subject", Reference(patientUrn_)}};
        // The period runs from the first to the last file name, so it relies on the set listing
        // its tests in order of time. It is left out unless both ends are among the cases.
        const std::string start = set.fileNames.empty() ? "" : effective(set.fileNames.front());
        const std::string end = set.fileNames.empty() ? "" : effective(set.fileNames.back());
        if (!start.empty() && !end.empty())
            o["effectivePeriod"] = Json{{"start", start}, {"end", end}};
        o["method"] = Json{{"text", std::string(PhaseMethodText(set.phase)) +
                                        "; graded after the 2019 ATS/ERS technical standard"}};
        if (!derived.empty())
            o["derivedFrom"] = std::move(derived);
        o["component"] = std::move(components);
        // Always an update, whatever the status of the reports: a set's grades and counts can
        // change when another test joins the session, and the newer set must replace the one
        // stored under the same identifier.
        return Json{{"fullUrl", setUrns_[i]},
                    {"resource", std::move(o)},
                    {"request",
                     {{"method", "PUT"},
                      {"url", "Observation?identifier=" + QueryEscaped(kFhirSetSystem) + "|" +
                                  QueryEscaped(setIds_[i])}}}};
    }

private:
    // Sent only when the headers agree on 0 or 1: sexes 1, 1, 0 give no gender at all, as does any
    // other number or an empty list.
    static std::optional<std::string> Gender(const std::vector<const CaseHeader*>& headers) {
        if (headers.empty())
            return std::nullopt;
        const std::int32_t sex = headers.front()->sex;
        if ((sex != 0 && sex != 1) ||
            std::any_of(headers.begin(), headers.end(),
                        [&](const CaseHeader* h) { return h->sex != sex; }))
            return std::nullopt;
        return sex == 1 ? "male" : "female";
    }

    // Builds the values first, because the report lists their urns, and then puts the report ahead
    // of them in the entries. A case without GLI values still gets its measured values, only
    // without ranges, z-scores and conclusion.
    void AddCase(std::vector<Json>& entries, const CaseContext& ctx,
                 const std::optional<std::string>& interpreter) const {
        const CaseHeader& h = ctx.c.entry.header;
        const CaseResults& r = ctx.c.entry.results;
        const FhirReportStatus status = ctx.c.status;
        const std::optional<GliCaseValues> gli =
            options_.gli ? GliForCase(h, r, identity_) : std::optional<GliCaseValues>();
        const std::array<double, kGliMeasureCount> gliMeasured = GliMeasuredValues(r);

        std::vector<Json> observations;
        Json results = Json::array();
        std::vector<std::string> shown;
        // Adds one value in both places, the reference in the report and the Observation entry,
        // under one name. Both therefore keep the same order, and a value is never listed without
        // its entry.
        auto add = [&](const std::string& name, Json resource) {
            const std::string urn = Urn(NameUuid(ctx.caseUuid, "Observation/" + name));
            results.push_back(Reference(urn));
            observations.push_back(Entry(urn, "Observation", std::move(resource),
                                         kFhirObservationSystem, ctx.testId + "/" + name, status));
        };
        const Json exam = Concept(kObservationCategorySystem, "exam", "Exam");
        for (const FhirMeasure& m : kFhirMeasures) {
            // A value that was not measured is not finite. JSON has no number for it, so it
            // appears neither as an Observation nor in the narrative.
            const double v = r.*m.value;
            if (m.loinc.empty() || !std::isfinite(v))
                continue;
            Json o =
                ObservationResource(ctx, std::string(m.key), exam,
                                    Concept(kLoincSystem, m.loinc, m.name), Quantity(v, m.ucum));
            if (const std::optional<GliMeasure> g = GliMeasureOf(m.key); g && gli)
                AddGli(o, *gli, *g, gliMeasured[*g]);
            add(std::string(m.key), std::move(o));
            shown.push_back(std::string(m.name) + " " + NumberText(v) + " " + std::string(m.ucum));
        }
        const Json vital = Concept(kObservationCategorySystem, "vital-signs", "Vital Signs");
        // A height or weight of zero means that none was entered, so no Observation is made for
        // it.
        if (h.height > 0)
            add("height",
                ObservationResource(ctx, "height", vital,
                                    Concept(kLoincSystem, kLoincBodyHeight, "Body height"),
                                    Quantity(h.height, "cm")));
        if (h.weight > 0)
            add("weight",
                ObservationResource(ctx, "weight", vital,
                                    Concept(kLoincSystem, kLoincBodyWeight, "Body weight"),
                                    Quantity(h.weight, "kg")));

        // Stays empty without a GLI interpretation, and the report then has no conclusion.
        // Otherwise the narrative and the conclusion element carry this same text.
        std::string conclusion;
        if (gli && gli->interpretation)
            conclusion = GliInterpretationText(texts_, *gli->interpretation) + " (" +
                         texts_.text(kGliTextSection, GliNoteTextId(h, identity_)) + ")";
        Json report{
            {"resourceType", "DiagnosticReport"},
            {"text", {{"status", "generated"}, {"div", Narrative(ctx, shown, conclusion)}}},
            {"identifier", Identifier(kFhirTestSystem, ctx.testId)},
            {"status", StatusText(status)},
            {"category",
             Json::array({Json{{"coding", Json::array({Coding(kLoincSystem, kLoincPulmonaryStudies),
                                                       Coding(kDiagnosticServiceSystem,
                                                              kDiagnosticServicePulmonary)})},
                               {"text", "Pulmonary function"}}})},
            {"code", Concept(kLoincSystem, kLoincSpirometryPanel, "Spirometry")},
            {"subject", Reference(ctx.patientUrn)},
            {"effectiveDateTime", ctx.effective}};
        if (!options_.issued.empty())
            report["issued"] = options_.issued;
        if (organizationUrn_)
            report["performer"] = Json::array(
                {Json{{"reference", *organizationUrn_}, {"display", options_.hospital}}});
        if (interpreter)
            report["resultsInterpreter"] =
                Json::array({Json{{"reference", *interpreter}, {"display", ctx.c.physician}}});
        // The set's entry comes only after the cases, but its urn was fixed in the constructor, so
        // the report can already refer to it.
        if (const auto set = setOf_.find(ctx.c.entry.fileName); set != setOf_.end())
            results.push_back(Reference(setUrns_[set->second]));
        report["result"] = std::move(results);
        if (!conclusion.empty())
            report["conclusion"] = conclusion;
        if (!ctx.c.pdf.empty()) {
            Json form{{"contentType", "application/pdf"}, {"data", Base64(ctx.c.pdf)}};
            if (!ctx.c.pdfTitle.empty())
                form["title"] = ctx.c.pdfTitle;
            if (!options_.issued.empty())
                form["creation"] = options_.issued;
            report["presentedForm"] = Json::array({std::move(form)});
        }
        // The case's UUID is the namespace for the report as it is for the values, so equal value
        // names in two cases still give different urns.
        const std::string reportUrn = Urn(NameUuid(ctx.caseUuid, "DiagnosticReport"));
        entries.push_back(Entry(reportUrn, "DiagnosticReport", std::move(report), kFhirTestSystem,
                                ctx.testId, status));
        for (Json& o : observations)
            entries.push_back(std::move(o));
    }

    // A copy, so the caller's options need not live on. The text table it points to is not copied
    // and must outlive the builder.
    const FhirExportOptions options_;
    const LanguageTable builtIn_;
    // Refers either to the caller's table or to builtIn_ of this same object. A copied Builder
    // would still refer to the original's table, so it should be held in one place.
    const LanguageTable& texts_;
    const PatientIdentity identity_; // ages the GLI values from a known birth date
    std::string patientUrn_;
    std::optional<std::string> organizationUrn_;
    std::map<std::string, std::string> devices_; // serial -> urn, in serial order
    std::vector<Json> head_;
    std::vector<std::string> setIds_, setUrns_; // per set of options_.sets
    std::map<std::string, std::size_t> setOf_;  // file name -> its set
};

namespace {

// Written by hand to match what dumping the whole Bundle with an indent of 2 gives. A change to
// the layout here, in kBundleEnd or in Nested must keep the streamed text equal to that of
// FhirBundleJson.
constexpr std::string_view kBundleHead =
    "{\n  \"resourceType\": \"Bundle\",\n  \"type\": \"transaction\",\n  \"entry\": [\n";
constexpr std::string_view kBundleEnd = "\n  ]\n}\n";

// With the replace handler, bytes that are not valid UTF-8 become the replacement character. The
// library's default would throw an exception, and one bad name would end the whole export.
std::string Dumped(const Json& j, int indent) {
    return j.dump(indent, ' ', false, Json::error_handler_t::replace);
}

// An entry as it stands inside the Bundle's array, two levels deep. A dumped string never holds a
// raw line end, so every line end starts a line of the entry.
std::string Nested(const Json& entry) {
    const std::string flat = Dumped(entry, 2);
    std::string out = "    ";
    // Only an estimate of the room for the added indentation. A report's PDF is one very long
    // line, so the text grows little; if it grows more, the string reallocates.
    out.reserve(flat.size() + flat.size() / 16);
    for (char ch : flat) {
        out += ch;
        if (ch == '\n')
            out += "    ";
    }
    return out;
}

} // namespace

FhirSet FhirSetOf(const SetGrade& g) {
    return {.date = g.date,
            .phase = g.phase,
            .fileNames = g.fileNames,
            .fev1From = g.fev1From,
            .fvcFrom = g.fvcFrom,
            .reportedFev1 = g.reportedFev1,
            .reportedFvc = g.reportedFvc,
            .ratio = g.ratio,
            .fev1 = g.fev1,
            .fvc = g.fvc,
            .tests = g.tests()};
}

// The case's time carries no zone, so the zone of this computer is taken. 1 July 2024, 9:30, in a
// zone two hours ahead gives "2024-07-01T09:30:00+02:00". The digits are the parsed ones, not
// those mktime may have normalised.
std::string FhirDateTime(std::string_view caseDateText) {
    const CaseDateTime d = ParseCaseDateFields(caseDateText);
    std::tm tm{};
    tm.tm_year = d.year - 1900;
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day;
    tm.tm_hour = d.hour;
    tm.tm_min = d.minute;
    // Lets mktime decide whether daylight saving time applied on that date; a fixed 0 or 1 could
    // shift the offset by an hour.
    tm.tm_isdst = -1;
    // The offset the zone has at that local time; UTC's when the system cannot tell.
    std::tm local = tm;
    const long offset = std::mktime(&local) != static_cast<std::time_t>(-1) ? local.tm_gmtoff : 0;
    // The sign is printed separately, so the minutes are taken from the absolute value: -12600
    // seconds give 210 minutes and print as "-03:30". The remainder keeps the hours below 24.
    const int minutes = static_cast<int>(std::labs(offset) / 60) % (24 * 60);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:00%c%02d:%02d", d.year, d.month, d.day,
                  d.hour, d.minute, offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return buf;
}

// Of the header, only the date and time, the step volume and the serial count. A corrected weight
// or name there leaves the identifier as it was, so the server still recognises the test, while
// the case's urns within the Bundle do change.
std::string FhirTestIdentifier(const FhirCase& c) {
    const CaseHeader& h = c.entry.header;
    const std::string dateTime = FieldText(h.dateTime);
    std::string measured = dateTime + "\n" + std::to_string(h.stepVolume) + "\n";
    // A file no longer than the header has no curve to add, and append would throw if asked to
    // start beyond the end.
    if (c.fileBytes.size() > kCaseHeaderSize)
        measured.append(c.fileBytes, kCaseHeaderSize);
    const Sha1Digest digest = Sha1(measured);
    // Keeps "2024-07-01T09:30". With the offset left in, the same test exported from a computer in
    // another zone would get a different identifier.
    std::string local = FhirDateTime(dateTime).substr(0, 16); // without seconds and offset
    const std::string serial = SerialText(h);
    return (serial.empty() ? "" : serial + "/") + local + "/" +
           HexText(std::span(digest.data(), 8));
}

// The sink is called from here already, with the opening text and the head entries. A refusal is
// not thrown but kept in ok_, where the next Add or Finish reports it.
FhirBundleWriter::FhirBundleWriter(Sink sink, const FhirPatient& patient,
                                   const std::vector<const CaseHeader*>& headers,
                                   const FhirExportOptions& options)
    : sink_(std::move(sink)), builder_(std::make_unique<Builder>(patient, headers, options)) {
    ok_ = sink_(kBundleHead);
    for (const Json& e : builder_->TakeHead())
        Write(Nested(e));
}

FhirBundleWriter::~FhirBundleWriter() = default;

// The comma goes before an entry and not after it, so the last one has none trailing. Once the
// sink has refused, ok_ stays false and nothing more is sent to it.
bool FhirBundleWriter::Write(const std::string& dumped) {
    if (!ok_)
        return false;
    if (entries_ > 0)
        ok_ = sink_(",\n");
    ok_ = ok_ && sink_(dumped);
    ++entries_;
    return ok_;
}

// Makes a case's text without writing it or changing the writer, so several cases can be prepared
// before they are added. The effective time is formed as in Case, so a set's period shows the same
// instants as its tests.
FhirCaseEntries FhirBundleWriter::Prepare(const FhirCase& c) const {
    FhirBundleWriter::Builder::CaseJson made = builder_->Case(c);
    FhirCaseEntries out;
    out.fileName = c.entry.fileName;
    out.caseUuid = UuidText(made.caseUuid);
    out.effective = FhirDateTime(FieldText(c.entry.header.dateTime));
    if (made.practitioner) {
        out.physician = c.physician;
        out.practitioner = Nested(*made.practitioner);
    }
    for (const Json& e : made.entries)
        out.entries.push_back(Nested(e));
    return out;
}

// The order of these calls is the order of the cases in the Bundle. The case is recorded for
// Finish, and a physician's entry is written only ahead of the first case that names them.
bool FhirBundleWriter::Add(const FhirCaseEntries& c) {
    cases_.emplace(c.fileName, std::pair(c.caseUuid, c.effective));
    if (!c.practitioner.empty() && practitioners_.insert(c.physician).second)
        Write(c.practitioner);
    for (const std::string& e : c.entries)
        Write(e);
    return ok_;
}

// The sets come last because they refer to cases recorded by Add. The closing text is written only
// if all before it was taken, so a failed export never looks like a complete Bundle. To be called
// once.
bool FhirBundleWriter::Finish() {
    for (std::size_t i = 0; i < builder_->SetCount(); ++i)
        Write(Nested(builder_->SetEntry(i, cases_)));
    return ok_ && (ok_ = sink_(kBundleEnd));
}

// Makes the entries in the same order as the writer: head, each case with its physician's entry
// first where new, then the sets. The whole tree is in memory at once, PDFs included, which the
// writer avoids.
std::string FhirBundleJson(const FhirPatient& patient, const std::vector<FhirCase>& cases,
                           const FhirExportOptions& options) {
    std::vector<const CaseHeader*> headers;
    for (const FhirCase& c : cases)
        headers.push_back(&c.entry.header);
    FhirBundleWriter::Builder builder(patient, headers, options);
    Json entries = Json::array();
    for (Json& e : builder.TakeHead())
        entries.push_back(std::move(e));
    std::set<std::string> practitioners; // those whose entry was made
    FhirBundleWriter::Builder::CaseRefs refs;
    for (const FhirCase& c : cases) {
        FhirBundleWriter::Builder::CaseJson made = builder.Case(c);
        // Holds what the writer's Add records, so SetEntry gets the same references on both ways.
        refs.emplace(c.entry.fileName, std::pair(UuidText(made.caseUuid),
                                                 FhirDateTime(FieldText(c.entry.header.dateTime))));
        if (made.practitioner && practitioners.insert(c.physician).second)
            entries.push_back(std::move(*made.practitioner));
        for (Json& e : made.entries)
            entries.push_back(std::move(e));
    }
    for (std::size_t i = 0; i < builder.SetCount(); ++i)
        entries.push_back(builder.SetEntry(i, refs));
    const Json bundle{{"resourceType", "Bundle"}, {"type", "transaction"}, {"entry", entries}};
    // The final newline matches the one that ends kBundleEnd. There is always a Patient entry, so
    // the array is never dumped in the short form of an empty one, which the streamed layout could
    // not match.
    return Dumped(bundle, 2) + "\n";
}
