#include "export/FhirPost.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <cstdlib>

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
    FhirPostResult result;
    if (const std::optional<std::string> problem = FhirServerUrlProblem(baseUrl)) {
        result.error = *problem;
        return result;
    }
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(QString::fromStdString(baseUrl)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/fhir+json");
    request.setRawHeader("Accept", "application/fhir+json");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    if (const char* token = std::getenv(kFhirTokenVariable); token && *token)
        request.setRawHeader("Authorization", QByteArray("Bearer ") + token);

    QNetworkReply* reply = manager.post(request, QByteArray::fromStdString(bundleJson));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        result.error = reply->error() == QNetworkReply::OperationCanceledError ||
                               reply->error() == QNetworkReply::TimeoutError
                           ? "no answer within " + std::to_string(timeout.count() / 1000.0) + " s"
                           : reply->errorString().toStdString();
        return result;
    }
    const QByteArray body = reply->readAll();
    result.sent = true;
    result.answer =
        JudgeFhirAnswer(status.toInt(), std::string_view(body.constData(), body.size()), entries);
    if (const int code = status.toInt(); code >= 300 && code < 400)
        result.answer.lines.push_back(
            "redirected to " +
            reply->header(QNetworkRequest::LocationHeader).toUrl().toString().toStdString() +
            "; nothing is sent there");
    return result;
}
