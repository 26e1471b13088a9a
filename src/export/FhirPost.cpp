/*
 * Sends a FHIR Bundle to a server and waits for the answer, so the caller gets one result that
 * tells how much left and what came back. The URL is checked first, and nothing touches the
 * network when that fails. Then one POST runs in a local event loop, where handlers for upload
 * progress, headers, incoming bytes and the deadline share a few local variables. Whichever
 * handler ends the exchange early records the reason. After the loop, the reasons for having no
 * usable answer are tested in a fixed order, and only an answer that passes them is judged by its
 * status and body.
 */
#include "export/FhirPost.h"

#include <QBuffer>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdlib>

namespace {

// What Qt reads ahead of us; the answer is moved out as it comes, so memory stays at the limit.
constexpr qint64 kReadAhead = 64 * 1024;

// Whole multiples of 2^20 read as MiB (16777216 gives "16 MiB"); other sizes stay in bytes, so the
// stated limit is never rounded.
std::string MiB(std::size_t bytes) {
    return bytes % (std::size_t{1} << 20) == 0 ? std::to_string(bytes >> 20) + " MiB"
                                               : std::to_string(bytes) + " bytes";
}

// Qt turns an HTTP error status into an error of its own; those are the server's answer, judged
// with its body. Anything else, with or without a status, broke the exchange.
bool IsStatusError(QNetworkReply::NetworkError e, int status) {
    // A missing status arrives as 0 and stops here, so a network error without a status counts as
    // a broken exchange.
    if (status < 400)
        return false;
    const int code = static_cast<int>(e);
    // Qt numbers its content errors from 201 and its server errors from 401. Status 407 needs its
    // own test, because Qt files that error among the proxy errors, outside both ranges.
    return (code >= 201 && code <= 299) || code == QNetworkReply::ProtocolInvalidOperationError ||
           (code >= 401 && code <= 499) ||
           (status == 407 && e == QNetworkReply::ProxyAuthenticationRequiredError);
}

} // namespace

std::size_t FhirAnswerLimit(std::size_t bundleBytes) {
    // The two bounds meet at a Bundle of 8 MiB; one of 10 MiB allows an answer of 20 MiB.
    return std::max(kFhirAnswerBytes, 2 * bundleBytes);
}

std::string SecondsText(std::chrono::milliseconds duration) {
    const long long ms = duration.count();
    std::string text = std::to_string(ms / 1000);
    if (const long long rest = ms % 1000; rest != 0) {
        // Adding 1000 keeps the leading zeros: 1005 ms has a rest of 5, which becomes "1005", then
        // "005", and gives "1.005 s". The rest is not 0, so the loop below stops at a digit.
        std::string fraction = std::to_string(1000 + rest).substr(1);
        while (fraction.back() == '0')
            fraction.pop_back();
        text += "." + fraction;
    }
    return text + " s";
}

