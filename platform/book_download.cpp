#include "online_library.h"

#include "library_transfer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace quillo::platform {

QString safeResourcePath(const QString& localUri) {
    const QString path = QUrl::fromPercentEncoding(localUri.toUtf8());
    if (path.isEmpty() || path.size() > 1024 || path.startsWith(u'/') || path.contains(u'\\') ||
        path.contains(u':'))
        return {};
    for (const QChar c : path)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return {};
    const QStringList segments = path.split(u'/');
    for (const QString& segment : segments)
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
            return {};
    return path;
}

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

QString libraryFolder(const QUrl& service) {
    const QString host = service.port() > 0
                             ? QStringLiteral("%1_%2").arg(service.host()).arg(service.port())
                             : service.host();
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/orvalle-daisy/library/") + folderName(host);
}

struct BookDownload::Transfer {
    QPointer<QNetworkReply> reply;
    QFile file;
    qint64 written = 0;   // bytes of the file in hand, this answer's and earlier ones'
    qint64 received = 0;  // bytes of this answer
    bool resuming = false;
    LibraryError stopped;
    QTimer stall;
    std::optional<ProgressWatch> watch;
};

BookDownload::BookDownload(OnlineLibrary* library, const QList<LibraryResource>& resources,
                           const QString& destination, QObject* parent)
    : QObject(parent),
      library_(library),
      resources_(resources),
      destination_(QDir::cleanPath(destination)) {}

BookDownload::~BookDownload() {
    if (!over_) {
        over_ = true;
        if (transfer_ && transfer_->reply) transfer_->reply->abort();
        transfer_.reset();
        if (!staging_.isEmpty()) QDir(staging_).removeRecursively();
    }
}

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
    QDir(staging_).removeRecursively();
    if (!QDir().mkpath(staging_) || !QFile::setPermissions(staging_, kOwnerFolder)) {
        fail(libraryError(LibraryError::Kind::Disk,
                          QStringLiteral("The folder %1 cannot be made.").arg(staging_)));
        return;
    }
    emit progress(0, total_);
    fetch();
}

