/*
 * Reads the JSON text a FHIR server returns and turns it into counts, a verdict and readable
 * lines. JudgeFhirAnswer rules out a wrong HTTP status, then a wrong resource, then a wrong entry
 * count, and looks at the entries one by one last. AddIssues makes the issue lines, there and for
 * OperationOutcomeIssues. Parsing runs without exceptions: malformed text yields a discarded value
 * that is not an object, so it ends as zero entries, no issues or a refused answer.
 */
#include "export/FhirResponse.h"

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

// A missing key, a value of another type and a j that is not an object give an empty string, so
// callers need not tell these apart.
std::string Text(const Json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void AddIssues(const Json& outcome, std::vector<std::string>& lines) {
    if (!outcome.is_object() || Text(outcome, "resourceType") != "OperationOutcome")
        return;
    const auto issues = outcome.find("issue");
    if (issues == outcome.end() || !issues->is_array())
        return;
    for (const Json& issue : *issues) {
        if (!issue.is_object())
            continue;
        // diagnostics wins over details.text, and the expressions follow in brackets: "error",
        // "invalid", "Bad date" and Patient.birthDate give "error invalid: Bad date
        // [Patient.birthDate]".
        std::string text = Text(issue, "diagnostics");
        if (const auto details = issue.find("details");
            text.empty() && details != issue.end() && details->is_object())
            text = Text(*details, "text");
        if (const auto where = issue.find("expression"); where != issue.end() && where->is_array())
            for (const Json& e : *where)
                if (e.is_string())
                    text += " [" + e.get<std::string>() + "]";
        lines.push_back(Text(issue, "severity") + " " + Text(issue, "code") + ": " + text);
    }
}

} // namespace

std::size_t FhirBundleEntryCount(std::string_view json) {
    const Json j = Json::parse(json, nullptr, false);
    if (!j.is_object())
        return 0;
    const auto entries = j.find("entry");
    return entries != j.end() && entries->is_array() ? entries->size() : 0;
}

std::vector<std::string> OperationOutcomeIssues(std::string_view json) {
    std::vector<std::string> lines;
    AddIssues(Json::parse(json, nullptr, false), lines);
    return lines;
}

FhirServerAnswer JudgeFhirAnswer(int httpStatus, std::string_view body, std::size_t sentEntries) {
    FhirServerAnswer answer;
    const Json j = Json::parse(body, nullptr, false);
    if (httpStatus != 200) {
        answer.lines.push_back("the server answered HTTP " + std::to_string(httpStatus));
        AddIssues(j, answer.lines);
        return answer;
    }
    if (!j.is_object() || Text(j, "resourceType") != "Bundle" ||
        Text(j, "type") != "transaction-response") {
        answer.lines.push_back("the server's answer is not a transaction-response Bundle");
        AddIssues(j, answer.lines);
        return answer;
    }
    const auto entries = j.find("entry");
    const std::size_t count = entries != j.end() && entries->is_array() ? entries->size() : 0;
    if (count != sentEntries) {
        answer.lines.push_back("the server answered " + std::to_string(count) + " of " +
                               std::to_string(sentEntries) + " entries");
        return answer;
    }
    bool allDone = true;
    for (std::size_t i = 0; i < count; ++i) {
        const Json& e = (*entries)[i];
        // value() throws on anything but an object, hence the check on e first. An entry without a
        // response gets an empty object and so has no status.
        const Json response = e.is_object() ? e.value("response", Json::object()) : Json();
        const std::string status = response.is_object() ? Text(response, "status") : "";
        const std::string code = status.substr(0, 3);
        // The code must stand alone or be followed by a space: "201" and "201 Created" count,
        // "2010" does not.
        if (code == "201" && (status.size() == 3 || status[3] == ' '))
            ++answer.created;
        else if (code == "200" && (status.size() == 3 || status[3] == ' '))
            ++answer.existing;
        else
            allDone = false;
        answer.lines.push_back((status.empty() ? "(no status)" : status) + " " +
                               (response.is_object() ? Text(response, "location") : ""));
        if (response.is_object())
            AddIssues(response.value("outcome", Json()), answer.lines);
    }
    // One entry with another status refuses the whole answer, though created and existing keep
    // their counts. Nothing sent and nothing answered is accepted.
    answer.accepted = allDone;
    return answer;
}
