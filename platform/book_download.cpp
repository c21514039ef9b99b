/*
 * Downloads the files of a borrowed book one after another into a hidden staging folder beside the
 * destination, then renames that folder into place once each file has exactly its declared size.
 * start() checks the whole list and the disc before anything is requested. fetch() opens one file
 * and its transfer, whose finished handler either calls fetch() again to resume or goes through
 * finishFile() to the next file, until install() ends the run. Failures and cancel() meet in
 * fail(), which stops the transfer, removes the staging folder and reports. over_ marks the end,
 * so finished is emitted at most once.
 */
#include "online_library.h"

#include "http_transfer.h"
#include "library_transfer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <atomic>

#include <sys/stat.h>
#include <unistd.h>

namespace quillo::platform {

// Returns the decoded relative path, or an empty string for one that is refused. Decoding comes
// before the checks, so "%2e%2e/x" is judged as "../x" and refused. Both start() and fetch() use
// it, so the path checked is the path written.
QString safeResourcePath(const QString& localUri) {
    const QString path = QUrl::fromPercentEncoding(localUri.toUtf8());
    if (path.isEmpty() || path.size() > 1024 || path.startsWith(u'/') || path.contains(u'\\') ||
        path.contains(u':'))
        return {};
    for (const QChar c : path)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return {};
    // split() keeps empty parts, so "a//b" and a trailing slash as in "a/" are refused along with
    // "." and "..".
    const QStringList segments = path.split(u'/');
    for (const QString& segment : segments)
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
            return {};
    return path;
}

// Works on the UTF-8 bytes: letters, digits, "-", "_" and a dot that is not the first character
// stay, and other bytes become "%" and two hex digits. A slash gives "%2F" and a leading dot
// "%2E", so the result is a single path segment that is neither hidden nor "..".
QString folderName(const QString& name) {
    QString out;
    for (const char c : name.toUtf8()) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                           (c == '.' && !out.isEmpty());
        out += plain ? QString(QChar(c))
                     : QStringLiteral("%%1")
                           .arg(static_cast<unsigned char>(c), 2, 16, QChar(u'0'))
                           .toUpper();
    }
    return out.isEmpty() ? QStringLiteral("%00") : out.left(200);
}

// QUrl::port() is -1 when the address names no port, and the host then stands alone; with port
// 8080 the folder is the host followed by "_8080".
QString libraryFolder(const QString& borrowedBooks, const QUrl& service) {
    const QString host = service.port() > 0
                             ? QStringLiteral("%1_%2").arg(service.host()).arg(service.port())
                             : service.host();
    return borrowedBooks + u'/' + folderName(host);
}

namespace {

// The file a transfer writes, on the transfer's thread as its pieces come; read on the window's
// thread once the transfer has ended.
class FileBody : public HttpBody {
  public:
    FileBody(const QString& path, qint64 have, qint64 declared)
        : file(path), written(have), resuming(have > 0), declared_(declared) {}
    void begin(int status) override {
        // A resumed request answered with 206 keeps the bytes already on disc and appends to them.
        // With 200 the whole file follows, and keeping the old bytes would put the beginning in
        // twice.
        if (resuming && status == 200) {
            // The server sends the whole file again: start it over.
            file.resize(0);
            file.seek(0);
            written = 0;
            resuming = false;
        }
    }
    // The size is checked before writing, so the file never grows past the declared length. With
    // 1000 declared and 900 written, a piece of 100 is taken and one of 101 refused. A false
    // return leaves diskError empty when the size was the reason, which is how the finished
    // handler tells the two apart.
    bool take(const char* data, std::size_t size) override {
        const auto bytes = static_cast<qint64>(size);
        if (written + bytes > declared_) return false;  // larger than the library said
        if (file.write(data, bytes) != bytes) {
            diskError = file.errorString();
            return false;
        }
        written += bytes;
        return true;
    }

    QFile file;
    // Atomic because the progress handler reads it while the transfer's thread is still adding to
    // it.
    std::atomic<qint64> written;  // bytes of the file in hand, this answer's and earlier ones'
    bool resuming;
    QString diskError;  // why it could not be written; empty: it was larger than said

  private:
    qint64 declared_;
};

// A transfer may end inside its own signal: it is stopped at once (its thread waited for, so that
// the file is no longer written) and goes once that signal is over.
struct StopNowDeleteLater {
    void operator()(HttpTransfer* http) const {
        http->cancel();
        http->deleteLater();
    }
};

}  // namespace

// Members are destroyed in reverse order, so http is stopped before this hold on the body is let
// go. Keep body declared first.
struct BookDownload::Transfer {
    std::shared_ptr<FileBody> body;
    std::unique_ptr<HttpTransfer, StopNowDeleteLater> http;
};

