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
#include <sodium.h>

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kObservationCategorySystem =
    "http://terminology.hl7.org/CodeSystem/observation-category";
constexpr std::string_view kInterpretationSystem =
    "http://terminology.hl7.org/CodeSystem/v3-ObservationInterpretation";

// A text field of a case file: bytes in the system's code page, read as GBK when not UTF-8.
std::string SerialText(const CaseHeader& h) {
    return LanguageFileTextToUtf8(FieldText(h.deviceSerial));
}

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
    std::string escaped;
    for (char c : text) {
        if (c == '\\' || c == '|' || c == ',' || c == '$')
            escaped += '\\';
        escaped += c;
    }
    std::string out;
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

Json Identifier(std::string_view system, std::string_view value) {
    return Json::array({Json{{"system", system}, {"value", value}}});
}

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

std::string Base64(const std::vector<std::uint8_t>& bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1); // the terminating zero
    return out;
}

std::optional<std::string> Gender(const std::vector<FhirCase>& cases) {
    if (cases.empty())
        return std::nullopt;
    const std::int32_t sex = cases.front().entry.header.sex;
    if ((sex != 0 && sex != 1) || std::any_of(cases.begin(), cases.end(), [&](const FhirCase& c) {
            return c.entry.header.sex != sex;
        }))
        return std::nullopt;
    return sex == 1 ? "male" : "female";
}

// The GLI measure an Observation of kFhirMeasures carries, if any.
std::optional<GliMeasure> GliMeasureOf(std::string_view key) {
    for (int m = 0; m < kGliMeasureCount; ++m)
        if (kGliMeasureNames[static_cast<std::size_t>(m)] == key)
            return static_cast<GliMeasure>(m);
    return std::nullopt;
}

// What the builder of one case's entries shares.
struct CaseContext {
    const FhirCase& c;
    Uuid caseUuid;
    std::string testId;
    std::string patientUrn;
    std::optional<std::string> deviceUrn;
    std::string effective;
    const PatientIdentity& identity;
};

Json ObservationResource(const CaseContext& ctx, const std::string& name, Json category, Json code,
                         Json value) {
    Json o{{"resourceType", "Observation"},
           {"identifier", Identifier(kFhirObservationSystem, ctx.testId + "/" + name)},
           {"status", "final"},
           {"category", Json::array({std::move(category)})},
           {"code", std::move(code)},
           {"subject", Reference(ctx.patientUrn)},
           {"effectiveDateTime", ctx.effective},
           {"valueQuantity", std::move(value)}};
    if (ctx.deviceUrn)
        o["device"] = Reference(*ctx.deviceUrn);
    return o;
}

// Reference range, interpretation and the GLI components of FEV1, FVC and FEV1/FVC. The ratio is
// a percent here, as its value is.
void AddGli(Json& o, const GliCaseValues& gli, GliMeasure m, double measured) {
    const double scale = m == kGliFev1Fvc ? 100.0 : 1.0;
    const std::string_view ucum = m == kGliFev1Fvc ? "%" : "L";
    const double predicted = gli.reference.predicted[m];
    const std::optional<double> z = gli.z[m];
    if (z)
        o["interpretation"] = Json::array(
            {Concept(kInterpretationSystem, BelowLowerLimit(*z) ? "L" : "N",
                     BelowLowerLimit(*z) ? "below the lower limit of normal" : "normal")});
    o["referenceRange"] =
        Json::array({Json{{"low", Quantity(gli.reference.lln[m] * scale, ucum)},
                          {"text", "GLI Global 2022 lower limit of normal (5th percentile)"}}});
    Json components = Json::array();
    components.push_back(Json{{"code", Json{{"text", "GLI Global 2022 predicted value"}}},
                              {"valueQuantity", Quantity(predicted * scale, ucum)}});
    if (z)
        components.push_back(Json{{"code", Json{{"text", "GLI Global 2022 z-score"}}},
                                  {"valueQuantity", ZScore(*z)}});
    if (std::isfinite(measured) && predicted > 0)
        components.push_back(
            Json{{"code", Json{{"text", "percent of the GLI Global 2022 predicted value"}}},
                 {"valueQuantity", Quantity(measured / predicted * 100.0, "%")}});
    o["component"] = std::move(components);
}

