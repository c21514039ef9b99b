/*
 * Finds and loads the texts installed with the program, from beside it or from
 * ../share/orvalle-daisy. The path from manualPath goes to readManual, which answers an empty one
 * with nullopt. The list from translationFolders goes to installTranslations, where the first
 * folder that loads wins. The application object must exist before installTranslations, since it
 * becomes the translators' parent.
 */
#include "manual.h"

#include "file_reading.h"
#include "text_encoding.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

namespace orvalle {

QString manualPath(const QString& programFolder, const QLocale& locale) {
    const QDir folder(programFolder);
    // de_AT, then de; "C" and English have the manual as it is.
    QStringList languages;
    const QString name = locale.name();
    if (locale.language() != QLocale::C && locale.language() != QLocale::English) {
        // A name without an underscore comes out the same twice; removeDuplicates leaves one.
        languages << name << name.section(QLatin1Char('_'), 0, 0);
        languages.removeDuplicates();
    }
    // The empty entry stands for the base folder itself and comes last, so a translated manual
    // wins.
    languages << QString();
    // Folders are the outer loop: an English manual beside the program is taken before a German
    // one in the installed layout.
    for (const QString& base :
         {QStringLiteral("manuals/"), QStringLiteral("../share/orvalle-daisy/manuals/")}) {
        for (const QString& language : languages) {
            const QString candidate = folder.filePath(
                base + (language.isEmpty() ? QString() : language + QLatin1Char('/')) +
                kManualFileName);
            if (QFileInfo(candidate).isFile()) return QDir::cleanPath(candidate);
        }
    }
    return {};
}

QStringList translationFolders(const QString& programFolder) {
    const QDir folder(programFolder);
    return {
        folder.filePath(QStringLiteral("translations")),
        QDir::cleanPath(folder.filePath(QStringLiteral("../share/orvalle-daisy/translations")))};
}

bool installTranslations(const QStringList& folders, const QLocale& locale) {
    // The reader's language; else English, whose translation holds its plural forms ("1 track",
    // "2 tracks") for texts written once with a count.
    auto load = [&folders](const QLocale& language) {
        for (const QString& folder : folders) {
            // installTranslator takes no ownership; the parent keeps the translator alive after
            // this returns.
            auto* own = new QTranslator(QCoreApplication::instance());
            if (own->load(language, QStringLiteral("orvalle-daisy"), QStringLiteral("_"), folder)) {
                QCoreApplication::installTranslator(own);
                return true;
            }
            delete own;
        }
        return false;
    };
    const bool english = locale.language() == QLocale::C || locale.language() == QLocale::English;
    const bool found = load(english ? QLocale(QLocale::English) : locale);
    // The English fallback is loaded for its plurals, but the answer stays false.
    if (!found && !english) load(QLocale(QLocale::English));
    // Qt's own texts are English already.
    if (english) return found;
    // Qt's own texts (the file dialog's, the message boxes' buttons), from Qt's folder.
    auto* qt = new QTranslator(QCoreApplication::instance());
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
    return found;
}

std::optional<QString> readManual(const QString& path) {
    std::string bytes;
    if (path.isEmpty() || !quillo::readRegularFile(path.toStdString(), &bytes)) return std::nullopt;
    const std::string text = quillo::isValidUtf8(bytes) ? bytes : quillo::windows1252ToUtf8(bytes);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace orvalle
