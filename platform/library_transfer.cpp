/*
 * Builds a library transfer's errors and words its addresses and sizes for the reader.
 */
#include "library_transfer.h"

namespace quillo::platform {

LibraryError libraryError(LibraryError::Kind kind, const QString& message, const QString& fault) {
    LibraryError e;
    e.kind = kind;
    e.message = message;
    e.fault = fault;
    return e;
}

QString hostOf(const QUrl& url) {
    // QUrl gives -1 when the address names no port.
    return url.port() > 0 ? QStringLiteral("%1:%2").arg(url.host()).arg(url.port()) : url.host();
}

QString megabytes(qint64 bytes) {
    // A megabyte is a million bytes here: 2,340,000 gives 2.3.
    return QString::number(static_cast<double>(bytes) / 1e6, 'f', 1);
}

}  // namespace quillo::platform