void AddCase(Json& entries, const CaseContext& ctx, const FhirExportOptions& options,
             const LanguageTable& texts) {
    const CaseHeader& h = ctx.c.entry.header;
    const CaseResults& r = ctx.c.entry.results;
    const std::optional<GliCaseValues> gli =
        options.gli ? GliForCase(h, r, ctx.identity) : std::optional<GliCaseValues>();
    const std::array<double, kGliMeasureCount> gliMeasured = GliMeasuredValues(r);

    Json observations = Json::array();
    Json results = Json::array();
    auto add = [&](const std::string& name, Json resource) {
        const std::string urn = Urn(NameUuid(ctx.caseUuid, "Observation/" + name));
        results.push_back(Reference(urn));
        observations.push_back(Entry(urn, "Observation", std::move(resource),
                                     kFhirObservationSystem, ctx.testId + "/" + name));
    };
    const Json exam = Concept(kObservationCategorySystem, "exam", "Exam");
    for (const FhirMeasure& m : kFhirMeasures) {
        const double v = r.*m.value;
        if (m.loinc.empty() || !std::isfinite(v))
            continue;
        Json o = ObservationResource(ctx, std::string(m.key), exam,
                                     Concept(kLoincSystem, m.loinc, m.name), Quantity(v, m.ucum));
        if (const std::optional<GliMeasure> g = GliMeasureOf(m.key); g && gli)
            AddGli(o, *gli, *g, gliMeasured[*g]);
        add(std::string(m.key), std::move(o));
    }
    const Json vital = Concept(kObservationCategorySystem, "vital-signs", "Vital Signs");
    if (h.height > 0)
        add("height", ObservationResource(ctx, "height", vital,
                                          Concept(kLoincSystem, kLoincBodyHeight, "Body height"),
                                          Quantity(h.height, "cm")));
    if (h.weight > 0)
        add("weight", ObservationResource(ctx, "weight", vital,
                                          Concept(kLoincSystem, kLoincBodyWeight, "Body weight"),
                                          Quantity(h.weight, "kg")));

    Json report{
        {"resourceType", "DiagnosticReport"},
        {"identifier", Identifier(kFhirTestSystem, ctx.testId)},
        {"status", "final"},
        {"category",
         Json::array({Json{{"coding", Json::array({Coding(kLoincSystem, kLoincPulmonaryStudies),
                                                   Coding(kDiagnosticServiceSystem,
                                                          kDiagnosticServicePulmonary)})},
                           {"text", "Pulmonary function"}}})},
        {"code", Concept(kLoincSystem, kLoincSpirometryPanel, "Spirometry")},
        {"subject", Reference(ctx.patientUrn)},
        {"effectiveDateTime", ctx.effective},
        {"result", std::move(results)}};
    if (gli && gli->interpretation)
        report["conclusion"] = GliInterpretationText(texts, *gli->interpretation) + " (" +
                               texts.text(kGliTextSection, GliNoteTextId(h, ctx.identity)) + ")";
    if (!ctx.c.pdf.empty())
        report["presentedForm"] =
            Json::array({Json{{"contentType", "application/pdf"}, {"data", Base64(ctx.c.pdf)}}});
    const std::string reportUrn = Urn(NameUuid(ctx.caseUuid, "DiagnosticReport"));
    entries.push_back(
        Entry(reportUrn, "DiagnosticReport", std::move(report), kFhirTestSystem, ctx.testId));
    for (Json& o : observations)
        entries.push_back(std::move(o));
}

} // namespace

