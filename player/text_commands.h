// What the reader does from the text pane, and from the phrase being read: moving by kind of
// paragraph and link and by table cell, reading from the caret (a link followed, a note read, a
// details opened), reading the selection or an image's description, and what is told as each
// phrase starts. The window makes its menu entries and keys from these; each answers in words.
#pragma once

#include "book.h"
#include "book_pane.h"
#include "session.h"

#include <QCoreApplication>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>

namespace orvalle {

class StatusLine;
class Voice;

class TextCommands {
    Q_DECLARE_TR_FUNCTIONS(TextCommands)
  public:
    // All of them outlive it; `shownSection` is the section whose text the pane holds.
    TextCommands(BookPane& pane, Session& session, Voice& voice, StatusLine& status,
                 const Book& book, std::function<std::optional<std::size_t>()> shownSection);

    // The pane's moves to a kind of paragraph or link; a table entered is told by its size.
    void moveTo(BookPane::Kind kind, bool forward);
    // A move by cell, from the caret while the reader is in the text pane, else from the phrase
    // being read; the caret follows, unless the reading is heard and goes there.
    void moveInTable(Session::TableMove move);
    // Reads from the phrase at the caret: where a link at the caret leads, a note reference's
    // note, or what a closed details holds, opening it.
    void readFromCaret();
    // What is selected in the pane, alone, in the reader's voice.
    void readSelection();
    // The description at length of the image at the caret while the reader is in the pane,
    // else of the one being read.
    void readImageDescription();
    // As a phrase starts: a table the reading enters is told by its size and caption, and a
    // recorded summary of a closed details by the word a spoken one ends with.
    void phraseStarted();

  private:
    void say(const QString& text);
    BookPane& pane_;
    Session& session_;
    Voice& voice_;
    StatusLine& status_;
    const Book& book_;
    std::function<std::optional<std::size_t>()> shownSection_;
};

}  // namespace orvalle
