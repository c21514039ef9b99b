/*
 * Handles the folder, lock and damaged copy of a reader file through three independent functions.
 */
#include "reader_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace orvalle {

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

}  // namespace orvalle
