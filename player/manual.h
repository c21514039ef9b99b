// The manual, a plain text file installed with the program.
#pragma once

#include <QString>

#include <optional>

namespace orvalle {

inline constexpr const char* kManualFileName = "Orvalle Daisy and CD Player.txt";

// Where the manual is: beside the program in a "manuals" folder, else in the installed layout
// under the program's data folder. Empty when neither holds it.
QString manualPath(const QString& programFolder);

// The manual's text, read as UTF-8, or as windows-1252 when it is not valid UTF-8. nullopt
// when the file is missing or cannot be read.
std::optional<QString> readManual(const QString& path);

}  // namespace orvalle
