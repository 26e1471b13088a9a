// The FHIR Bundle as numbers and codes: the pinned code table, the identifiers and uuids that make
// a re-send idempotent, the GLI fields, the date-time offsets, and how a server's answer is read.
// The Bundle against the R4 validators and a server: tests/export/fhir.
#include "export/FhirExport.h"

#include "ScopedEnv.h"
#include "base/NameUuid.h"
#include "cases/CaseRecord.h"
#include "eval/GliGlobal.h"
#include "export/FhirCodes.h"
#include "export/FhirResponse.h"

#include <ctime>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>

using Json = nlohmann::json;

namespace {

FhirCase Case(const char* dateTime, const char* serial, double fev1 = 2.61) {
    FhirCase c;
    CaseHeader& h = c.entry.header;
    h = DefaultCaseHeader();
    h.sex = 1;
    h.age = 52;
    h.height = 181;
    h.weight = 80;
    SetFieldText(h.dateTime, dateTime);
    SetFieldText(h.deviceSerial, serial);
    c.entry.results = {.fvc = 4.35,
                       .fev1 = fev1,
                       .pef = 7.2,
                       .fev1Pct = fev1 / 4.35 * 100,
                       .fef25 = 6.1,
                       .fef50 = 3.9,
                       .fef75 = 1.2,
                       .fef2575 = 2.9};
    const auto header = EncodeCaseHeader(h);
    const auto results = EncodeCaseResults(c.entry.results);
    c.fileBytes.assign(header.begin(), header.end());
    c.fileBytes.append(results.begin(), results.end());
    return c;
}

Json Bundle(const std::vector<FhirCase>& cases, bool gli = true) {
    FhirExportOptions options;
    options.gli = gli;
    return Json::parse(FhirBundleJson({"", 12, "Ann", {}, ""}, cases, options));
}

// The resource whose identifier value ends in `suffix`.
Json Find(const Json& bundle, const std::string& suffix) {
    for (const Json& e : bundle["entry"]) {
        const std::string v = e["resource"]["identifier"][0]["value"];
        if (v.ends_with(suffix))
            return e;
    }
    ADD_FAILURE() << "no " << suffix;
    return {};
}

} // namespace

TEST(FhirCodes, TheLoincTableIsPinned) {
    const std::tuple<std::string_view, std::string_view, std::string_view> expected[] = {
        {"FVC", "19870-5", "L"},       {"FEV1", "20150-9", "L"},    {"PEF", "33452-4", "L/s"},
        {"FEV1FVC", "19926-5", "%"},   {"FEF25", "65821-1", "L/s"}, {"FEF75", "65823-7", "L/s"},
        {"FEF2575", "19927-3", "L/s"},
    };
    ASSERT_EQ(std::size(expected), kFhirMeasures.size());
    for (std::size_t i = 0; i < kFhirMeasures.size(); ++i) {
        const auto& [key, loinc, ucum] = expected[i];
        EXPECT_EQ(key, kFhirMeasures[i].key);
        EXPECT_EQ(loinc, kFhirMeasures[i].loinc) << key;
        EXPECT_EQ(ucum, kFhirMeasures[i].ucum) << key;
    }
    EXPECT_EQ("8302-2", kLoincBodyHeight);
    EXPECT_EQ("29463-7", kLoincBodyWeight);
    EXPECT_EQ("81459-0", kLoincSpirometryPanel);
    EXPECT_EQ("27896-0", kLoincPulmonaryStudies);

    const Json b = Bundle({Case("2026-05-03 10:15", "SN1")});
    const Json fev1 = Find(b, "/FEV1")["resource"];
    EXPECT_EQ(Json::parse(R"({"coding":[{"system":"http://loinc.org","code":"20150-9"}],
                              "text":"FEV1"})"),
              fev1["code"]);
    EXPECT_EQ("L", fev1["valueQuantity"]["code"]);
    EXPECT_EQ("http://unitsofmeasure.org", fev1["valueQuantity"]["system"]);
}

