// The manual, a plain text file installed with the program, and the program's translations.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvalle {

inline constexpr const char* kManualFileName = "Orvalle Daisy and CD Player.txt";

// Where the manual is: beside the program in a "manuals" folder, else in the installed layout
// under the program's data folder; in each, the reader's language first (manuals/de_AT/, then
// manuals/de/), then the English one. Empty when none holds it.
QString manualPath(const QString& programFolder, const QLocale& locale = QLocale());

// The folders that may hold the program's translations (.qm files): beside the program, then in
// the installed layout.
QStringList translationFolders(const QString& programFolder);

// Loads the translation of the program's texts, and Qt's own, for `locale` into the application;
// where there is none for that language, the English one, which holds the plural forms of texts
// written once with a count. False when there is none for the locale's language.
bool installTranslations(const QStringList& folders, const QLocale& locale = QLocale());

// The manual's text, read as UTF-8, or as windows-1252 when it is not valid UTF-8. nullopt
// when the file is missing or cannot be read.
std::optional<QString> readManual(const QString& path);

}  // namespace orvalle
