// The reader's choices, kept in one JSON file that a person can read:
// $XDG_CONFIG_HOME/orvalle-daisy/choices.json. Each choice is kept only once the reader makes
// it, and can be forgotten, which gives the book's or the player's own default back. Changes are
// merged under a lock with what another player saved meanwhile, and written whole, then renamed
// into place. A file that cannot be read is kept aside under another name before a new one is
// started; a link, or a file from a newer version, is left as it is and nothing is saved to it.
#pragma once

#include "reader_files.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

namespace orvalle {

class ReaderChoices {
  public:
    // `path` empty: the file under $XDG_CONFIG_HOME.
    explicit ReaderChoices(QString path = QString());

    const QString& path() const { return file_.path(); }
    // What is wrong with the file, in words; empty when nothing is.
    const QString& problem() const { return file_.problem(); }

    // Whether the reader passes over a kind of skippable structure (Clip::skippable, with
    // "note" for notes and their references); none until the reader chose.
    std::optional<bool> skips(const QString& kind) const;
    // Each false with `error` in words when nothing was saved.
    bool setSkips(const QString& kind, bool skip, QString* error);
    // Forgets every choice of what is skipped.
    bool forgetSkipping(QString* error);

    // A choice of how the book is shown (its `name`, such as "bookmarkMarks"); none until the
    // reader chose.
    std::optional<bool> shows(const QString& name) const;
    bool setShows(const QString& name, bool on, QString* error);

    // A choice of how text is read aloud, by `name`: "voice" (a voice's name), "rate", "pitch"
    // and "volume" (-100 to 100), "pauses" ("none", "short", "long"), "readText" (the text
    // spoken in place of the recordings); undefined until the reader chose.
    QJsonValue speech(const QString& name) const;
    // An undefined `value` forgets the choice.
    bool setSpeech(const QString& name, const QJsonValue& value, QString* error);
    // Forgets every choice of the voice (voice, rate, pitch, volume).
    bool forgetVoice(QString* error);

    // How the text pane shows the book (TextAppearance's keys); empty until the reader chose.
    QJsonObject textAppearance() const;
    // An empty `shown` forgets it.
    bool setTextAppearance(const QJsonObject& shown, QString* error);

    // The sound server's output the reading goes to (an AudioOutputs id); empty until the reader
    // chose one, and for the desktop's default.
    QString output() const;
    // Empty forgets it.
    bool setOutput(const QString& output, QString* error);

    // The online library the reader borrows from: its address and the reader's name there
    // (the password is in the desktop's secret store, never here); empty until the reader
    // logged on once.
    QString libraryAddress() const;
    QString libraryUser() const;
    bool setLibraryAccount(const QString& address, const QString& user, QString* error);
    // Plain http addresses the reader confirmed, each once for its library.
    bool plainHttpConfirmed(const QString& address) const;
    bool confirmPlainHttp(const QString& address, QString* error);
    // Forgets the library's address, name and confirmations.
    bool forgetLibrary(QString* error);

    static constexpr int kVersion = 1;

  private:
    // A yes-or-no choice `name` in the file's object `group` ("skip", "view").
    std::optional<bool> flag(const char* group, const QString& name) const;
    bool setFlag(const char* group, const QString& name, bool on, QString* error);
    void load();
    bool update(const std::function<void()>& change, QString* error);

    ReaderJsonFile file_;
    QJsonObject root_;  // what the file holds, as last read and changed
};

}  // namespace orvalle