TEST(FhirExport, IdentifiersSurviveAnEditOfThePatientDataAndTellTestsOfOneMinuteApart) {
    const FhirCase a = Case("2026-05-03 10:15", "SN1");
    FhirCase edited = a;
    edited.entry.header.age = 53; // the user corrected the age in the stored case
    const auto header = EncodeCaseHeader(edited.entry.header);
    edited.fileBytes.replace(0, header.size(), std::string(header.begin(), header.end()));
    const FhirCase sameMinute = Case("2026-05-03 10:15", "SN1", 2.2);

    EXPECT_EQ(FhirTestIdentifier(a), FhirTestIdentifier(edited));
    EXPECT_NE(FhirTestIdentifier(a), FhirTestIdentifier(sameMinute));
    EXPECT_TRUE(FhirTestIdentifier(a).starts_with("SN1/2026-05-03T10:15/"))
        << FhirTestIdentifier(a);

    // The entries' uuids follow the file's bytes; the ifNoneExist follows the identifier.
    const Json before = Find(Bundle({a}), "/FVC");
    const Json after = Find(Bundle({edited}), "/FVC");
    EXPECT_NE(before["fullUrl"], after["fullUrl"]);
    EXPECT_EQ(before["request"], after["request"]);
    EXPECT_EQ("identifier=urn:uuid:0b525358-1ab1-5da0-8aed-d880c5190b0f|SN1/2026-05-03T10:15/" +
                  FhirTestIdentifier(a).substr(21) + "/FVC",
              before["request"]["ifNoneExist"]);
    EXPECT_EQ(FhirBundleJson({"", 12, "Ann", {}, ""}, {a, sameMinute}),
              FhirBundleJson({"", 12, "Ann", {}, ""}, {a, sameMinute}));
}

TEST(FhirExport, SearchValuesAreEscaped) {
    const Json b = Bundle({Case("2026-05-03 10:15", "A|B, C")});
    for (const Json& e : b["entry"]) {
        if (e["resource"]["resourceType"] == "Device") {
            EXPECT_EQ("identifier=urn:uuid:f7f2683a-b813-5b73-9f65-afc5cb7b9740|A%5C%7CB%5C%2C%20C",
                      e["request"]["ifNoneExist"]);
        }
    }
}

TEST(FhirExport, GliFieldsFollowTheLowerLimit) {
    FhirCase low = Case("2026-05-03 10:15", "SN1", 1.9);
    const auto gli = GliForCase(low.entry.header, low.entry.results, {});
    ASSERT_TRUE(gli && gli->z[kGliFev1] && *gli->z[kGliFev1] < kGliLowerLimitZ);
    const Json b = Bundle({low});
    const Json fev1 = Find(b, "/FEV1")["resource"];
    EXPECT_EQ("L", fev1["interpretation"][0]["coding"][0]["code"]);
    EXPECT_EQ(gli->reference.lln[kGliFev1], fev1["referenceRange"][0]["low"]["value"]);
    EXPECT_EQ(gli->reference.predicted[kGliFev1], fev1["component"][0]["valueQuantity"]["value"]);
    EXPECT_EQ(*gli->z[kGliFev1], fev1["component"][1]["valueQuantity"]["value"]);
    EXPECT_DOUBLE_EQ(1.9 / gli->reference.predicted[kGliFev1] * 100,
                     fev1["component"][2]["valueQuantity"]["value"].get<double>());
    const Json ratio = Find(b, "/FEV1FVC")["resource"];
    EXPECT_EQ("%", ratio["referenceRange"][0]["low"]["code"]);
    EXPECT_DOUBLE_EQ(gli->reference.lln[kGliFev1Fvc] * 100,
                     ratio["referenceRange"][0]["low"]["value"].get<double>());
    EXPECT_EQ("N", Find(b, "/FVC")["resource"]["interpretation"][0]["coding"][0]["code"]);
    const std::string conclusion = Find(b, FhirTestIdentifier(low))["resource"]["conclusion"];
    EXPECT_TRUE(conclusion.starts_with("Obstruction")) << conclusion;

    // Without GLI, or a patient the equations do not cover, none of it.
    FhirCase child = low;
    child.entry.header.age = 2;
    for (const Json& o : {Find(Bundle({low}, false), "/FEV1"), Find(Bundle({child}), "/FEV1")}) {
        EXPECT_FALSE(o["resource"].contains("referenceRange"));
        EXPECT_FALSE(o["resource"].contains("interpretation"));
        EXPECT_FALSE(o["resource"].contains("component"));
    }
}

