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

#include <algorithm>
#include <ctime>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

using Json = nlohmann::json;

namespace {

// A test as it would be read from a file, with fixed patient data. The FEV1 can be varied to get
// other results: the default 2.61 over an FVC of 4.35 gives a ratio of 60 percent.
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
    // The bytes are the encoded header followed by the encoded results, without curve samples.
    // They are taken once, here: changing entry afterwards leaves fileBytes as they were, which a
    // test of identifiers or uuids has to allow for.
    const auto header = EncodeCaseHeader(h);
    const auto results = EncodeCaseResults(c.entry.results);
    c.fileBytes.assign(header.begin(), header.end());
    c.fileBytes.append(results.begin(), results.end());
    return c;
}

// The text is parsed back so that tests can compare values without depending on the layout of the
// JSON.
Json Bundle(const std::vector<FhirCase>& cases, bool gli = true) {
    FhirExportOptions options;
    options.gli = gli;
    return Json::parse(FhirBundleJson({"", 12, "Ann", {}, ""}, cases, options));
}

// The resource whose identifier value ends in `suffix`.
Json Find(const Json& bundle, const std::string& suffix) {
    for (const Json& e : bundle["entry"]) {
        // Reading a missing key from a const Json is undefined, so this search needs every
        // resource in the Bundle to carry at least one identifier.
        const std::string v = e["resource"]["identifier"][0]["value"];
        // The first match wins, so callers pass the leading slash: "/FVC" does not match a value
        // ending in "/FEV1FVC", while "FVC" alone would. A bare test identifier finds the report,
        // as the values of the test have a further part after it.
        if (v.ends_with(suffix))
            return e;
    }
    // ADD_FAILURE marks the test as failed without returning, which is why it can be used in a
    // function that gives back a Json.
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
    // A table of another length must stop the test here, because the loop uses one index for both
    // arrays.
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
    // The whole object is compared, so an added member such as a display text would fail as well
    // as a wrong code. The order of the keys does not matter.
    EXPECT_EQ(Json::parse(R"({"coding":[{"system":"http://loinc.org","code":"20150-9"}],
                              "text":"FEV1"})"),
              fev1["code"]);
    EXPECT_EQ("L", fev1["valueQuantity"]["code"]);
    EXPECT_EQ("http://unitsofmeasure.org", fev1["valueQuantity"]["system"]);
}

TEST(FhirExport, IdentifiersSurviveAnEditOfThePatientDataAndTellTestsOfOneMinuteApart) {
    const FhirCase a = Case("2026-05-03 10:15", "SN1");
    FhirCase edited = a;
    // An edit changes both the decoded header and the stored bytes, so both are changed here. The
    // encoded header has a fixed place at the front, and replacing it leaves the results behind it
    // untouched.
    edited.entry.header.age = 53; // the user corrected the age in the stored case
    const auto header = EncodeCaseHeader(edited.entry.header);
    edited.fileBytes.replace(0, header.size(), std::string(header.begin(), header.end()));
    // Same device and minute but an FEV1 of 2.2 in place of 2.61: only the results can tell this
    // test from the first.
    const FhirCase sameMinute = Case("2026-05-03 10:15", "SN1", 2.2);

    EXPECT_EQ(FhirTestIdentifier(a), FhirTestIdentifier(edited));
    EXPECT_NE(FhirTestIdentifier(a), FhirTestIdentifier(sameMinute));
    EXPECT_TRUE(FhirTestIdentifier(a).starts_with("SN1/2026-05-03T10:15/"))
        << FhirTestIdentifier(a);
    // Without a serial the identifier starts with the date-time, not with a "/".
    const std::string bare = FhirTestIdentifier(Case("2026-05-03 10:15", ""));
    // The prefix "SN1/2026-05-03T10:15/" is 21 characters long, so substr(21) keeps just the last
    // part. It is the same with and without a serial, so it does not depend on that header field.
    EXPECT_EQ("2026-05-03T10:15/" + FhirTestIdentifier(a).substr(21), bare);

    // The entries' uuids follow the file's bytes; the ifNoneExist follows the identifier.
    const Json before = Find(Bundle({a}), "/FVC");
    const Json after = Find(Bundle({edited}), "/FVC");
    EXPECT_NE(before["fullUrl"], after["fullUrl"]);
    // The request stays equal although the uuid changed, so a server that already holds the value
    // finds it again and does not store a second one after the edit.
    EXPECT_EQ(before["request"], after["request"]);
    EXPECT_EQ("identifier=urn:uuid:0b525358-1ab1-5da0-8aed-d880c5190b0f|SN1/2026-05-03T10:15/" +
                  FhirTestIdentifier(a).substr(21) + "/FVC",
              before["request"]["ifNoneExist"]);
    // Two separate runs give the same text, which rules out random uuids or the current time in
    // the Bundle. Two tests of one minute are used so that their order is covered too.
    EXPECT_EQ(FhirBundleJson({"", 12, "Ann", {}, ""}, {a, sameMinute}),
              FhirBundleJson({"", 12, "Ann", {}, ""}, {a, sameMinute}));
}

