/*
 * Sends HL7 messages over one TCP connection, each framed as MLLP: a start block byte, the
 * message, an end block byte and a carriage return. ParseHl7Server turns text into host, port and
 * TLS choice; SendHl7Messages connects, then writes a message and waits for its acknowledgement
 * before the next one goes out. The first failure ends the run, with result.accepted counting
 * those acknowledged before it. One deadline covers the connection and the whole list, so a long
 * list needs a longer timeout.
 */
#include "export/Hl7Send.h"

#include "export/Hl7Message.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <charconv>

namespace {

constexpr char kStartBlock = '\x0B';
constexpr char kEndBlock = '\x1C';
constexpr char kCarriageReturn = '\r';
// An acknowledgement is a few short segments; a listener that sends more is not answering.
constexpr qsizetype kAckMaxBytes = 64 * 1024;

bool IsLoopback(const std::string& host) {
    if (QString::fromStdString(host).compare("localhost", Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(QString::fromStdString(host));
    return !address.isNull() && address.isLoopback();
}

// MSH-10 of one of our messages.
std::string ControlId(const std::string& message) {
    // Stops at the ninth bar: MSH-1 is the first bar itself, so MSH-10 follows the ninth. Fewer
    // bars give an empty ID.
    std::size_t at = 0;
    for (int field = 0; field < 9 && at != std::string::npos; ++field)
        at = message.find('|', at + 1);
    if (at == std::string::npos)
        return {};
    const std::size_t end = message.find('|', at + 1);
    return message.substr(at + 1, end - at - 1);
}

// Cuts to tenths rather than rounding: 1500 ms gives "1.5 s", 2000 ms "2 s" and 1290 ms "1.2 s".
std::string Seconds(std::chrono::milliseconds t) {
    const long long ms = t.count();
    return std::to_string(ms / 1000) + (ms % 1000 ? "." + std::to_string(ms % 1000 / 100) : "") +
           " s";
}

std::optional<std::string> LoadTls(QSslSocket& socket, const Hl7TlsFiles& files) {
    // The changes are made on a copy that reaches the socket in the last step, so a failure on the
    // way leaves the socket's configuration as it was.
    QSslConfiguration config = socket.sslConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!files.caFile.empty()) {
        const QList<QSslCertificate> cas =
            QSslCertificate::fromPath(QString::fromStdString(files.caFile), QSsl::Pem);
        if (cas.isEmpty())
            return "HL7CAFILE " + files.caFile + ": no certificate could be read";
        // Replaces the list the socket would otherwise use, so with HL7CAFILE set the server's
        // certificate must chain to one in that file.
        config.setCaCertificates(cas);
    }
    if (!files.certFile.empty() || !files.keyFile.empty()) {
        if (files.certFile.empty() || files.keyFile.empty())
            return "HL7CERTFILE and HL7KEYFILE go together";
        const QList<QSslCertificate> certs =
            QSslCertificate::fromPath(QString::fromStdString(files.certFile), QSsl::Pem);
        if (certs.isEmpty())
            return "HL7CERTFILE " + files.certFile + ": no certificate could be read";
        QFile keyFile(QString::fromStdString(files.keyFile));
        if (!keyFile.open(QIODevice::ReadOnly))
            return "HL7KEYFILE " + files.keyFile + ": cannot be read";
        const QByteArray pem = keyFile.read(1024 * 1024);
        QSslKey key;
        // QSslKey must be told the algorithm, so they are tried in turn until one yields a key.
        for (QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa})
            if (key = QSslKey(pem, algorithm); !key.isNull())
                break;
        if (key.isNull())
            return "HL7KEYFILE " + files.keyFile + ": no private key could be read";
        // The first certificate in the file is the one presented, so the one that belongs to the
        // key must stand first.
        config.setLocalCertificate(certs.front());
        config.setPrivateKey(key);
    }
    socket.setSslConfiguration(config);
    return std::nullopt;
}

} // namespace

Hl7ServerParsed ParseHl7Server(const std::string& text) {
    std::string_view rest = text;
    Hl7Server s;
    if (rest.starts_with("tls://")) {
        s.tls = true;
        rest.remove_prefix(6);
    }
    std::size_t colon = std::string_view::npos;
    // In [::1]:2575 the closing bracket is at 4 and the port's colon at 5, giving host ::1. An
    // address with several colons and no brackets leaves the host empty and is refused below, as
    // its port could not be told apart.
    if (rest.starts_with('[')) {
        const std::size_t close = rest.find(']');
        if (close != std::string_view::npos && close + 1 < rest.size() && rest[close + 1] == ':') {
            s.host = std::string(rest.substr(1, close - 1));
            colon = close + 1;
        }
    } else if (rest.find(':') == rest.rfind(':')) {
        colon = rest.find(':');
        if (colon != std::string_view::npos)
            s.host = std::string(rest.substr(0, colon));
    }
    const std::string_view port =
        colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    unsigned value = 0;
    const auto r = std::from_chars(port.data(), port.data() + port.size(), value);
    // r.ptr must reach the end, or "2575x" would pass as 2575. Numbers over 65535 are refused
    // before the cast, which would wrap 65537 to 1.
    if (s.host.empty() || port.empty() || r.ec != std::errc() ||
        r.ptr != port.data() + port.size() || value < 1 || value > 65535)
        return {std::nullopt, "'" + text + "' is not HOST:PORT (or tls://HOST:PORT)"};
    s.port = static_cast<std::uint16_t>(value);
    // Patient data leave the machine over TLS only.
    if (!IsLoopback(s.host))
        s.tls = true;
    return {s, {}};
}

