// What every transfer with a library shares, answers and book files alike: its errors, the
// redirects it may follow, how much the network layer holds of it, and the progress it must
// make to go on.
#pragma once

#include "online_library.h"

#include <QFileDevice>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>

class QNetworkReply;

namespace quillo::platform {

LibraryError libraryError(LibraryError::Kind kind, const QString& message,
                          const QString& fault = {});

// "host" or "host:port", as the reader is told of an address.
QString hostOf(const QUrl& url);

// A folder of a borrowed book: the reader's alone (0700).
constexpr QFileDevice::Permissions kOwnerFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Follows the redirects of `reply` that stay at `origin`'s scheme, host and port, a few at
// most. Any other is refused: `refused` is told where it led, and the transfer is aborted, so
// that nothing sent with the request (a password, a session's cookie) reaches another host and
// no address the library could not be given directly is reached by a redirect.
void followRedirects(QNetworkReply* reply, const QUrl& origin,
                     std::function<void(const QUrl&)> refused);

// A transfer is going on while it brings this much more within the time it is given; a server
// that sends a byte now and then to keep it open has stopped, as one that sends nothing has.
constexpr qint64 kProgressBytes = 16 * 1024;

// Ends a transfer that makes no progress: `timer` runs for the transfer's time, and is started
// again only when kProgressBytes more have arrived since it last was.
class ProgressWatch {
  public:
    ProgressWatch(QTimer* timer, int milliseconds) : timer_(timer), milliseconds_(milliseconds) {
        timer_->setSingleShot(true);
        timer_->start(milliseconds_);
    }
    void arrived(qint64 bytes) {
        since_ += bytes;
        if (since_ < kProgressBytes) return;
        since_ = 0;
        timer_->start(milliseconds_);
    }

  private:
    QTimer* timer_;
    int milliseconds_;
    qint64 since_ = 0;
};

// The network layer is asked to hold little of an answer at a time. Asked when the request is
// made, for a request that starts at once (as every one here does), that wish reaches the layer
// before it has anything to apply it to, and a chunked answer then arrives as fast as the server
// sends it, all of it held: it is asked again once the request is sent (boundReadBufferOnceSent),
// and once the headers are in (boundReadBuffer).
void boundReadBuffer(QNetworkReply* reply);
void boundReadBufferOnceSent(QNetworkReply* reply);

// "404 Not Found": an answer's status and the server's words for it, kept short.
QString statusInWords(const QNetworkReply* reply);

// Bytes as megabytes with one decimal, for what the reader is told.
QString megabytes(qint64 bytes);

}  // namespace quillo::platform