std::optional<std::string> FhirServerUrlProblem(const std::string& baseUrl) {
    const QUrl url(QString::fromStdString(baseUrl), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return "'" + baseUrl + "' is not a URL";
    if (!url.userInfo().isEmpty())
        return "the URL must not hold a user name or password";
    const QString scheme = url.scheme().toLower();
    if (scheme == "https")
        return std::nullopt;
    if (scheme == "http") {
        const QHostAddress address(url.host());
        if (url.host().compare("localhost", Qt::CaseInsensitive) == 0 ||
            (!address.isNull() && address.isLoopback()))
            return std::nullopt;
        return "plain http is refused for " + url.host().toStdString() +
               ": use https (http only to a loopback address)";
    }
    return "the URL must start with https://";
}

FhirPostResult PostFhirBundle(const std::string& baseUrl, const std::string& bundleJson,
                              std::size_t entries, std::chrono::milliseconds timeout) {
    // The buffer reads from these bytes without copying them; both outlive the upload because the
    // call below blocks until the exchange has ended.
    QByteArray bytes = QByteArray::fromStdString(bundleJson);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return PostFhirBundle(baseUrl, buffer, entries, timeout);
}

FhirPostResult PostFhirBundle(const std::string& baseUrl, QIODevice& bundle, std::size_t entries,
                              std::chrono::milliseconds timeout) {
    FhirPostResult result;
    if (const std::optional<std::string> problem = FhirServerUrlProblem(baseUrl)) {
        result.error = *problem;
        return result;
    }
    const qint64 total = bundle.size();
    const std::size_t limit = FhirAnswerLimit(static_cast<std::size_t>(total));
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(QString::fromStdString(baseUrl)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/fhir+json");
    request.setRawHeader("Accept", "application/fhir+json");
    // Unpacked by Qt, a small compressed answer could grow past any bound before it is counted,
    // and its Content-Length would not be the length read.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    if (const char* token = std::getenv(kFhirTokenVariable); token && *token)
        request.setRawHeader("Authorization", QByteArray("Bearer ") + token);

    request.setHeader(QNetworkRequest::ContentLengthHeader, total);
    // The manager owns the reply and deletes it on return. The Bundle's device is read while the
    // loop runs, so it must stay open until then.
    QNetworkReply* reply = manager.post(request, &bundle);
    reply->setReadBufferSize(kReadAhead);
    QByteArray body;
    qint64 uploaded = 0;
    std::optional<std::string> stopped; // why the exchange was ended here
    // The first reason wins. It is set before abort(), which emits finished and so ends the loop,
    // and handlers that run during the abort already see the exchange as stopped.
    const auto stop = [&](std::string why) {
        if (!stopped) {
            stopped = std::move(why);
            reply->abort();
        }
    };
    const auto tooLarge = [&] {
        stop("the server's answer is larger than the " + MiB(limit) + " that are read");
    };
    QObject::connect(reply, &QNetworkReply::uploadProgress,
                     [&](qint64 sent, qint64) { uploaded = std::max(uploaded, sent); });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, [&] {
        // An announced length over the limit ends the exchange before the body is read; without
        // one, the count in `take` enforces the limit.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toULongLong() > limit)
            tooLarge();
    });
    const auto take = [&] {
        while (!stopped && reply->bytesAvailable() > 0) {
            // Counted before the bytes are appended, so the body never exceeds the limit; an
            // answer of exactly the limit passes.
            if (static_cast<std::size_t>(body.size() + reply->bytesAvailable()) > limit)
                return tooLarge();
            body += reply->read(reply->bytesAvailable());
        }
    };
    QObject::connect(reply, &QIODevice::readyRead, take);
    // One deadline for the whole exchange: a server that drips its answer does not renew it.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, [&] {
        const bool statusCame =
            reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        stop(statusCame ? "the answer did not end within " + SecondsText(timeout)
                        : "no answer within " + SecondsText(timeout));
    });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    deadline.start(timeout);
    // A quit() before exec() has no effect, so a reply that has already finished must not enter
    // the loop.
    if (!reply->isFinished())
        loop.exec();
    deadline.stop();
    // Fetches what is still buffered once the reply has finished. This can still exceed the limit
    // and set `stopped`, so it must come before the checks below.
    take();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A status means the server had the request; it answers once the body is in, or refused it.
    result.bundle = uploaded >= total || (status.isValid() && uploaded == 0) ? FhirBundleSent::Whole
                    : uploaded > 0 ? FhirBundleSent::InPart
                                   : FhirBundleSent::No;
    if (stopped) {
        result.error = *stopped;
        return result;
    }
    // Said first, as it names what is missing; Qt may or may not see a network error in it.
    if (const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        status.isValid() && length.isValid() &&
        length.toULongLong() != static_cast<qulonglong>(body.size())) {
        result.error = "the answer was cut short: " + std::to_string(body.size()) + " of the " +
                       std::to_string(length.toULongLong()) + " bytes it announced came";
        return result;
    }
    const QNetworkReply::NetworkError error = reply->error();
    if (error != QNetworkReply::NoError && !IsStatusError(error, status.toInt())) {
        result.error = reply->errorString().toStdString();
        return result;
    }
    if (!status.isValid()) {
        result.error = "the server gave no HTTP status";
        return result;
    }
    // Set for error statuses and redirects too: it says that an answer came whole, and whether the
    // server accepted the Bundle is left to the judgement of the answer.
    result.answered = true;
    result.answer =
        JudgeFhirAnswer(status.toInt(), std::string_view(body.constData(), body.size()), entries);
    if (const int code = status.toInt(); code >= 300 && code < 400)
        result.answer.lines.push_back(
            "redirected to " +
            reply->header(QNetworkRequest::LocationHeader).toUrl().toString().toStdString() +
            "; nothing is sent there");
    return result;
}
