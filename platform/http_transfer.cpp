/*
 * Runs one HTTP request on a worker thread through libcurl's multi interface and hands the result
 * back to the owner's thread. The constructor starts run(), which calls attempt() for the request
 * and again for each redirect it follows; attempt() drives libcurl, whose onHeader() and onBody()
 * callbacks judge the answer and end it early through stop(). While the thread runs, the owner's
 * side reaches it only through the atomics in Work and the multi handle's wakeup, and signals go
 * out through queued calls. The thread must be joined before the multi handle is freed, which the
 * destructor does by way of cancel().
 */
#include "http_transfer.h"

#include "loaded_library.h"

#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

namespace quillo::platform {

namespace {

// libcurl, loaded when a library is first asked something: a reader who never uses one never
// loads it, nor the TLS and protocol libraries it brings. Loaded once, for the process's life.
struct LibCurl {
    decltype(&::curl_global_init) globalInit = nullptr;
    decltype(&::curl_easy_init) easyInit = nullptr;
    decltype(&::curl_easy_setopt) easySetopt = nullptr;
    decltype(&::curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&::curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&::curl_easy_strerror) easyStrerror = nullptr;
    decltype(&::curl_multi_init) multiInit = nullptr;
    decltype(&::curl_multi_add_handle) multiAdd = nullptr;
    decltype(&::curl_multi_remove_handle) multiRemove = nullptr;
    decltype(&::curl_multi_perform) multiPerform = nullptr;
    decltype(&::curl_multi_poll) multiPoll = nullptr;
    decltype(&::curl_multi_wakeup) multiWakeup = nullptr;
    decltype(&::curl_multi_info_read) multiInfoRead = nullptr;
    decltype(&::curl_multi_cleanup) multiCleanup = nullptr;
    decltype(&::curl_slist_append) slistAppend = nullptr;
    decltype(&::curl_slist_free_all) slistFree = nullptr;
    decltype(&::curl_share_init) shareInit = nullptr;
    decltype(&::curl_share_setopt) shareSetopt = nullptr;
    decltype(&::curl_share_cleanup) shareCleanup = nullptr;
    // True only when every function above was found and the global initialisation succeeded. When
    // it is false some pointers may still be null, so it is checked before the first call through
    // them.
    bool loaded = false;
};

// The static local is initialised once even if several threads ask at the same moment. The &&
// chain below stops at the first function that is missing, and that leaves `loaded` false.
const LibCurl& libCurl() {
    static const LibCurl library = [] {
        LibCurl l;
        // The name every libcurl 7 and 8 has had.
        const LoadedLibrary so("libcurl.so.4");
        l.loaded = so.find(l.globalInit, "curl_global_init") &&
                   so.find(l.easyInit, "curl_easy_init") &&
                   so.find(l.easySetopt, "curl_easy_setopt") &&
                   so.find(l.easyGetinfo, "curl_easy_getinfo") &&
                   so.find(l.easyCleanup, "curl_easy_cleanup") &&
                   so.find(l.easyStrerror, "curl_easy_strerror") &&
                   so.find(l.multiInit, "curl_multi_init") &&
                   so.find(l.multiAdd, "curl_multi_add_handle") &&
                   so.find(l.multiRemove, "curl_multi_remove_handle") &&
                   so.find(l.multiPerform, "curl_multi_perform") &&
                   so.find(l.multiPoll, "curl_multi_poll") &&
                   so.find(l.multiWakeup, "curl_multi_wakeup") &&
                   so.find(l.multiInfoRead, "curl_multi_info_read") &&
                   so.find(l.multiCleanup, "curl_multi_cleanup") &&
                   so.find(l.slistAppend, "curl_slist_append") &&
                   so.find(l.slistFree, "curl_slist_free_all") &&
                   so.find(l.shareInit, "curl_share_init") &&
                   so.find(l.shareSetopt, "curl_share_setopt") &&
                   so.find(l.shareCleanup, "curl_share_cleanup");
        // Once, before any transfer's thread starts.
        if (l.loaded) l.loaded = l.globalInit(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        return l;
    }();
    return library;
}

int portOf(const QUrl& url) {
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}

// The scheme counts too, so a redirect from https to http on the same host is another origin.
bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme() == b.scheme() && a.host() == b.host() && portOf(a) == portOf(b);
}

// A header's value when `line` is that header ("Name: value\r\n"), else nothing.
std::optional<QByteArray> headerValue(const QByteArray& line, const char* name) {
    // Only the first colon divides the line, so a value with colons of its own, such as an
    // absolute URL in Location, stays whole. A line without a colon (-1) or with nothing before it
    // (0) is no header.
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0 || line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return line.mid(colon + 1).trimmed();
}

}  // namespace

class HttpCookies {
  public:
    // When libcurl is not loaded or the share cannot be made, share_ stays null and the object
    // still exists; run() checks for that and reports a Network end. The lock callbacks are set
    // before cookies are shared, since transfers on different threads may use the same share at
    // once.
    HttpCookies() {
        const LibCurl& curl = libCurl();
        if (!curl.loaded) return;
        share_ = curl.shareInit();
        if (share_ == nullptr) return;
        curl.shareSetopt(share_, CURLSHOPT_LOCKFUNC, &HttpCookies::lock);
        curl.shareSetopt(share_, CURLSHOPT_UNLOCKFUNC, &HttpCookies::unlock);
        curl.shareSetopt(share_, CURLSHOPT_USERDATA, this);
        curl.shareSetopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    }
    // libcurl may call the lock callbacks during this cleanup; the mutexes are members, so they
    // are still alive while the destructor's body runs.
    ~HttpCookies() {
        if (share_ != nullptr) libCurl().shareCleanup(share_);
    }
    // The share holds `this` as its callbacks' user data, so the object must stay at one address.
    HttpCookies(const HttpCookies&) = delete;
    HttpCookies& operator=(const HttpCookies&) = delete;
    CURLSH* share() const { return share_; }