TEST(FhirExport, SearchValuesAreEscaped) {
    // The serial holds a bar and a comma, both of which have a meaning in a FHIR search value, and
    // a space, which has no place in a URL.
    const Json b = Bundle({Case("2026-05-03 10:15", "A|B, C")});
    for (const Json& e : b["entry"]) {
        if (e["resource"]["resourceType"] == "Device") {
            // Escaping happens twice: first a backslash before the bar and the comma, then percent
            // encoding of the result. So "|" becomes "%5C%7C", "," becomes "%5C%2C" and the space
            // "%20". The bar between system and value stays bare because it is the separator.
            EXPECT_EQ("identifier=urn:uuid:f7f2683a-b813-5b73-9f65-afc5cb7b9740|A%5C%7CB%5C%2C%20C",
                      e["request"]["ifNoneExist"]);
        }
    }
}

TEST(FhirExport, GliFieldsFollowTheLowerLimit) {
    FhirCase low = Case("2026-05-03 10:15", "SN1", 1.9);
    const auto gli = GliForCase(low.entry.header, low.entry.results, {});
    // Everything below rests on this case being covered by the equations and lying under the
    // limit, so the test stops if it is not. The checks run from left to right, and the z-score is
    // read only once it is known to exist.
    ASSERT_TRUE(gli && gli->z[kGliFev1] && *gli->z[kGliFev1] < kGliLowerLimitZ);
    const Json b = Bundle({low});
    const Json fev1 = Find(b, "/FEV1")["resource"];
    EXPECT_EQ("L", fev1["interpretation"][0]["coding"][0]["code"]);
    // Exact equality is right here: the JSON library writes a double with enough digits to read
    // back the same value.
    EXPECT_EQ(gli->reference.lln[kGliFev1], fev1["referenceRange"][0]["low"]["value"]);
    // The components have a fixed order: the predicted value at 0, the z-score at 1 and the
    // percent of predicted at 2.
    EXPECT_EQ(gli->reference.predicted[kGliFev1], fev1["component"][0]["valueQuantity"]["value"]);
    // The predicted value and the percent carry their LOINC codes where one is published; the
    // z-score and the ratio's components a text code only.
    const auto codes = [](const Json& o) {
        // A component without a coding is listed by its text with "text:" in front, so one
        // comparison checks the order of the components and which of them have a code.
        std::vector<std::string> out;
        for (const Json& c : o["component"])
            out.push_back(c["code"].contains("coding")
                              ? c["code"]["coding"][0]["code"].get<std::string>()
                              : "text:" + c["code"]["text"].get<std::string>());
        return out;
    };
    EXPECT_EQ((std::vector<std::string>{"20149-1", "text:GLI Global 2022 z-score", "20152-5"}),
              codes(fev1));
    EXPECT_EQ((std::vector<std::string>{"19869-7", "text:GLI Global 2022 z-score", "19872-1"}),
              codes(Find(b, "/FVC")["resource"]));
    EXPECT_EQ("http://loinc.org", fev1["component"][2]["code"]["coding"][0]["system"]);
    EXPECT_EQ(*gli->z[kGliFev1], fev1["component"][1]["valueQuantity"]["value"]);
    // The percent is the measured value over the predicted one, times 100. It is compared with a
    // small tolerance, since a different order of the operations may change the last bits.
    EXPECT_DOUBLE_EQ(1.9 / gli->reference.predicted[kGliFev1] * 100,
                     fev1["component"][2]["valueQuantity"]["value"].get<double>());
    const Json ratio = Find(b, "/FEV1FVC")["resource"];
    EXPECT_EQ("%", ratio["referenceRange"][0]["low"]["code"]);
    // The equations give the ratio as a fraction and the Bundle gives it in percent, so a limit of
    // 0.65 would be written as 65.
    EXPECT_DOUBLE_EQ(gli->reference.lln[kGliFev1Fvc] * 100,
                     ratio["referenceRange"][0]["low"]["value"].get<double>());
    // The FVC of 4.35 is within its limits while the FEV1 of the same test is low, so each value
    // is judged by its own limit.
    EXPECT_EQ("N", Find(b, "/FVC")["resource"]["interpretation"][0]["coding"][0]["code"]);
    const std::string conclusion = Find(b, FhirTestIdentifier(low))["resource"]["conclusion"];
    EXPECT_TRUE(conclusion.starts_with("Obstruction")) << conclusion;

    // Without GLI, or a patient the equations do not cover, none of it.
    FhirCase child = low;
    // Only the decoded header is changed. That is enough, as the GLI fields are worked out from
    // entry and not from fileBytes.
    child.entry.header.age = 2;
    // The two ways to have no GLI result: a covered patient with the option off, and the option on
    // with an age of 2. Both must leave the members out, not write them empty.
    for (const Json& o : {Find(Bundle({low}, false), "/FEV1"), Find(Bundle({child}), "/FEV1")}) {
        EXPECT_FALSE(o["resource"].contains("referenceRange"));
        EXPECT_FALSE(o["resource"].contains("interpretation"));
        EXPECT_FALSE(o["resource"].contains("component"));
    }
}

