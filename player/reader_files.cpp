#include "reader_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace orvalle {

QString borrowedBooksFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/orvalle-daisy/library");
}

void makeReaderFolder(const QString& file) {
    const QString folder = QFileInfo(file).absolutePath();
    // A folder already there keeps its permissions.
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
        QFile::setPermissions(
            folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

bool lockReaderFile(QLockFile& lock) {
    lock.setStaleLockTime(30000);
    // True can also mean no lock is held, as when the lock file cannot be created.
    return lock.tryLock(5000) || lock.error() != QLockFile::LockFailedError;
}

QString keepAside(const QString& file) {
    const QString aside = file + QStringLiteral(".damaged-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // Rename never overwrites: a second call within the same second fails.
    return QFile::rename(file, aside) ? aside : QString();
}

WriteOutcome writeWhole(const QString& path, const QByteArray& data, bool ownerOnly,
                        QString* reason) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        (ownerOnly && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))) {
        *reason = file.errorString();
        return WriteOutcome::NotOpened;
    }
    // A write cut short fails the flush, or leaves the file shorter than written; left
    // uncommitted, the unfinished file goes with `file`.
    if (file.write(data) != data.size() || !file.flush() || file.size() != data.size())
        return WriteOutcome::NotWhole;
    if (!file.commit()) {
        *reason = file.errorString();
        return WriteOutcome::NotReplaced;
    }
    return WriteOutcome::Written;
}

ReaderJsonFile::ReaderJsonFile(QString path, const char* format, int version, qint64 largest,
                               Words words)
    : path_(std::move(path)),
      format_(format),
      version_(version),
      largest_(largest),
      words_(std::move(words)) {}

QJsonObject ReaderJsonFile::read() {
    damaged_ = leftAlone_ = false;
    problem_.clear();
    // A link where the file belongs leads elsewhere: nothing is read through it, and the
    // writing, which would replace the file at its target, leaves it alone.
    if (QFileInfo(path_).isSymLink()) {
        problem_ = words_.isLink.arg(path_);
        leftAlone_ = true;
        return {};
    }
    QFile file(path_);
    if (!file.exists()) return {};
    if (!file.open(QIODevice::ReadOnly)) {
        problem_ = words_.cannotRead.arg(path_, file.errorString());
        leftAlone_ = true;  // not ours to replace while it cannot even be read
        return {};
    }
    if (file.size() > largest_) {
        // Read whole or not at all: a file this large is left as it is, not replaced.
        problem_ = words_.tooLarge.arg(path_);
        leftAlone_ = true;
        return {};
    }
    QJsonParseError parse{};
    const QJsonDocument document =
        QJsonDocument::fromJson(file.read(std::min(file.size() + 1, largest_)), &parse);
    const QJsonObject root = document.object();
    if (parse.error != QJsonParseError::NoError || !document.isObject() ||
        root.value("format").toString() != QLatin1String(format_) ||
        !root.value("version").isDouble()) {
        damaged_ = true;
        problem_ = words_.damaged.arg(path_);
        return {};
    }
    if (root.value("version").toInt() > version_) {
        leftAlone_ = true;
        problem_ = words_.newer;
        return {};
    }
    return root;
}

bool ReaderJsonFile::lock(QLockFile& lock, QString* error) const {
    // The reader's files are the reader's alone: a folder made here is theirs only.
    makeReaderFolder(path_);
    if (lockReaderFile(lock)) return true;
    *error = words_.inUse.arg(path_);
    return false;
}

bool ReaderJsonFile::write(QJsonObject root, QString* error) {
    if (leftAlone_) {
        *error = problem_;
        return false;
    }
    if (damaged_ && QFile::exists(path_)) {
        // The reader's old file is not lost: it stays, under a name of its own.
        const QString aside = keepAside(path_);
        if (aside.isEmpty()) {
            *error = words_.notKeptAside.arg(path_);
            return false;
        }
        keptAside_ = aside;
        damaged_ = false;
        problem_.clear();
    }
    root.insert("format", QLatin1String(format_));
    root.insert("version", version_);
    QString reason;
    switch (writeWhole(path_, QJsonDocument(root).toJson(), true, &reason)) {
        case WriteOutcome::Written:
            damaged_ = false;
            problem_.clear();
            return true;
        case WriteOutcome::NotWhole:
            *error = words_.notWhole.arg(path_);
            return false;
        case WriteOutcome::NotOpened:
        case WriteOutcome::NotReplaced:
            break;
    }
    *error = words_.cannotSave.arg(path_, reason);
    return false;
}

void ReaderJsonFile::restore(const State& state) {
    damaged_ = state.damaged;
    leftAlone_ = state.leftAlone;
    problem_ = state.problem;
}

}  // namespace orvalle
