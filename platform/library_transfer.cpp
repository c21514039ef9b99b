#include "library_transfer.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace quillo::platform {

namespace {

// What the network layer holds of a transfer before it is read here.
constexpr qint64 kReadBuffer = 256 * 1024;
// How many redirects in a row are followed.
constexpr int kMostRedirects = 5;

int portOf(const QUrl& url) {
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}

}  // namespace

LibraryError libraryError(LibraryError::Kind kind, const QString& message, const QString& fault) {
    LibraryError e;
    e.kind = kind;
    e.message = message;
    e.fault = fault;
    return e;
}

QString hostOf(const QUrl& url) {
    return url.port() > 0 ? QStringLiteral("%1:%2").arg(url.host()).arg(url.port()) : url.host();
}

void followRedirects(QNetworkReply* reply, const QUrl& origin,
                     std::function<void(const QUrl&)> refused) {
    auto count = std::make_shared<int>(0);
    QObject::connect(reply, &QNetworkReply::redirected, reply,
                     [reply, origin, refused, count](const QUrl& to) {
                         const QUrl target = origin.resolved(to);
                         if (++*count <= kMostRedirects && target.scheme() == origin.scheme() &&
                             target.host() == origin.host() && portOf(target) == portOf(origin)) {
                             emit reply->redirectAllowed();
                             return;
                         }
                         refused(target);
                         reply->abort();
                     });
}

void boundReadBuffer(QNetworkReply* reply) {
    reply->setReadBufferSize(kReadBuffer);
}

void boundReadBufferOnceSent(QNetworkReply* reply) {
    boundReadBuffer(reply);
    QObject::connect(reply, &QNetworkReply::requestSent, reply,
                     [reply] { boundReadBuffer(reply); });
}

QString statusInWords(const QNetworkReply* reply) {
    QString reason =
        reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().left(80);
    for (QChar& c : reason)
        if (!c.isPrint()) c = u' ';
    return QStringLiteral("%1 %2")
        .arg(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt())
        .arg(reason.simplified())
        .trimmed();
}

QString megabytes(qint64 bytes) {
    return QString::number(static_cast<double>(bytes) / 1e6, 'f', 1);
}

}  // namespace quillo::platform
