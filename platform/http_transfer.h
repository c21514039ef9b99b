// One HTTP exchange with a library, over libcurl on a thread of its own. The transfer itself
// holds what a hostile server could otherwise make grow: it reads only what it is given leave
// to read (the statuses named, up to the bytes allowed), follows redirects only to where the
// request went, and ends one that makes no progress. The body is handed on as it arrives, in
// the pieces libcurl reads, so that nothing but the caller's own buffer holds it.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <cstddef>
#include <memory>

namespace quillo::platform {

// The cookies one library's transfers share (its session's), and no one else's.
class HttpCookies;
std::shared_ptr<HttpCookies> newHttpCookies();

struct HttpRequest {
    QUrl url;
    bool post = false;
    QByteArray body;            // sent with a POST
    QList<QByteArray> headers;  // "Name: value"
    qint64 rangeFrom = 0;       // when > 0: only the bytes from here on are asked for
};

struct HttpLimits {
    QList<int> statuses;  // the answers whose body is read; any other ends the transfer unread
    qint64 maxBytes = 0;  // a body larger ends the transfer (announced, or as it comes)
    int stallMs = 30000;  // the time a transfer is given to start and to bring kProgressBytes more
};

// A transfer is going on while it brings this much more within the time it is given; a server
// that sends a byte now and then to keep it open has stopped, as one that sends nothing has.
constexpr qint64 kProgressBytes = 16 * 1024;
// How many redirects in a row are followed.
constexpr int kMostRedirects = 5;

// What a transfer's body goes to, called on the transfer's thread.
class HttpBody {
  public:
    virtual ~HttpBody() = default;
    // The answer's status, once its headers are in and it is one of those read.
    virtual void begin(int status) { (void)status; }
    // The next piece of the body; false ends the transfer (End::Body).
    virtual bool take(const char* data, std::size_t size) = 0;
};

// A body kept whole in memory, for answers (the limits bound it).
class HttpBuffer : public HttpBody {
  public:
    bool take(const char* data, std::size_t size) override {
        bytes.append(data, static_cast<qsizetype>(size));
        return true;
    }
    QByteArray bytes;
};

struct HttpOutcome {
    enum class End {
        Done,       // the whole answer, with a status of those read
        Status,     // another status: nothing of its body read
        TooLarge,   // the body was larger than allowed
        Stalled,    // less than kProgressBytes in the time given
        Elsewhere,  // a redirect to another scheme, host or port, or one too many
        Body,       // the body's taker ended it
        Network,    // the connection failed or was cut
        Cancelled,
    };
    End end = End::Network;
    int status = 0;
    QString reason;         // the server's words for the status: cleaned, 80 characters at most
    QUrl elsewhere;         // where a redirect not followed led
    QString error;          // the transport's words, for End::Network
    qint64 announced = -1;  // the body's length the server announced, or -1
    qint64 received = 0;    // bytes of the body taken

    // "404 Not Found".
    QString statusInWords() const;
};

// Starts at once; `finished` comes once, on the thread that made it, unless it is cancelled or
// goes first.
class HttpTransfer : public QObject {
    Q_OBJECT
  public:
    HttpTransfer(std::shared_ptr<HttpCookies> cookies, HttpRequest request, HttpLimits limits,
                 std::shared_ptr<HttpBody> body, QObject* parent = nullptr);
    ~HttpTransfer() override;

    // Ends the transfer without `finished`, and waits for its thread (milliseconds): once it is
    // back, the body is no longer touched. Going does the same.
    void cancel();

  signals:
    // Bytes of the body taken so far (not every piece is told).
    void progress(qint64 received);
    void finished(const quillo::platform::HttpOutcome& outcome);

  private:
    struct Work;
    std::shared_ptr<Work> work_;
};

}  // namespace quillo::platform