  private:
    // Readers and writers take the same exclusive mutex: the unlock callback is not told which
    // kind of access is ending, so it could not tell a shared lock from an exclusive one.
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<HttpCookies*>(self)->mutexes_.at(index(data)).lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<HttpCookies*>(self)->mutexes_.at(index(data)).unlock();
    }
    // One mutex for each kind of data. A kind beyond those the header knows is clamped to the last
    // slot, which is why the array has CURL_LOCK_DATA_LAST + 1 entries. Locking and unlocking go
    // through this same mapping, so they always meet the same mutex.
    static std::size_t index(curl_lock_data data) {
        return std::min<std::size_t>(static_cast<std::size_t>(data), CURL_LOCK_DATA_LAST);
    }
    CURLSH* share_ = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST + 1> mutexes_;
};

std::shared_ptr<HttpCookies> newHttpCookies() {
    return std::make_shared<HttpCookies>();
}

QString HttpOutcome::statusInWords() const {
    // Trimmed because the reason may be empty: 404 without words gives "404", not "404 ".
    return QStringLiteral("%1 %2").arg(status).arg(reason).trimmed();
}

// What the transfer's thread works with. The thread is the only one to touch it between its
// start and its end, but for `cancelled` and the multi handle's wakeup.
struct HttpTransfer::Work {
    // Held here so that the share outlives the handles that use it.
    std::shared_ptr<HttpCookies> cookies;
    HttpRequest request;
    HttpLimits limits;
    std::shared_ptr<HttpBody> body;
    // Not owned. It stays valid for the thread because the owner's destructor joins the thread
    // before it goes.
    HttpTransfer* owner = nullptr;

    // Made by the constructor and freed by the destructor, not by the thread, so that cancel() can
    // wake it at any time in between. It also keeps its connections from one attempt to the next,
    // so a redirect may reuse one.
    CURLM* multi = nullptr;
    std::atomic<bool> cancelled{false};
    std::thread thread;

    // Progress told to the owner: the last count, and whether a telling is on its way.
    std::atomic<qint64> told{0};
    std::atomic<bool> telling{false};

    // This attempt's answer, as its headers and body arrive.
    HttpOutcome outcome;
    bool stopped = false;  // a callback ended it: `outcome.end` says why
    QByteArray location;
    // The address of the current attempt, and the base against which a relative Location is
    // resolved.
    QUrl url;

    void run();
    void attempt();
    CURL* newHandle(curl_slist* headers, char* errors);
    // Records why a transfer is being ended. A callback that calls this must also return 0, which
    // is what makes libcurl give up; attempt() then leaves outcome.end as set here.
    void stop(HttpOutcome::End end) {
        stopped = true;
        outcome.end = end;
    }
    void tellProgress();
    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self);
};