// The report's own fields: when it was issued, who performed and who interpreted it (entries of
// their own, one per physician), its narrative with every text escaped, and its PDF's title and
// creation; an amended report and its values are conditional updates on the same identifiers.
TEST(FhirExport, TheReportCarriesIssuedPerformerInterpreterNarrativeAndItsAmendment) {
    // The first case has a PDF, a physician and a diagnosis and stays final. The second has only
    // the physician, and is amended, so each expectation below can tell which case a field came
    // from.
    FhirCase a = Case("2026-05-03 10:15", "SN1");
    a.pdf = {'%', 'P', 'D', 'F'};
    a.pdfTitle = "Report — Ann 2026-05-03";
    // This name holds each character the narrative has to escape. Elsewhere in the Bundle it must
    // appear as it is, since plain JSON strings are not markup.
    a.physician = "Dr <Li> & \"Wu\"";
    a.diagnosis = "Mild <obstruction>";
    FhirCase b = Case("2026-05-04 10:15", "SN1", 2.2);
    b.physician = a.physician;
    b.status = FhirReportStatus::Amended;
    FhirExportOptions options;
    options.gli = true;
    options.hospital = "St Mary's & Co";
    options.issued = "2026-06-01T08:00:00Z";
    const Json bundle = Json::parse(FhirBundleJson({"", 12, "Ann"}, {a, b}, options));

    std::map<std::string, int> kinds;
    for (const Json& e : bundle["entry"])
        ++kinds[e["resource"]["resourceType"]];
    EXPECT_EQ(1, kinds["Organization"]);
    EXPECT_EQ(1, kinds["Practitioner"]); // one for the two reports of one physician
    // The identifiers of the organization and the physician end in their names, so they can be
    // found by name, and two cases with an equal physician can share one entry.
    const Json org = Find(bundle, "St Mary's & Co");
    const Json doctor = Find(bundle, a.physician);
    EXPECT_EQ("St Mary's & Co", org["resource"]["name"]);

    const Json report = Find(bundle, FhirTestIdentifier(a))["resource"];
    EXPECT_EQ("final", report["status"]);
    EXPECT_EQ("2026-06-01T08:00:00Z", report["issued"]);
    // References inside the Bundle are the fullUrl of the entry they point to. A server replaces
    // them with real ids when it processes the transaction, so a mismatch would leave the
    // reference pointing at nothing.
    EXPECT_EQ(org["fullUrl"], report["performer"][0]["reference"]);
    EXPECT_EQ(doctor["fullUrl"], report["resultsInterpreter"][0]["reference"]);
    // The display keeps the name unescaped, while the narrative checked further down has
    // "&lt;Li&gt;" for the same text.
    EXPECT_EQ(a.physician, report["resultsInterpreter"][0]["display"]);
    EXPECT_EQ("Report — Ann 2026-05-03", report["presentedForm"][0]["title"]);
    EXPECT_EQ("2026-06-01T08:00:00Z", report["presentedForm"][0]["creation"]);
    EXPECT_EQ("generated", report["text"]["status"]);
    const std::string div = report["text"]["div"];
    EXPECT_TRUE(div.starts_with("<div xmlns=\"http://www.w3.org/1999/xhtml\">")) << div;
    EXPECT_NE(std::string::npos, div.find("Dr &lt;Li&gt; &amp; &quot;Wu&quot;")) << div;
    EXPECT_NE(std::string::npos, div.find("Mild &lt;obstruction&gt;")) << div;
    EXPECT_NE(std::string::npos, div.find("FEV1 2.61 L")) << div;
    // Finding the escaped name is not enough, as a raw copy elsewhere in the narrative would still
    // be read as a tag.
    EXPECT_EQ(std::string::npos, div.find("<Li>")) << div;

    const Json amended = Find(bundle, FhirTestIdentifier(b));
    EXPECT_EQ("amended", amended["resource"]["status"]);
    // A conditional create would leave the stored report as it is when the identifier matches, so
    // an amendment needs a PUT that searches by identifier. The whole request is compared, so a
    // leftover ifNoneExist would fail here.
    EXPECT_EQ(Json::parse(R"({"method":"PUT","url":"DiagnosticReport?identifier=)" +
                          std::string(kFhirTestSystem) + "|" + FhirTestIdentifier(b) + R"("})"),
              amended["request"]);
    const Json value = Find(bundle, FhirTestIdentifier(b) + "/FEV1");
    EXPECT_EQ("amended", value["resource"]["status"]);
    EXPECT_EQ("PUT", value["request"]["method"]);
    // The status belongs to the case: amending one test leaves the values of the other final in
    // the same Bundle.
    EXPECT_EQ("final", Find(bundle, FhirTestIdentifier(a) + "/FEV1")["resource"]["status"]);

    // Without the options' hospital and instant, none of those fields.
    const Json plain = Find(Bundle({Case("2026-05-03 10:15", "SN1")}), "/FVC");
    const Json bare = Find(Bundle({Case("2026-05-03 10:15", "SN1")}),
                           FhirTestIdentifier(Case("2026-05-03 10:15", "SN1")))["resource"];
    EXPECT_FALSE(bare.contains("issued") || bare.contains("performer") ||
                 bare.contains("resultsInterpreter"));
    // A case whose status was never set is sent as a create.
    EXPECT_EQ("POST", plain["request"]["method"]);
}