BookDownload::BookDownload(OnlineLibrary* library, const QList<LibraryResource>& resources,
                           const QString& destination, QObject* parent)
    : QObject(parent),
      library_(library),
      resources_(resources),
      destination_(QDir::cleanPath(destination)) {}

// Destroyed before its end, the download cleans up without emitting finished. The transfer is
// stopped first, so that nothing is still writing into the folder being removed.
BookDownload::~BookDownload() {
    if (!over_) {
        over_ = true;
        transfer_.reset();
        if (!staging_.isEmpty()) QDir(staging_).removeRecursively();
    }
}

// A refusal here emits finished before start() returns, so listeners must be connected beforehand.
// The loop goes through every resource before the disc is touched, so one bad entry refuses the
// whole book.
void BookDownload::start() {
    for (const LibraryResource& resource : resources_) {
        if (safeResourcePath(resource.localUri).isEmpty()) {
            fail(libraryError(
                LibraryError::Kind::Download,
                QStringLiteral("The library named a file \"%1\" outside the book's folder: "
                               "nothing was downloaded.")
                    .arg(resource.localUri.left(200))));
            return;
        }
        // The declared size is needed later for the free-space check, the limit on the transfer
        // and the final comparison, so a negative one cannot be worked with. Zero is allowed.
        if (resource.size < 0) {
            fail(libraryError(LibraryError::Kind::Download,
                              QStringLiteral("The library did not say how large \"%1\" is.")
                                  .arg(resource.localUri)));
            return;
        }
        const bool plainConfirmed = library_ && (library_->plainHttpConfirmed_ ||
                                                 library_->service_.host() == resource.uri.host());
        if (!addressProblem(resource.uri, plainConfirmed).isEmpty()) {
            fail(libraryError(
                LibraryError::Kind::Address,
                QStringLiteral("The library sent a file's address that is not allowed: %1")
                    .arg(resource.uri.toDisplayString().left(200))));
            return;
        }
        total_ += resource.size;
    }
    if (!resourcesMakeABook(resources_)) {
        fail(libraryError(
            LibraryError::Kind::NotABook,
            QStringLiteral("The library's files do not make a book: there is no ncc.html, "
                           "package file or EPUB among them.")));
        return;
    }
    const QFileInfo target(destination_);
    if (!QDir().mkpath(target.absolutePath())) {
        fail(libraryError(
            LibraryError::Kind::Disk,
            QStringLiteral("The folder %1 cannot be made.").arg(target.absolutePath())));
        return;
    }
    // Borrowed books are the reader's alone, and written only into a folder of the reader's own.
    struct stat folder {};
    // lstat() looks at the entry itself and not at what a link points to, so a link fails the
    // S_ISDIR test even when it leads to a folder of the reader's.
    if (::lstat(QFile::encodeName(target.absolutePath()).constData(), &folder) != 0 ||
        !S_ISDIR(folder.st_mode) || folder.st_uid != ::getuid()) {
        fail(libraryError(
            LibraryError::Kind::Disk,
            QStringLiteral("The folder %1 is a link or someone else's: no book is written "
                           "into it.")
                .arg(target.absolutePath())));
        return;
    }
    const QStorageInfo storage(target.absolutePath());
    // One MiB is kept in reserve: a book of 10 MiB needs 11 MiB free. Where the free space cannot
    // be found out, the check is passed over and a full disc shows up when writing.
    if (storage.isValid() && storage.bytesAvailable() >= 0 &&
        storage.bytesAvailable() < total_ + 1024 * 1024) {
        fail(libraryError(
            LibraryError::Kind::Disk,
            QStringLiteral("The disc is too full for this book: it needs %1 MB, %2 MB are free.")
                .arg(megabytes(total_), megabytes(storage.bytesAvailable()))));
        return;
    }
    // The files gather beside the destination, on the same disc, so the move in is a rename.
    staging_ =
        target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".part");
    // For a destination ending in "/b1" the staging folder is "/.b1.part" beside it. What an
    // earlier run left there is dropped, since resuming works only within one BookDownload.
    QDir(staging_).removeRecursively();
    if (!QDir().mkpath(staging_) || !QFile::setPermissions(staging_, kOwnerFolder)) {
        fail(libraryError(LibraryError::Kind::Disk,
                          QStringLiteral("The folder %1 cannot be made.").arg(staging_)));
        return;
    }
    emit progress(0, total_);
    fetch();
}

