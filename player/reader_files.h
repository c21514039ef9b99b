// What the reader's own files (bookmarks, choices, exported bookmarks) share: a folder of the
// reader's alone, one player at a time changing a file, a damaged file kept aside rather than
// lost, and a file replaced only by one written whole.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QLockFile>
#include <QString>

namespace orvalle {

// Makes the folder that will hold `file`, readable by its owner alone, when it is not there.
void makeReaderFolder(const QString& file);
// Takes `lock` for the file it guards, waiting a moment for another player; false only when
// another player holds it (where no lock can be made at all, writing the file says why).
bool lockReaderFile(QLockFile& lock);

// Where the books borrowed from online libraries are kept, a folder a library:
// $XDG_DATA_HOME/orvalle-daisy/library.
QString borrowedBooksFolder();
// Renames a damaged `file` to `file`.damaged-<date and time>; the new name, empty when the
// rename failed.
QString keepAside(const QString& file);

// How writing a whole file went.
enum class WriteOutcome {
    Written,
    NotOpened,   // the new file could not be made; the reason says why
    NotWhole,    // it could not be written whole (a full disc): the old one stays
    NotReplaced  // written, but it could not take the old one's place; the reason says why
};
// Writes `data` to `path`, replacing what was there only once all of it is written, so that a
// write cut short leaves the old file as it was. `ownerOnly`: readable by its owner alone.
WriteOutcome writeWhole(const QString& path, const QByteArray& data, bool ownerOnly,
                        QString* reason);

// One of the reader's JSON files, as it is read and written: a link, an unreadable file, one
// too large or one from a newer version is left alone and never written; a damaged one is kept
// aside under a name of its own when a new one is written.
class ReaderJsonFile {
  public:
    // What the reader is told about the file, each with its path for %1 but `newer`.
    struct Words {
        QString isLink;        // a link where the file belongs
        QString cannotRead;    // %2: why
        QString tooLarge;      // larger than the largest read
        QString damaged;       // not JSON, or not of this format
        QString newer;         // from a newer version
        QString inUse;         // another player holds its lock
        QString notKeptAside;  // damaged, and the rename failed
        QString cannotSave;    // %2: why
        QString notWhole;      // the disc filled up
    };
    ReaderJsonFile(QString path, const char* format, int version, qint64 largest, Words words);

    const QString& path() const { return path_; }
    // Reads the file again: its root when it is one of ours and absent or readable, else an
    // empty object with problem() saying why.
    QJsonObject read();
    bool damaged() const { return damaged_; }
    bool leftAlone() const { return leftAlone_; }
    // What is wrong with the file as last read; empty when nothing is.
    const QString& problem() const { return problem_; }
    // Where the last damaged file was kept; empty when none was.
    const QString& keptAside() const { return keptAside_; }

    // Makes the reader's folder and takes the file's lock; false with the reason when another
    // player holds it.
    bool lock(QLockFile& lock, QString* error) const;
    // Writes `root` with the format and version in place of the file, readable by its owner
    // alone, a damaged file first kept aside. False with the reason when the file is left alone
    // or could not be written whole.
    bool write(QJsonObject root, QString* error);

    // The state of the file as read, to be put back when a change is not kept.
    struct State {
        bool damaged, leftAlone;
        QString problem;
    };
    State state() const { return {damaged_, leftAlone_, problem_}; }
    void restore(const State& state);

  private:
    QString path_;
    const char* format_;
    int version_;
    qint64 largest_;
    Words words_;
    bool damaged_ = false;
    bool leftAlone_ = false;
    QString problem_;
    QString keptAside_;
};

}  // namespace orvalle