TEST(FhirExport, GenderOnlyWhenTheCasesAgreeAndNoValueThatIsNotThere) {
    FhirCase woman = Case("2026-05-03 10:15", "SN1");
    woman.entry.header.sex = 0;
    FhirCase unknown = woman;
    unknown.entry.header.sex = 7;
    const auto gender = [](std::vector<FhirCase> cs) {
        return Bundle(cs)["entry"][0]["resource"].value("gender", "(none)");
    };
    EXPECT_EQ("female", gender({woman, woman}));
    EXPECT_EQ("male", gender({Case("2026-05-03 10:15", "SN1")}));
    EXPECT_EQ("(none)", gender({woman, Case("2026-05-03 10:16", "SN1")}));
    EXPECT_EQ("(none)", gender({unknown}));

    FhirCase gaps = Case("2026-05-03 10:15", "");
    gaps.entry.header.weight = 0;
    gaps.entry.results.pef = std::nan("");
    const Json b = Bundle({gaps});
    std::size_t devices = 0, observations = 0;
    for (const Json& e : b["entry"]) {
        const Json& r = e["resource"];
        devices += r["resourceType"] == "Device";
        observations += r["resourceType"] == "Observation";
        EXPECT_FALSE(r.contains("device"));
    }
    EXPECT_EQ(0u, devices);
    EXPECT_EQ(7u, observations); // the six values there are and the height
}

TEST(FhirExport, DateTimesCarryTheZonesOffsetOfThatDay) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"Europe/Berlin", "2026-05-03 10:15", "2026-05-03T10:15:00+02:00"},
        {"Europe/Berlin", "2026-01-03 09:05", "2026-01-03T09:05:00+01:00"},
        {"America/St_Johns", "2026-01-03 23:59", "2026-01-03T23:59:00-03:30"},
        {"Asia/Shanghai", "2000-01-01 00:00", "2000-01-01T00:00:00+08:00"},
        {"UTC", "2026-05-03 10:15", "2026-05-03T10:15:00+00:00"},
    };
    for (const auto& [zone, text, expected] : cases) {
        ScopedEnv tz("TZ", zone);
        ::tzset();
        EXPECT_EQ(expected, FhirDateTime(text)) << zone;
    }
    ::tzset();
}

TEST(FhirResponse, AcceptsOnlyA200WithEveryEntryCreatedOrFound) {
    const std::string created = R"({"response":{"status":"201 Created","location":"Patient/1"}})";
    const std::string found = R"({"response":{"status":"200 OK","location":"Patient/1"}})";
    const auto bundle = [](const std::string& entries) {
        return R"({"resourceType":"Bundle","type":"transaction-response","entry":[)" + entries +
               "]}";
    };
    const std::tuple<const char*, int, std::string, std::size_t, bool> cases[] = {
        {"all created or found", 200, bundle(created + "," + found), 2, true},
        {"one entry failed", 200,
         bundle(created + R"(,{"response":{"status":"400 Bad Request","outcome":
            {"resourceType":"OperationOutcome","issue":[{"severity":"error","code":"invalid",
             "details":{"text":"bad code"}}]}}})"),
         2, false},
        {"fewer entries than sent", 200, bundle(created), 2, false},
        {"not a response bundle", 200, R"({"resourceType":"Patient"})", 1, false},
        {"status 2010 is not 201", 200, bundle(R"({"response":{"status":"2010"}})"), 1, false},
        {"HTTP 400", 400,
         R"({"resourceType":"OperationOutcome","issue":[{"severity":"error","code":"invalid",
             "diagnostics":"Observation.code"}]})",
         1, false},
        {"not JSON", 500, "<html>", 1, false},
    };
    for (const auto& [name, status, body, sent, accepted] : cases) {
        const FhirServerAnswer a = JudgeFhirAnswer(status, body, sent);
        EXPECT_EQ(accepted, a.accepted) << name;
        EXPECT_FALSE(a.lines.empty()) << name;
    }
    const FhirServerAnswer ok = JudgeFhirAnswer(200, bundle(created + "," + found), 2);
    EXPECT_EQ(1u, ok.created);
    EXPECT_EQ(1u, ok.existing);
    EXPECT_EQ((std::vector<std::string>{"201 Created Patient/1", "200 OK Patient/1"}), ok.lines);
    const FhirServerAnswer rejected = JudgeFhirAnswer(
        400, R"({"resourceType":"OperationOutcome","issue":[{"severity":"error","code":"invalid",
               "diagnostics":"Observation.code","expression":["Bundle.entry[4]"]}]})",
        1);
    EXPECT_EQ((std::vector<std::string>{"the server answered HTTP 400",
                                        "error invalid: Observation.code [Bundle.entry[4]]"}),
              rejected.lines);
}