// A set of a session: its reported values (derived from the tests they came from), its grades in
// the Belgian draft's codes, its phase in words on it and on every value of its tests.
TEST(FhirExport, ASetCarriesItsValuesGradesAndPhase) {
    FhirCase before = Case("2026-05-03 10:15", "SN1");
    // The file name is what ties a test to a set: the set lists names, and a case whose name is in
    // that list belongs to it.
    before.entry.fileName = "1.dt";
    FhirCase after = Case("2026-05-03 10:40", "SN1", 2.9);
    after.entry.fileName = "2.dt";
    after.phase = TestPhase::PostBronchodilator;
    FhirCase other = Case("2026-05-03 10:45", "SN1", 3.0);
    other.entry.fileName = "3.dt";
    other.phase = TestPhase::PostBronchodilator;
    FhirExportOptions options;
    // fev1From and fvcFrom are positions in fileNames, not in the cases. So 1 means "3.dt" with
    // its FEV1 of 3.0, and 0 means "2.dt" with the FVC of 4.35. The ratio is given as a fraction.
    options.sets = {FhirSet{.date = "2026-05-03",
                            .phase = TestPhase::PostBronchodilator,
                            .fileNames = {"2.dt", "3.dt"},
                            .fev1From = 1,
                            .fvcFrom = 0,
                            .reportedFev1 = 3.0,
                            .reportedFvc = 4.35,
                            .ratio = 3.0 / 4.35,
                            .fev1 = {SessionGrade::B, 2, 2},
                            .fvc = {SessionGrade::U, 0, 2},
                            .tests = 2}};
    const Json b = Json::parse(FhirBundleJson({"", 12, "Ann"}, {before, after, other}, options));
    // Sets are written after the entries of all the cases. A set goes out as a conditional update
    // even when none of its tests is amended.
    const Json& set = b["entry"].back();
    EXPECT_EQ("PUT", set["request"]["method"]);
    const Json& o = set["resource"];
    const std::string id = o["identifier"][0]["value"];
    EXPECT_TRUE(id.ends_with("/2026-05-03/post-bronchodilator")) << id;
    // The period runs from the first test of the set to the last. The baseline test at 10:15 is
    // not in the set and does not move the start.
    EXPECT_EQ(FhirDateTime("2026-05-03 10:40"), o["effectivePeriod"]["start"]);
    EXPECT_EQ(FhirDateTime("2026-05-03 10:45"), o["effectivePeriod"]["end"]);
    EXPECT_NE(std::string::npos,
              o["method"]["text"].get<std::string>().find("after bronchodilator"));
    // FEV1 from the second test, FVC from the first.
    EXPECT_EQ((Json::array(
                  {Json{{"reference", Find(b, FhirTestIdentifier(other) + "/FEV1")["fullUrl"]}},
                   Json{{"reference", Find(b, FhirTestIdentifier(after) + "/FVC")["fullUrl"]}}})),
              o["derivedFrom"]);
    // The components are put in a map by LOINC or grade code, or by their text where there is no
    // coding, so the checks below do not depend on their order.
    std::map<std::string, Json> parts;
    for (const Json& c : o["component"])
        parts[c["code"].contains("coding") ? c["code"]["coding"][0]["code"].get<std::string>()
                                           : c["code"]["text"].get<std::string>()] = c;
    EXPECT_EQ(3.0, parts["20150-9"]["valueQuantity"]["value"]);
    EXPECT_EQ(4.35, parts["19870-5"]["valueQuantity"]["value"]);
    // The fraction 3.0 / 4.35 is written in percent, about 68.97.
    EXPECT_DOUBLE_EQ(3.0 / 4.35 * 100, parts["19926-5"]["valueQuantity"]["value"].get<double>());
    EXPECT_EQ(
        Json::parse(
            R"({"coding":[{"system":"http://hl7belgium.org/fhir/patient-monitoring/CodeSystem/spirometry-grade","code":"B"}],"text":"Grade B"})"),
        parts["fev1-grade"]["valueCodeableConcept"]);
    EXPECT_EQ("http://hl7belgium.org/fhir/patient-monitoring/CodeSystem/spirometry-component-codes",
              parts["fvc-grade"]["code"]["coding"][0]["system"]);
    EXPECT_EQ("U", parts["fvc-grade"]["valueCodeableConcept"]["coding"][0]["code"]);
    // A count of zero is a result and must be written as 0, not left out as a missing value.
    EXPECT_EQ(0, parts["acceptable FVC manoeuvres"]["valueInteger"]);
    EXPECT_EQ(2, parts["manoeuvres"]["valueInteger"]);

    // The values of each test say their phase; the reports of the set's tests list it.
    EXPECT_NE(std::string::npos,
              Find(b, FhirTestIdentifier(before) + "/FEV1")["resource"]["method"]["text"]
                  .get<std::string>()
                  .find("baseline"));
    // The phase is on every value of a test, so it is checked here on the PEF, which takes no part
    // in the set's own values.
    EXPECT_NE(std::string::npos,
              Find(b, FhirTestIdentifier(after) + "/PEF")["resource"]["method"]["text"]
                  .get<std::string>()
                  .find("after bronchodilator"));
    // A report lists a set by the fullUrl of its entry among its results, next to the values of
    // its own test.
    const auto lists = [&](const FhirCase& c) {
        const Json results = Find(b, FhirTestIdentifier(c))["resource"]["result"];
        return std::any_of(results.begin(), results.end(),
                           [&](const Json& r) { return r["reference"] == set["fullUrl"]; });
    };
    // The baseline test is in the same Bundle, but its file name is not in the set, so its report
    // must not refer to it.
    EXPECT_FALSE(lists(before));
    EXPECT_TRUE(lists(after));
    EXPECT_TRUE(lists(other));
}

// Written entry by entry, the Bundle is the same text as the tree made whole.
TEST(FhirExport, TheWrittenBundleEqualsTheTreeByteForByte) {
    // The cases below are chosen to be awkward to write: a large attachment, quotes and line
    // breaks, text outside ASCII, an amended report, bytes that are not text, and a missing
    // serial.
    FhirCase full = Case("2026-05-03 10:15", "SN1");
    // As base64 this makes 4000 characters without padding.
    full.pdf = std::vector<std::uint8_t>(3000, 0xA5);
    full.pdfTitle = "报告 — 王小明";
    full.physician = "Dr Wu";
    full.diagnosis = "line one\nline \"two\"";
    FhirCase amended = Case("2026-05-04 10:15", "SN2", 2.0);
    amended.status = FhirReportStatus::Amended;
    amended.physician = "Dr Wu";
    // These bytes are not valid UTF-8, and by default the JSON library throws when it writes such
    // a string. Both ways of making the Bundle have to deal with them, and in the same way.
    FhirCase oddSerial = Case("2026-05-05 10:15", "\xff\xfe");
    FhirCase noSerial = Case("2026-01-03 09:05", "");
    FhirExportOptions options;
    options.gli = true;
    options.hospital = "Hospital \"A\"";
    options.issued = "2026-06-01T08:00:00Z";
    full.entry.fileName = "1.dt";
    amended.entry.fileName = "2.dt";
    // The set stays the same for every list of cases tried below, so it is also written when one
    // or both of its tests are not in the Bundle.
    options.sets = {FhirSet{.date = "2026-05-03",
                            .fileNames = {"1.dt", "2.dt"},
                            .fev1From = 0,
                            .fvcFrom = 1,
                            .reportedFev1 = 2.61,
                            .reportedFvc = 4.35,
                            .ratio = 0.6,
                            .fev1 = {},
                            .fvc = {},
                            .tests = 2}};
    // No cases at all, one case, several different ones, and the same case twice, where anything
    // shared or repeated must come out alike in both texts.
    const std::vector<std::vector<FhirCase>> sets = {
        {}, {full}, {full, amended, oddSerial, noSerial}, {noSerial, noSerial}};
    // The first patient has no identifier system of its own. The second brings one with "?" and
    // "=" in it, which have a meaning in a URL.
    for (const FhirPatient& patient :
         {FhirPatient{"", 12, "王小明"}, FhirPatient{"https://h.example/ids?a=1", 3, "Ann"}}) {
        for (const auto& cases : sets) {
            // The writer needs all the headers before the first case is added: the patient is the
            // first entry, and the gender is given only if all the cases agree. The pointers lead
            // into cases, which must not change until the writer is done.
            std::vector<const CaseHeader*> headers;
            for (const FhirCase& c : cases)
                headers.push_back(&c.entry.header);
            std::string written;
            FhirBundleWriter writer(
                [&](std::string_view t) {
                    written.append(t);
                    return true;
                },
                patient, headers, options);
            // The cases are added in the same order as their headers were given.
            for (const FhirCase& c : cases)
                ASSERT_TRUE(writer.Add(c));
            // The text becomes a whole JSON document only with this call, which is why it is
            // parsed after it.
            ASSERT_TRUE(writer.Finish());
            EXPECT_EQ(FhirBundleJson(patient, cases, options), written) << cases.size();
            EXPECT_EQ(Json::parse(written)["entry"].size(), writer.entries());
        }
    }
    // A sink that refuses stops the writing.
    int calls = 0;
    // The sink takes the first piece and refuses the second. Once it has refused, it is not called
    // again: Add and Finish both return false and the count stays at 2.
    FhirBundleWriter refusing([&](std::string_view) { return ++calls < 2; }, {"", 1, "A"}, {},
                              options);
    EXPECT_FALSE(refusing.Add(full));
    EXPECT_FALSE(refusing.Finish());
    EXPECT_EQ(2, calls);
}

TEST(FhirExport, GenderOnlyWhenTheCasesAgreeAndNoValueThatIsNotThere) {
    FhirCase woman = Case("2026-05-03 10:15", "SN1");
    // In the header 0 stands for female and 1 for male; any other number, such as the 7 below,
    // gives no gender.
    woman.entry.header.sex = 0;
    FhirCase unknown = woman;
    unknown.entry.header.sex = 7;
    const auto gender = [](std::vector<FhirCase> cs) {
        // The patient is the first entry of the Bundle. The fallback "(none)" tells a missing
        // gender from one that is written wrongly.
        return Bundle(cs)["entry"][0]["resource"].value("gender", "(none)");
    };
    EXPECT_EQ("female", gender({woman, woman}));
    EXPECT_EQ("male", gender({Case("2026-05-03 10:15", "SN1")}));
    // One patient's cases that disagree leave the gender out, so neither the first nor the last
    // case decides it.
    EXPECT_EQ("(none)", gender({woman, Case("2026-05-03 10:16", "SN1")}));
    EXPECT_EQ("(none)", gender({unknown}));

    FhirCase gaps = Case("2026-05-03 10:15", "");
    // A weight of 0 means that none was entered, and a PEF that is not a number was not measured.
    // Seven measures, the height and the weight would make nine observations; without these two
    // there are seven.
    gaps.entry.header.weight = 0;
    gaps.entry.results.pef = std::nan("");
    const Json b = Bundle({gaps});
    std::size_t devices = 0, observations = 0;
    for (const Json& e : b["entry"]) {
        const Json& r = e["resource"];
        devices += r["resourceType"] == "Device";
        observations += r["resourceType"] == "Observation";
        // With no serial there is no Device entry, so a device reference on any resource would
        // point at nothing.
        EXPECT_FALSE(r.contains("device"));
    }
    EXPECT_EQ(0u, devices);
    EXPECT_EQ(7u, observations); // the six values there are and the height
}

TEST(FhirExport, DateTimesCarryTheZonesOffsetOfThatDay) {
    // Berlin appears in summer and winter because the offset must be that of the test's day, not
    // of today: +02:00 in May and +01:00 in January. St. John's covers a negative offset with a
    // half hour, and UTC is written as +00:00, not as "Z".
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"Europe/Berlin", "2026-05-03 10:15", "2026-05-03T10:15:00+02:00"},
        {"Europe/Berlin", "2026-01-03 09:05", "2026-01-03T09:05:00+01:00"},
        {"America/St_Johns", "2026-01-03 23:59", "2026-01-03T23:59:00-03:30"},
        {"Asia/Shanghai", "2000-01-01 00:00", "2000-01-01T00:00:00+08:00"},
        {"UTC", "2026-05-03 10:15", "2026-05-03T10:15:00+00:00"},
    };
    for (const auto& [zone, text, expected] : cases) {
        // Changing TZ is not enough, as the C library reads it again when tzset is called. The
        // variable is held for one round of the loop, so the tzset after the loop runs when the
        // last one has been given up.
        ScopedEnv tz("TZ", zone);
        ::tzset();
        EXPECT_EQ(expected, FhirDateTime(text)) << zone;
    }
    ::tzset();
}