HttpTransfer::HttpTransfer(std::shared_ptr<HttpCookies> cookies, HttpRequest request,
                           HttpLimits limits, std::shared_ptr<HttpBody> body, QObject* parent)
    : QObject(parent), work_(std::make_shared<Work>()) {
    work_->cookies = std::move(cookies);
    work_->request = std::move(request);
    work_->limits = std::move(limits);
    work_->body = std::move(body);
    work_->owner = this;
    const LibCurl& curl = libCurl();
    if (curl.loaded) work_->multi = curl.multiInit();
    // Started last, when all that run() reads is in place. If the multi handle could not be made
    // the thread starts all the same, so the failure is also reported through `finished`.
    work_->thread = std::thread([work = work_.get()] { work->run(); });
}

HttpTransfer::~HttpTransfer() {
    cancel();
    if (work_->multi != nullptr) libCurl().multiCleanup(work_->multi);
}

void HttpTransfer::cancel() {
    // The flag is set before the wakeup, so the thread sees it once its poll returns. A wakeup
    // sent while no poll is waiting makes the next one return at once. A second call finds the
    // thread already joined and does nothing more.
    work_->cancelled = true;
    if (work_->multi != nullptr) libCurl().multiWakeup(work_->multi);
    if (work_->thread.joinable()) work_->thread.join();
}

void HttpTransfer::Work::run() {
    if (multi == nullptr || cookies == nullptr || cookies->share() == nullptr) {
        outcome.end = HttpOutcome::End::Network;
        outcome.error = QStringLiteral("libcurl cannot be loaded");
    } else {
        url = request.url;
        // `hops` counts the redirects already followed. With kMostRedirects at 5, the answers at
        // hops 0 to 4 may lead on, and a redirect in the sixth answer is reported as Elsewhere.
        for (int hops = 0;; ++hops) {
            attempt();
            if (!(stopped && outcome.end == HttpOutcome::End::Elsewhere)) break;
            // The redirect is followed only where the request itself went.
            const QUrl target = url.resolved(QUrl::fromEncoded(location));
            if (hops >= kMostRedirects || !target.isValid() || !sameOrigin(target, request.url)) {
                outcome.elsewhere = target;
                break;
            }
            url = target;
        }
    }
    // A cancelled transfer ends silently. The flag is looked at again in the queued call, because
    // cancel() may come after the call is posted and before it is delivered.
    if (cancelled) return;
    const HttpOutcome done = outcome;
    QMetaObject::invokeMethod(
        owner,
        [owner = owner, cancelled = &cancelled, done] {
            if (!*cancelled) emit owner->finished(done);
        },
        Qt::QueuedConnection);
}

// Sets up a handle for the current `url`, or returns null. libcurl keeps pointers to `errors`,
// `headers` and the request's body without copying them, so all three must outlive the handle;
// attempt() frees the list only after the handle.
CURL* HttpTransfer::Work::newHandle(curl_slist* headers, char* errors) {
    const LibCurl& curl = libCurl();
    CURL* easy = curl.easyInit();
    if (easy == nullptr) return nullptr;
    const QByteArray address = url.toEncoded();
    curl.easySetopt(easy, CURLOPT_URL, address.constData());  // copied by libcurl
    curl.easySetopt(easy, CURLOPT_ERRORBUFFER, errors);
    // Keeps libcurl from using signals for its timeouts, which does not suit a process with
    // several threads.
    curl.easySetopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl.easySetopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.easySetopt(easy, CURLOPT_FOLLOWLOCATION, 0L);  // judged here, in run()
    // As Qt did for the library: no proxy from the environment.
    curl.easySetopt(easy, CURLOPT_PROXY, "");
    curl.easySetopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    // No compression is asked for, and none is undone: what arrives is what is counted.
    curl.easySetopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    // If this limit of libcurl's own expires before the stall check in attempt(), the transfer
    // ends as Network and not as Stalled.
    curl.easySetopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.stallMs));
    curl.easySetopt(easy, CURLOPT_SHARE, cookies->share());
    curl.easySetopt(easy, CURLOPT_COOKIEFILE, "");  // the cookie engine, in memory only
    const QByteArray agent = QStringLiteral("OrvalleDaisy/%1")
                                 .arg(QCoreApplication::applicationVersion().isEmpty()
                                          ? QStringLiteral("1.0")
                                          : QCoreApplication::applicationVersion())
                                 .toUtf8();
    curl.easySetopt(easy, CURLOPT_USERAGENT, agent.constData());
    curl.easySetopt(easy, CURLOPT_HTTPHEADER, headers);
    if (request.post) {
        curl.easySetopt(easy, CURLOPT_POST, 1L);
        curl.easySetopt(easy, CURLOPT_POSTFIELDS, request.body.constData());
        // The size is given outright so that a body with zero bytes in it is not cut at the first
        // one.
        curl.easySetopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                        static_cast<curl_off_t>(request.body.size()));
    }
    // An open range: 500 gives "500-", from byte 500 to the end. A 206 answer to it is read only
    // if limits.statuses names 206.
    const QByteArray range = QByteArray::number(request.rangeFrom) + '-';
    if (request.rangeFrom > 0) curl.easySetopt(easy, CURLOPT_RANGE, range.constData());
    curl.easySetopt(easy, CURLOPT_HEADERFUNCTION, &Work::onHeader);
    curl.easySetopt(easy, CURLOPT_HEADERDATA, this);
    curl.easySetopt(easy, CURLOPT_WRITEFUNCTION, &Work::onBody);
    curl.easySetopt(easy, CURLOPT_WRITEDATA, this);
    return easy;
}

