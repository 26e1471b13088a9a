// Sends a FHIR transaction Bundle to a server: one POST to its base URL over Qt Network. HTTPS
// with the system's certificate checks, or plain HTTP to a loopback address only (a test server
// or a local proxy); no redirect is followed, so the token never goes anywhere else. The bearer
// token comes from the environment variable KX30_FHIR_TOKEN alone. Needs a QCoreApplication;
// waits for the answer in a local event loop.
//
// The server is outside our control, so its answer is bounded: the whole exchange (sending the
// Bundle and reading the answer) has one deadline that no byte restarts, the answer is read to
// FhirAnswerLimit and no further, an answer shorter than its Content-Length or ended by a network
// error is no answer, and the result says how much of the Bundle left.
#pragma once

#include "export/FhirResponse.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

class QIODevice;

inline constexpr const char* kFhirTokenVariable = "KX30_FHIR_TOKEN";
inline constexpr std::chrono::milliseconds kFhirPostTimeout{30000};
// A transaction-response entry is a status, a location, an etag, a time and at most a short
// OperationOutcome, well under 1 KiB: 16 MiB holds 1,000 of them many times over.
inline constexpr std::size_t kFhirAnswerBytes = std::size_t{16} << 20;

// The most of an answer that is read: 16 MiB, or twice the Bundle sent when that is more (a server
// asked for no representation may still echo every resource it stored).
std::size_t FhirAnswerLimit(std::size_t bundleBytes);

// Why a base URL is refused before anything is sent; nullopt when it may be used.
std::optional<std::string> FhirServerUrlProblem(const std::string& baseUrl);

// How much of the Bundle reached the network before the exchange ended.
enum class FhirBundleSent {
    No,     // nothing: the URL was refused, no connection, the TLS handshake failed
    InPart, // the connection broke or the deadline passed while it was being sent
    Whole,  // every byte was sent: the server may have stored it even without a usable answer
};

struct FhirPostResult {
    FhirBundleSent bundle = FhirBundleSent::No;
    bool answered = false; // a whole answer came in time and within the limit; `answer` judges it
    std::string error;     // why there is no usable answer, when not answered
    FhirServerAnswer answer;
};

// "3 s", "2.5 s": a duration as a person reads it.
std::string SecondsText(std::chrono::milliseconds duration);

// `entries` is the number of entries of the Bundle, which the answer must match.
FhirPostResult PostFhirBundle(const std::string& baseUrl, const std::string& bundleJson,
                              std::size_t entries,
                              std::chrono::milliseconds timeout = kFhirPostTimeout);
// The same with the Bundle read from `bundle` (open for reading, at its start, of known size: a
// file), so that a large Bundle need not be in memory.
FhirPostResult PostFhirBundle(const std::string& baseUrl, QIODevice& bundle, std::size_t entries,
                              std::chrono::milliseconds timeout = kFhirPostTimeout);
