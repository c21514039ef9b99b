// What the reader's own files (bookmarks, choices) share: a folder of the reader's alone, one
// player at a time changing a file, and a damaged file kept aside rather than lost.
#pragma once

#include <QLockFile>
#include <QString>

namespace orvalle {

// Makes the folder that will hold `file`, readable by its owner alone, when it is not there.
void makeReaderFolder(const QString& file);
// Takes `lock` for the file it guards, waiting a moment for another player; false only when
// another player holds it (where no lock can be made at all, writing the file says why).
bool lockReaderFile(QLockFile& lock);
// Renames a damaged `file` to `file`.damaged-<date and time>; the new name, empty when the
// rename failed.
QString keepAside(const QString& file);

}  // namespace orvalle