std::string FhirDateTime(std::string_view caseDateText) {
    const CaseDateTime d = ParseCaseDateFields(caseDateText);
    std::tm tm{};
    tm.tm_year = d.year - 1900;
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day;
    tm.tm_hour = d.hour;
    tm.tm_min = d.minute;
    tm.tm_isdst = -1;
    // The offset the zone has at that local time; UTC's when the system cannot tell.
    std::tm local = tm;
    const long offset = std::mktime(&local) != static_cast<std::time_t>(-1) ? local.tm_gmtoff : 0;
    const int minutes = static_cast<int>(std::labs(offset) / 60) % (24 * 60);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:00%c%02d:%02d", d.year, d.month, d.day,
                  d.hour, d.minute, offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return buf;
}

std::string FhirTestIdentifier(const FhirCase& c) {
    const CaseHeader& h = c.entry.header;
    const std::string dateTime = FieldText(h.dateTime);
    std::string measured = dateTime + "\n" + std::to_string(h.stepVolume) + "\n";
    if (c.fileBytes.size() > kCaseHeaderSize)
        measured.append(c.fileBytes, kCaseHeaderSize);
    const Sha1Digest digest = Sha1(measured);
    std::string local = FhirDateTime(dateTime).substr(0, 16); // without seconds and offset
    return SerialText(h) + "/" + local + "/" + HexText(std::span(digest.data(), 8));
}

std::string FhirBundleJson(const FhirPatient& patient, const std::vector<FhirCase>& cases,
                           const FhirExportOptions& options) {
    const LanguageTable builtIn;
    const LanguageTable& texts = options.texts ? *options.texts : builtIn;
    const std::string idSystem =
        patient.idSystem.empty() ? std::string(kFhirDefaultPatientIdSystem) : patient.idSystem;
    const std::string patientId = std::to_string(patient.id);
    const std::string patientUrn =
        Urn(NameUuid(Namespace(), "Patient|" + idSystem + "|" + patientId));

    Json entries = Json::array();
    Json p{{"resourceType", "Patient"}, {"identifier", Identifier(idSystem, patientId)}};
    const PatientIdentity& who = patient.identity;
    if (!who.mrn.empty() && !patient.mrnSystem.empty())
        p["identifier"].push_back(
            Json{{"use", "usual"},
                 {"type", Json{{"coding", Json::array({Coding(kIdentifierTypeSystem, "MR")})}}},
                 {"system", patient.mrnSystem},
                 {"value", who.mrn}});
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
    if (const std::optional<std::string> g = Gender(cases))
        p["gender"] = *g;
    entries.push_back(Entry(patientUrn, "Patient", std::move(p), idSystem, patientId));

    std::map<std::string, std::string> devices; // serial -> urn, in serial order
    for (const FhirCase& c : cases) {
        const std::string serial = SerialText(c.entry.header);
        if (!serial.empty())
            devices.emplace(serial, Urn(NameUuid(Namespace(), "Device|" + serial)));
    }
    for (const auto& [serial, urn] : devices) {
        Json d{{"resourceType", "Device"},
               {"identifier", Identifier(kFhirDeviceSerialSystem, serial)},
               {"serialNumber", serial},
               {"type", Json{{"text", "Spirometer"}}}};
        entries.push_back(Entry(urn, "Device", std::move(d), kFhirDeviceSerialSystem, serial));
    }

    for (const FhirCase& c : cases) {
        const std::string serial = SerialText(c.entry.header);
        const CaseContext ctx{.c = c,
                              .caseUuid = NameUuid(Namespace(), c.fileBytes),
                              .testId = FhirTestIdentifier(c),
                              .patientUrn = patientUrn,
                              .deviceUrn =
                                  serial.empty() ? std::nullopt : std::optional(devices.at(serial)),
                              .effective = FhirDateTime(FieldText(c.entry.header.dateTime)),
                              .identity = patient.identity};
        AddCase(entries, ctx, options, texts);
    }

    const Json bundle{{"resourceType", "Bundle"}, {"type", "transaction"}, {"entry", entries}};
    return bundle.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}