void HttpTransfer::Work::attempt() {
    const LibCurl& curl = libCurl();
    // Nothing of an earlier redirect's answer may remain. The fresh outcome's end is Network,
    // which is what the early return below reports.
    outcome = {};
    stopped = false;
    location.clear();
    curl_slist* headers = nullptr;
    for (const QByteArray& header : request.headers)
        headers = curl.slistAppend(headers, header.constData());
    // Sent whole at once: no pause for a "100 Continue" first.
    if (request.post) headers = curl.slistAppend(headers, "Expect:");
    // Starts empty, so that a first character other than zero later shows that libcurl wrote a
    // message.
    char errors[CURL_ERROR_SIZE] = {};
    CURL* easy = newHandle(headers, errors);
    if (easy == nullptr) {
        curl.slistFree(headers);
        outcome.error = QStringLiteral("libcurl could not start a transfer");
        return;
    }
    curl.multiAdd(multi, easy);
    using Clock = std::chrono::steady_clock;
    // The time and byte count at which the last full kProgressBytes was reached. At the default 30
    // seconds, 10 KiB brought in that time does not move the mark, so the transfer is stopped; 16
    // KiB does, and a new period begins. Connecting and waiting for headers count against the
    // first period.
    Clock::time_point mark = Clock::now();
    qint64 markBytes = 0;
    const auto given = std::chrono::milliseconds(limits.stallMs);
    CURLcode result = CURLE_OK;
    for (;;) {
        int running = 0;
        curl.multiPerform(multi, &running);
        // Looked at first, so an answer that is complete counts as done even if the time has just
        // run out. A callback that returned 0 also brings the loop here, with an error result that
        // the check of `stopped` below sets aside.
        if (running == 0) {
            int left = 0;
            while (CURLMsg* message = curl.multiInfoRead(multi, &left))
                if (message->msg == CURLMSG_DONE) result = message->data.result;
            break;
        }
        if (cancelled) {
            stop(HttpOutcome::End::Cancelled);
            break;
        }
        if (stopped) break;
        const Clock::time_point now = Clock::now();
        if (outcome.received - markBytes >= kProgressBytes) {
            markBytes = outcome.received;
            mark = now;
        } else if (now - mark > given) {
            stop(HttpOutcome::End::Stalled);
            break;
        }
        // Waits for the sockets, but 100 ms at most, so that the stall check still runs when the
        // server sends nothing. cancel() cuts the wait short.
        curl.multiPoll(multi, nullptr, 0, 100, nullptr);
    }
    // The handle leaves the multi before it is cleaned up, and the header list goes last because
    // the handle points to it.
    curl.multiRemove(multi, easy);
    curl.easyCleanup(easy);
    curl.slistFree(headers);
    // The reason given to stop() stands; libcurl's result would only say that a callback broke off
    // the transfer.
    if (stopped) return;
    if (result == CURLE_OK) {
        outcome.end = HttpOutcome::End::Done;
    } else {
        outcome.end = HttpOutcome::End::Network;
        outcome.error = QString::fromUtf8(*errors != '\0' ? errors : curl.easyStrerror(result));
    }
}

