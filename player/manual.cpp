#include "manual.h"

#include "file_reading.h"
#include "text_encoding.h"

#include <QDir>
#include <QFileInfo>

namespace orvalle {

QString manualPath(const QString& programFolder) {
    const QDir folder(programFolder);
    for (const QString& candidate :
         {folder.filePath(QStringLiteral("manuals/") + kManualFileName),
          folder.filePath(QStringLiteral("../share/orvalle-daisy/manuals/") + kManualFileName)}) {
        if (QFileInfo(candidate).isFile()) return QDir::cleanPath(candidate);
    }
    return {};
}

std::optional<QString> readManual(const QString& path) {
    std::string bytes;
    if (path.isEmpty() || !quillo::readRegularFile(path.toStdString(), &bytes)) return std::nullopt;
    const std::string text = quillo::isValidUtf8(bytes) ? bytes : quillo::windows1252ToUtf8(bytes);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace orvalle