// Takes up the file at index_, either from its start or, after a cut, from where it stopped. Once
// index_ has passed the last resource, the book is installed.
void BookDownload::fetch() {
    if (over_) return;
    // The library's cookies and timeout are needed for each request, so the download cannot go on
    // without it.
    if (!library_) {
        fail(libraryError(LibraryError::Kind::Cancelled,
                          QStringLiteral("The download was cancelled.")));
        return;
    }
    if (index_ >= resources_.size()) {
        install();
        return;
    }
    const LibraryResource& resource = resources_.at(index_);
    const QString path = staging_ + u'/' + safeResourcePath(resource.localUri);
    // Each folder made below the book's, the reader's alone as the book's is.
    QStringList missing;
    // Walks up from the file's folder to the first one that exists, putting parents in front
    // because mkdir() makes a single level. For "audio/part1/a.mp3" in an empty staging folder the
    // list is "audio", then "audio/part1". Making them one by one lets each have its permissions
    // set.
    for (QString folder = QFileInfo(path).absolutePath();
         folder.size() > staging_.size() && !QFileInfo::exists(folder);
         folder = QFileInfo(folder).absolutePath())
        missing.prepend(folder);
    for (const QString& folder : std::as_const(missing))
        if (QDir().mkdir(folder)) QFile::setPermissions(folder, kOwnerFolder);

    // finishFile() clears transfer_, so one still present here belongs to a cut attempt at this
    // same file, and its count is where to resume. It must be read before the next line replaces
    // that transfer.
    const qint64 have = transfer_ ? transfer_->body->written.load() : 0;
    transfer_ = std::make_unique<Transfer>();
    transfer_->body = std::make_shared<FileBody>(path, have, resource.size);
    QFile& file = transfer_->body->file;
    // Append keeps the bytes of the earlier attempt; a fresh file is emptied first.
    if (!file.open(have > 0 ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        fail(libraryError(
            LibraryError::Kind::Disk,
            QStringLiteral("%1 cannot be written: %2.").arg(path, file.errorString())));
        return;
    }
    HttpRequest request;
    request.url = resource.uri;
    request.rangeFrom = have;
    // Anything but the file (or the rest of it) is refused at once, unread: an error page may go
    // on for ever. A redirect is followed only where the file's address itself went.
    HttpLimits limits;
    // 206 brings the rest of the file. 200 is accepted on a resume too, for a server that ignores
    // the range, and FileBody::begin() then starts the file over.
    limits.statuses = have > 0 ? QList<int>{200, 206} : QList<int>{200};
    // The full size even on a resume, because a 200 answer sends everything again. With 400 of
    // 1000 bytes in hand, a 206 brings 600 and a 200 brings 1000; FileBody::take() holds the total
    // to 1000 either way.
    limits.maxBytes = resource.size;
    limits.stallMs = library_->timeoutMs_;
    transfer_->http.reset(new HttpTransfer(library_->cookies_, request, limits, transfer_->body));
    HttpTransfer* http = transfer_->http.get();
    connect(http, &HttpTransfer::progress, this, [this] {
        // written includes the bytes of earlier attempts at this file, so a resume carries on from
        // the same figure.
        if (transfer_) emit progress(done_ + transfer_->body->written, total_);
    });
    connect(http, &HttpTransfer::finished, this, [this](const HttpOutcome& outcome) {
        // A finished signal may still arrive after the download has ended or been cancelled, when
        // the body is gone.
        if (over_ || !transfer_) return;
        FileBody& body = *transfer_->body;
        const LibraryResource& resource = resources_.at(index_);
        using End = HttpOutcome::End;
        // The outcomes listed here end the download without another try. The rest, among them Done
        // and Network, go on to the checks below.
        switch (outcome.end) {
            case End::Elsewhere:
                fail(libraryError(
                    LibraryError::Kind::Address,
                    QStringLiteral("The library sent \"%1\" elsewhere (%2): that "
                                   "address was not followed, and nothing of it "
                                   "was kept.")
                        .arg(resource.localUri, outcome.elsewhere.toDisplayString().left(200))));
                return;
            case End::Stalled:
                fail(libraryError(
                    LibraryError::Kind::Timeout,
                    QStringLiteral("The library stopped sending \"%1\".").arg(resource.localUri)));
                return;
            case End::Status:
                fail(libraryError(LibraryError::Kind::Download,
                                  QStringLiteral("The library answered %1 for \"%2\": nothing "
                                                 "of it was kept.")
                                      .arg(outcome.statusInWords(), resource.localUri)));
                return;
            case End::TooLarge:
            case End::Body:
                // FileBody::take() refuses data for two reasons, and only a failed write sets
                // diskError.
                if (!body.diskError.isEmpty())
                    fail(libraryError(LibraryError::Kind::Disk,
                                      QStringLiteral("The book cannot be written (%1): the disc "
                                                     "may be full.")
                                          .arg(body.diskError)));
                else
                    fail(libraryError(LibraryError::Kind::Download,
                                      QStringLiteral("\"%1\" is larger than the library said "
                                                     "(%2 bytes): the book was not kept.")
                                          .arg(resource.localUri)
                                          .arg(resource.size)));
                return;
            default:
                break;
        }
        // A transfer cut short is taken up again, a few times, where it stopped: one the
        // transport says failed, and one that ended before the length it announced.
        const bool failed = outcome.end != End::Done;
        // With 1000 bytes announced and 600 received, the transfer counts as cut even though it
        // ended as Done. If no length was announced, a short file is not tried again and fails the
        // size check below.
        const bool cut = failed ? outcome.end == End::Network
                                : body.written < resource.size && outcome.announced > 0 &&
                                      outcome.received < outcome.announced;
        // Allows three resumes, so four tries for each file: attempts_ reaches 1, 2 and 3 and goes
        // on, and at 4 falls through to the errors below. finishFile() sets it back to 0.
        if (cut && ++attempts_ < 4) {
            // Buffered bytes must reach the file before fetch() opens it again to append, or the
            // new data would land at the wrong place.
            body.file.flush();
            // This replaces transfer_, so body must not be used afterwards.
            fetch();
            return;
        }
        if (failed) {
            fail(libraryError(LibraryError::Kind::Network,
                              QStringLiteral("\"%1\" could not be downloaded: %2.")
                                  .arg(resource.localUri, outcome.error)));
            return;
        }
        // Writes are buffered, so a full disc may show only here, after take() has accepted every
        // byte.
        if (!body.file.flush()) {
            fail(libraryError(
                LibraryError::Kind::Disk,
                QStringLiteral("The book cannot be written (%1): the disc may be full.")
                    .arg(body.file.errorString())));
            return;
        }
        // take() has already refused anything larger, so a difference here means the file is too
        // short.
        if (body.written != resource.size) {
            fail(libraryError(
                LibraryError::Kind::Download,
                QStringLiteral("\"%1\" is smaller than the library said (%2 of %3 bytes): "
                               "the book was not kept.")
                    .arg(resource.localUri)
                    .arg(body.written.load())
                    .arg(resource.size)));
            return;
        }
        finishFile();
    });
}

// The order matters: written is added to done_ while the transfer still exists, and transfer_ is
// cleared before fetch(), which would otherwise take the next file for a resume at this one's
// length.
void BookDownload::finishFile() {
    done_ += transfer_->body->written;
    transfer_->body->file.close();
    transfer_.reset();
    attempts_ = 0;
    ++index_;
    fetch();
}

void BookDownload::install() {
    // An older copy makes way only once the new one is whole.
    const QString old = staging_ + QStringLiteral(".old");
    // QDir::rename() does not replace an existing folder, so a leftover ".old" would block the
    // move below.
    QDir(old).removeRecursively();
    const bool had = QFileInfo::exists(destination_);
    if (had && !QDir().rename(destination_, old)) {
        fail(libraryError(LibraryError::Kind::Disk,
                          QStringLiteral("%1 cannot be replaced.").arg(destination_)));
        return;
    }
    if (!QDir().rename(staging_, destination_)) {
        // The earlier copy is put back, so a failed replacement does not cost the reader the book
        // they had.
        if (had) QDir().rename(old, destination_);
        fail(libraryError(LibraryError::Kind::Disk,
                          QStringLiteral("%1 cannot be made.").arg(destination_)));
        return;
    }
    QDir(old).removeRecursively();
    // The state is settled before the signals go out, so a listener that calls cancel() from one
    // of them changes nothing.
    staging_.clear();
    over_ = true;
    emit progress(total_, total_);
    emit finished(LibraryError::none());
}

// After the download has ended this does nothing, because fail() returns at once when over_ is
// set.
void BookDownload::cancel() {
    fail(
        libraryError(LibraryError::Kind::Cancelled, QStringLiteral("The download was cancelled.")));
}

// over_ is set first, so a signal that arrives during the clean-up is ignored and a second failure
// is not reported. Both transfer_ and staging_ may still be unset, as when start() refuses the
// list. The partial files are removed before finished is emitted.
void BookDownload::fail(LibraryError e) {
    if (over_) return;
    over_ = true;
    if (transfer_) {
        // Its thread is stopped and waited for before the file is closed and its folder removed.
        transfer_->http.reset();
        transfer_->body->file.close();
        transfer_.reset();
    }
    if (!staging_.isEmpty()) QDir(staging_).removeRecursively();
    staging_.clear();
    emit finished(e);
}

}  // namespace quillo::platform