Hl7SendResult SendHl7Messages(const Hl7Server& server, const std::vector<std::string>& messages,
                              const Hl7TlsFiles& tls, std::chrono::milliseconds timeout) {
    Hl7SendResult result;
    const QDeadlineTimer deadline(timeout.count(), Qt::PreciseTimer);
    const std::string late = "no answer within " + Seconds(timeout);
    // Worked out again here, because an Hl7Server need not come from ParseHl7Server: a remote host
    // gets TLS even when its tls is false.
    const bool tlsNeeded = server.tls || !IsLoopback(server.host);
    QSslSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy);
    const QString host = QString::fromStdString(server.host);
    if (tlsNeeded) {
        if (const std::optional<std::string> problem = LoadTls(socket, tls)) {
            result.error = *problem;
            return result;
        }
        socket.connectToHostEncrypted(host, server.port);
        if (!socket.waitForEncrypted(static_cast<int>(deadline.remainingTime()))) {
            result.error = deadline.hasExpired() ? late
                                                 : "no TLS connection to " + server.host + ": " +
                                                       socket.errorString().toStdString();
            return result;
        }
    } else {
        // "localhost" is taken as the loopback address itself, never as what a resolver says.
        const QHostAddress address(host);
        // Only the name localhost can leave address null here, since other names took the TLS
        // branch.
        socket.connectToHost(address.isNull() ? QHostAddress(QHostAddress::LocalHost) : address,
                             server.port);
        if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
            result.error = deadline.hasExpired() ? late
                                                 : "no connection to " + server.host + ": " +
                                                       socket.errorString().toStdString();
            return result;
        }
    }

    for (const std::string& message : messages) {
        QByteArray frame;
        frame.append(kStartBlock).append(message.data(), static_cast<qsizetype>(message.size()));
        frame.append(kEndBlock).append(kCarriageReturn);
        socket.write(frame);
        // write() queues the bytes, so the frame is pushed out in full before an answer is
        // awaited.
        while (socket.bytesToWrite() > 0)
            if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) {
                result.error = deadline.hasExpired() ? late : socket.errorString().toStdString();
                return result;
            }
        QByteArray answer;
        qsizetype end = -1;
        // An acknowledgement can arrive in pieces, so the buffer is searched again after each
        // read. The size is checked before the next read, so the limit can be passed by one read's
        // worth.
        while ((end = answer.indexOf(QByteArray("\x1C\r", 2))) < 0) {
            if (answer.size() > kAckMaxBytes) {
                result.error = "the answer is not an acknowledgement";
                return result;
            }
            // A failed wait on a socket that is still connected counts as running out of time;
            // otherwise the other side has closed.
            if (deadline.hasExpired() ||
                !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
                result.error =
                    deadline.hasExpired() || socket.state() == QAbstractSocket::ConnectedState
                        ? late
                        : "the connection closed without an acknowledgement";
                return result;
            }
            answer += socket.readAll();
        }
        // With the start block at 0 and the end block at 51, the text is the 50 bytes between. A
        // start block that is missing or comes after the end passes empty text, which ParseHl7Ack
        // leaves not valid.
        const qsizetype start = answer.indexOf(kStartBlock);
        const Hl7Ack ack = ParseHl7Ack(
            start < 0 || start > end ? std::string_view()
                                     : std::string_view(answer.constData() + start + 1,
                                                        static_cast<std::size_t>(end - start - 1)));
        if (!ack.valid) {
            result.error = "the answer is not an acknowledgement";
            return result;
        }
        // Without this check an acknowledgement of another message would count this one as
        // accepted, though the receiver had not confirmed it.
        if (ack.controlId != ControlId(message)) {
            result.error = "the acknowledgement is for another message (" + ack.controlId + ")";
            return result;
        }
        // ackCode is filled only here, which tells a refusal by the receiver from failures that
        // carry just an error text.
        if (!ack.accepted()) {
            result.ackCode = ack.code;
            result.error = ack.code + (ack.text.empty() ? "" : ": " + ack.text);
            return result;
        }
        ++result.accepted;
    }
    socket.disconnectFromHost();
    // An empty list gets here too, so ok then means only that the connection was made.
    result.ok = true;
    return result;
}
