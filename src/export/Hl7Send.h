// Sends HL7 v2 messages to a hospital's MLLP listener over Qt Network and reads each
// acknowledgement. Plain MLLP goes only to a loopback address (a test listener or a local
// interface engine); any other address is spoken to over TLS alone, with the server's certificate
// checked against the system's authorities or HL7CAFILE (and a client certificate from HL7CERTFILE
// and HL7KEYFILE when both are set), so that no patient data leave the machine in clear. The time
// given is a deadline for the whole exchange, connection and TLS included, so that a listener
// that drips its answer cannot hold the program longer. Blocks; needs a QCoreApplication.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr std::chrono::milliseconds kHl7SendTimeout{30000};

struct Hl7Server {
    std::string host; // a name, an IPv4 address or an IPv6 address (without brackets)
    std::uint16_t port = 0;
    bool tls = false; // TLS: asked for with tls://, or because the host is not a loopback one
};

// "HOST:PORT", "[IPV6]:PORT" or either after "tls://"; the problem when the text is none.
struct Hl7ServerParsed {
    std::optional<Hl7Server> server;
    std::string problem;
};
Hl7ServerParsed ParseHl7Server(const std::string& text);

struct Hl7TlsFiles {
    std::string caFile;   // empty: the system's authorities
    std::string certFile; // with keyFile: the client's certificate
    std::string keyFile;
};

struct Hl7SendResult {
    std::size_t accepted = 0; // messages acknowledged with AA (or CA), in order
    bool ok = false;          // every message was accepted
    std::string error;        // why not: no connection, TLS, time-out, or the receiver's answer
    std::string ackCode;      // the failing acknowledgement's code (AE, AR, ...); empty: none
};

// Sends `messages` one after the other on one connection, each framed as MLLP (VT, message, FS,
// CR), and waits for its acknowledgement before the next; stops at the first one not accepted.
Hl7SendResult SendHl7Messages(const Hl7Server& server, const std::vector<std::string>& messages,
                              const Hl7TlsFiles& tls,
                              std::chrono::milliseconds timeout = kHl7SendTimeout);
