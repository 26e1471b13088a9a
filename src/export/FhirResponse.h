// What a FHIR server's answer to a transaction Bundle says: accepted only when it is HTTP 200
// with a transaction-response Bundle that has an entry for every entry sent, each with the status
// 200 (it was there already) or 201 (created). Otherwise the lines say why, with the issues of
// every OperationOutcome the server sent.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct FhirServerAnswer {
    bool accepted = false;
    std::size_t created = 0;  // entries answered 201
    std::size_t existing = 0; // entries answered 200
    // Per entry "<status> <location>" when accepted; else the reasons and the issues, each
    // "<severity> <code>: <text>" (the texts as the server sent them, to be escaped for show).
    std::vector<std::string> lines;
};

FhirServerAnswer JudgeFhirAnswer(int httpStatus, std::string_view body, std::size_t sentEntries);

// The number of entries of a Bundle in JSON text (0 when it is not one).
std::size_t FhirBundleEntryCount(std::string_view json);

// The issues of an OperationOutcome resource in JSON text; none when it is not one.
std::vector<std::string> OperationOutcomeIssues(std::string_view json);