TEST(FhirResponse, AcceptsOnlyA200WithEveryEntryCreatedOrFound) {
    const std::string created = R"({"response":{"status":"201 Created","location":"Patient/1"}})";
    const std::string found = R"({"response":{"status":"200 OK","location":"Patient/1"}})";
    // The entries are passed as text already joined by commas, so a broken or missing entry can be
    // put in as easily as a good one.
    const auto bundle = [](const std::string& entries) {
        return R"({"resourceType":"Bundle","type":"transaction-response","entry":[)" + entries +
               "]}";
    };
    // Each row holds a name, the HTTP status, the body, the number of entries sent and whether the
    // answer is accepted. HTTP 200 alone proves little: an entry may have failed, one may be
    // missing, or the body may be something else. The row with "2010" requires the whole status
    // code to be compared, not its first three digits.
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
        // There must be something to show the user for every answer, accepted or not, even when
        // the body is not JSON.
        EXPECT_FALSE(a.lines.empty()) << name;
    }
    const FhirServerAnswer ok = JudgeFhirAnswer(200, bundle(created + "," + found), 2);
    // An entry answered with 201 was new. One answered with 200 was already on the server, which
    // is what a re-send of the same report gives.
    EXPECT_EQ(1u, ok.created);
    EXPECT_EQ(1u, ok.existing);
    EXPECT_EQ((std::vector<std::string>{"201 Created Patient/1", "200 OK Patient/1"}), ok.lines);
    const FhirServerAnswer rejected = JudgeFhirAnswer(
        400, R"({"resourceType":"OperationOutcome","issue":[{"severity":"error","code":"invalid",
               "diagnostics":"Observation.code","expression":["Bundle.entry[4]"]}]})",
        1);
    // The HTTP status comes first, then a line for the issue: its severity and code, the
    // diagnostics, and in brackets the place in the Bundle it refers to.
    EXPECT_EQ((std::vector<std::string>{"the server answered HTTP 400",
                                        "error invalid: Observation.code [Bundle.entry[4]]"}),
              rejected.lines);
}
