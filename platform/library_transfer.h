// What every transfer with a library shares, answers and book files alike: its errors and the
// words for what the reader is told of it.
#pragma once

#include "online_library.h"

#include <QFileDevice>
#include <QString>
#include <QUrl>

namespace quillo::platform {

LibraryError libraryError(LibraryError::Kind kind, const QString& message,
                          const QString& fault = {});

// "host" or "host:port", as the reader is told of an address.
QString hostOf(const QUrl& url);

// A folder of a borrowed book: the reader's alone (0700).
constexpr QFileDevice::Permissions kOwnerFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Bytes as megabytes with one decimal, for what the reader is told.
QString megabytes(qint64 bytes);

}  // namespace quillo::platform