void BookDownload::fetch() {
    if (over_) return;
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
    for (QString folder = QFileInfo(path).absolutePath();
         folder.size() > staging_.size() && !QFileInfo::exists(folder);
         folder = QFileInfo(folder).absolutePath())
        missing.prepend(folder);
    for (const QString& folder : std::as_const(missing))
        if (QDir().mkdir(folder)) QFile::setPermissions(folder, kOwnerFolder);

    const bool resume = transfer_ && transfer_->written > 0;
    const qint64 have = resume ? transfer_->written : 0;
    transfer_ = std::make_unique<Transfer>();
    transfer_->file.setFileName(path);
    transfer_->written = have;
    transfer_->resuming = resume;
    if (!transfer_->file.open(resume ? QIODevice::Append
                                     : QIODevice::WriteOnly | QIODevice::Truncate) ||
        !transfer_->file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        fail(libraryError(
            LibraryError::Kind::Disk,
            QStringLiteral("%1 cannot be written: %2.").arg(path, transfer_->file.errorString())));
        return;
    }
    QNetworkRequest request(resource.uri);
    if (resume) request.setRawHeader("Range", "bytes=" + QByteArray::number(have) + '-');
    QNetworkReply* reply = library_->network_->get(request);
    boundReadBufferOnceSent(reply);
    transfer_->reply = reply;
    Transfer* t = transfer_.get();
    followRedirects(reply, resource.uri, [this, t](const QUrl& to) {
        t->stopped =
            libraryError(LibraryError::Kind::Address,
                         QStringLiteral("The library sent \"%1\" elsewhere (%2): that address was "
                                        "not followed, and nothing of it was kept.")
                             .arg(resources_.at(index_).localUri, to.toDisplayString().left(200)));
    });
    connect(&t->stall, &QTimer::timeout, reply, [this, t] {
        t->stopped = libraryError(LibraryError::Kind::Timeout,
                                  QStringLiteral("The library stopped sending \"%1\".")
                                      .arg(resources_.at(index_).localUri));
        t->reply->abort();
    });
    t->watch.emplace(&t->stall, library_->timeoutMs_);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, t, reply] {
        boundReadBuffer(reply);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Anything but the file (or the rest of it) is refused at once, unread: an error page
        // may go on for ever.
        if (status != 200 && !(status == 206 && t->resuming) && !(status >= 300 && status < 400) &&
            !t->stopped) {
            t->stopped = libraryError(
                LibraryError::Kind::Download,
                QStringLiteral("The library answered %1 for \"%2\": nothing of it was kept.")
                    .arg(statusInWords(reply), resources_.at(index_).localUri));
            reply->abort();
            return;
        }
        if (t->resuming && status == 200) {
            // The server sends the whole file again: start it over.
            t->file.resize(0);
            t->file.seek(0);
            t->written = 0;
            t->resuming = false;
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, t, reply] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (t->stopped || (status != 200 && status != 206)) return;  // refused: not the file
        const QByteArray data = reply->readAll();
        const LibraryResource& resource = resources_.at(index_);
        if (t->written + data.size() > resource.size) {
            t->stopped =
                libraryError(LibraryError::Kind::Download,
                             QStringLiteral("\"%1\" is larger than the library said (%2 bytes): "
                                            "the book was not kept.")
                                 .arg(resource.localUri)
                                 .arg(resource.size));
            reply->abort();
            return;
        }
        if (t->file.write(data) != data.size()) {
            t->stopped = libraryError(
                LibraryError::Kind::Disk,
                QStringLiteral("The book cannot be written (%1): the disc may be full.")
                    .arg(t->file.errorString()));
            reply->abort();
            return;
        }
        t->written += data.size();
        t->received += data.size();
        t->watch->arrived(data.size());
        emit progress(done_ + t->written, total_);
    });
    connect(reply, &QNetworkReply::finished, this, [this, t, reply] {
        reply->deleteLater();
        t->stall.stop();
        if (over_) return;
        if (t->stopped) {
            fail(t->stopped);
            return;
        }
        const LibraryResource& resource = resources_.at(index_);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool failed = reply->error() != QNetworkReply::NoError || status >= 300;
        // A transfer cut short is taken up again, a few times, where it stopped: one the network
        // layer says failed, and one that ended before the length it announced, whatever the
        // network layer says.
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        const bool cut =
            failed ? (status == 0 || status == 200 || status == 206) &&
                         reply->error() != QNetworkReply::OperationCanceledError
                   : t->written < resource.size && announced > 0 && t->received < announced;
        if (cut && ++attempts_ < 4) {
            t->file.flush();
            fetch();
            return;
        }
        if (failed) {
            fail(libraryError(LibraryError::Kind::Network,
                              QStringLiteral("\"%1\" could not be downloaded: %2.")
                                  .arg(resource.localUri, reply->errorString())));
            return;
        }
        if (!t->file.flush()) {
            fail(libraryError(
                LibraryError::Kind::Disk,
                QStringLiteral("The book cannot be written (%1): the disc may be full.")
                    .arg(t->file.errorString())));
            return;
        }
        if (t->written != resource.size) {
            fail(libraryError(
                LibraryError::Kind::Download,
                QStringLiteral("\"%1\" is smaller than the library said (%2 of %3 bytes): "
                               "the book was not kept.")
                    .arg(resource.localUri)
                    .arg(t->written)
                    .arg(resource.size)));
            return;
        }
        finishFile();
    });
}

void BookDownload::finishFile() {
    done_ += transfer_->written;
    transfer_->file.close();
    transfer_.reset();
    attempts_ = 0;
    ++index_;
    fetch();
}

void BookDownload::install() {
    // An older copy makes way only once the new one is whole.
    const QString old = staging_ + QStringLiteral(".old");
    QDir(old).removeRecursively();
    const bool had = QFileInfo::exists(destination_);
    if (had && !QDir().rename(destination_, old)) {
        fail(libraryError(LibraryError::Kind::Disk,
                          QStringLiteral("%1 cannot be replaced.").arg(destination_)));
        return;
    }
    if (!QDir().rename(staging_, destination_)) {
        if (had) QDir().rename(old, destination_);
        fail(libraryError(LibraryError::Kind::Disk,
                          QStringLiteral("%1 cannot be made.").arg(destination_)));
        return;
    }
    QDir(old).removeRecursively();
    staging_.clear();
    over_ = true;
    emit progress(total_, total_);
    emit finished(LibraryError::none());
}

void BookDownload::cancel() {
    fail(
        libraryError(LibraryError::Kind::Cancelled, QStringLiteral("The download was cancelled.")));
}

void BookDownload::fail(LibraryError e) {
    if (over_) return;
    over_ = true;
    if (transfer_) {
        if (transfer_->reply) {
            transfer_->reply->disconnect(this);
            transfer_->reply->abort();
        }
        transfer_->file.close();
        transfer_.reset();
    }
    if (!staging_.isEmpty()) QDir(staging_).removeRecursively();
    staging_.clear();
    emit finished(e);
}

}  // namespace quillo::platform