// libcurl calls this for each header line, the status line and the closing blank line included.
// Returning anything but `length` ends the transfer. The lines before the blank one are only
// noted; the blank one decides whether the body is read.
std::size_t HttpTransfer::Work::onHeader(char* data, std::size_t size, std::size_t count,
                                         void* self) {
    auto* work = static_cast<Work*>(self);
    const std::size_t length = size * count;
    if (work->stopped || work->cancelled) return 0;
    const QByteArray line(data, static_cast<qsizetype>(length));
    HttpOutcome& outcome = work->outcome;
    if (line.startsWith("HTTP/")) {
        // "HTTP/1.1 404 Not Found": a new answer (after a 100 Continue, another one).
        const QList<QByteArray> parts = line.trimmed().split(' ');
        outcome.status = parts.size() > 1 ? parts.at(1).toInt() : 0;
        // Cut to 80 characters first, then each unprintable character becomes a space and runs of
        // spaces shrink to one, so the text can only get shorter.
        QString reason = QString::fromUtf8(parts.mid(2).join(' ')).left(80);
        for (QChar& c : reason)
            if (!c.isPrint()) c = u' ';
        outcome.reason = reason.simplified();
        outcome.announced = -1;
        work->location.clear();
        return length;
    }
    if (const auto value = headerValue(line, "Content-Length")) {
        // A length that is negative or not a number counts as not announced. It then passes the
        // size check below, and onBody() holds the limit as the bytes arrive.
        bool ok = false;
        const qint64 announced = value->toLongLong(&ok);
        outcome.announced = ok && announced >= 0 ? announced : -1;
    } else if (const auto to = headerValue(line, "Location")) {
        work->location = *to;
    }
    if (line != "\r\n" && line != "\n") return length;
    // The headers are in: the answer is read, or refused before any of its body.
    const int status = outcome.status;
    // An interim answer: the final one follows with its own status line, which resets what was
    // noted.
    if (status >= 100 && status < 200) return length;
    // A 3xx without a Location, such as 304, is not a redirect here and is judged by the list of
    // statuses.
    if (status >= 300 && status < 400 && !work->location.isEmpty()) {
        work->stop(HttpOutcome::End::Elsewhere);
        return 0;
    }
    if (!work->limits.statuses.contains(status)) {
        work->stop(HttpOutcome::End::Status);
        return 0;
    }
    if (outcome.announced > work->limits.maxBytes) {
        work->stop(HttpOutcome::End::TooLarge);
        return 0;
    }
    work->body->begin(status);
    return length;
}

std::size_t HttpTransfer::Work::onBody(char* data, std::size_t size, std::size_t count,
                                       void* self) {
    auto* work = static_cast<Work*>(self);
    const std::size_t length = size * count;
    if (work->stopped || work->cancelled) return 0;
    HttpOutcome& outcome = work->outcome;
    // Checked before the piece is handed on, so the taker never gets more than maxBytes. With a
    // limit of 100 and 90 received, a piece of 10 is taken; one of 11 ends the transfer and none
    // of it is passed on.
    if (outcome.received + static_cast<qint64>(length) > work->limits.maxBytes) {
        work->stop(HttpOutcome::End::TooLarge);
        return 0;
    }
    if (!work->body->take(data, length)) {
        work->stop(HttpOutcome::End::Body);
        return 0;
    }
    outcome.received += static_cast<qint64>(length);
    work->tellProgress();
    return length;
}

// Keeps at most one progress call queued, however fast the pieces come. If counts of 10, 20 and 30
// are stored before the owner's thread gets to the call, it emits once, with 30. The count is
// stored before `telling` is tested, and the queued call clears `telling` before it reads the
// count; in any other order the last count could go untold.
void HttpTransfer::Work::tellProgress() {
    told = outcome.received;
    if (telling.exchange(true)) return;  // the one on its way will tell the latest
    QMetaObject::invokeMethod(
        owner,
        [owner = owner, told = &told, telling = &telling, cancelled = &cancelled] {
            *telling = false;
            if (!*cancelled) emit owner->progress(*told);
        },
        Qt::QueuedConnection);
}

}  // namespace quillo::platform
