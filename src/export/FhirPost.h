// Sends a FHIR transaction Bundle to a server: one POST to its base URL over Qt Network. HTTPS
// with the system's certificate checks, or plain HTTP to a loopback address only (a test server
// or a local proxy); no redirect is followed, so the token never goes anywhere else. The bearer
// token comes from the environment variable KX30_FHIR_TOKEN alone. Needs a QCoreApplication;
// waits for the answer in a local event loop.
#pragma once

#include "export/FhirResponse.h"

#include <chrono>
#include <optional>
#include <string>

inline constexpr const char* kFhirTokenVariable = "KX30_FHIR_TOKEN";
inline constexpr std::chrono::milliseconds kFhirPostTimeout{30000};

// Why a base URL is refused before anything is sent; nullopt when it may be used.
std::optional<std::string> FhirServerUrlProblem(const std::string& baseUrl);

struct FhirPostResult {
    bool sent = false; // false: no answer (refused URL, no connection, time-out, TLS failure)
    std::string error; // why not, when not sent
    FhirServerAnswer answer;
};

// `entries` is the number of entries of the Bundle, which the answer must match.
FhirPostResult PostFhirBundle(const std::string& baseUrl, const std::string& bundleJson,
                              std::size_t entries,
                              std::chrono::milliseconds timeout = kFhirPostTimeout);
