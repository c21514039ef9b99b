// The reading session's commands, without a window: the five buttons and the automatic advance
// from one entry to the next, the speed, phrase and ten-second moves, headings and pages, go to
// time, the links of the text, Back and Forward, Where Am I, Find Next and Previous, what the
// reading passes over, and the reader's place in each book, kept and resumed. It holds the book's
// content files, each parsed once. It answers in words through `said` (every sentence made by
// Spoken or here), and asks the window, which holds the list, to show or read a section.
#pragma once

#include "book.h"
#include "book_search.h"
#include "bookmarks.h"
#include "jump_history.h"
#include "reading.h"
#include "text_lookup.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillo {
struct _CQuilloCDHandler;
namespace platform {
class MathSpeech;
}
}  // namespace quillo

namespace orvalle {

class LibraryAccounts;
class LibrarySync;
class ReaderChoices;

class Session : public QObject {
    Q_OBJECT
  public:
    // `book` and `reading` outlive it (the session fills the book at each disc's arrival);
    // `selected` is the entry the reader chose in the list, if any, which is where a command starts
    // when nothing is being read, and `select` moves that choice.
    Session(Book& book, Reading& reading, std::function<std::optional<std::size_t>()> selected,
            std::function<void(std::size_t)> select, QObject* parent = nullptr);
    ~Session() override;

    // The drive's contents go (a new disc, or the window closing): a search of them ends, the
    // place in them is kept, and nothing of them is read on. True when they were being read.
    bool bookGoing();
    // The drive's new contents, read from the disc manager into the book (split into sentences
    // where they are read aloud) and handed to the reading.
    void bookArrived(quillo::_CQuilloCDHandler* manager);

    // The five buttons. Play reads the selected entry (from the place Play starts at, when it is
    // in that entry) and the book on from there; Next and Previous read the entry after or
    // before the one selected.
    void play();
    void next();
    void previous();
    // Stop: what `stopsFirst` stops instead, when it says it stopped something (a book being
    // opened), else the reading.
    void stop() {
        if (!stopsFirst_ || !stopsFirst_()) reading_.stop();
    }
    void setStopsFirst(std::function<bool()> stops) { stopsFirst_ = std::move(stops); }
    void pauseOrResume() { reading_.pauseOrResume(); }
    // A section read to its end: the entry after it is selected and read a moment later
    // (`delayedPlay`), never from inside the reading's report; after the last, the first is
    // selected and `lastEnded` says so.
    void sectionEnded(std::size_t section);
    QTimer& delayedPlay() { return delayedPlay_; }
    // The moment later: the selected entry is read, which is no jump.
    void advance();
    // Where Play on the selected entry starts, when not at its start.
    const std::optional<Reading::Position>& startAt() const { return startAt_; }
    void setStartAt(std::optional<Reading::Position> at) { startAt_ = std::move(at); }
    // A book has just arrived: the entry to start with is selected, and Play starts where the
    // reader left it, else where its body matter starts. Returns the words that say where it
    // resumes, empty when it opens afresh.
    QString openAtItsPlace();
    // The place Play starts at stands paused, its phrase on view: Space reads on from there.
    void standAtStart();

    // The entry being read, else the one selected; none without a book.
    std::optional<std::size_t> currentSection() const;
    // The entry the reader chose in the list, if any.
    std::optional<std::size_t> selected() const { return selected_(); }
    const Book& book() const { return book_; }
    Reading& reading() { return reading_; }

    // The sound's volume, in percent of the recording's own (0 to the player's most): the
    // reader's, before any fade of the sleep timer. Said, unless `quietly` (the window's slider,
    // which a screen reader reads itself).
    int volume() const { return volume_; }
    void setVolume(int percent, bool quietly = false);

    // Speed: one step of 0.1 faster (> 0) or slower (< 0), from 0.5 to 4.0, or normal (0).
    void changeSpeed(int direction);
    // The speed nearest `speed` among the steps, said as changeSpeed says it.
    void setSpeed(double speed);
    double speed() const { return speed_; }

    void nextPhrase();
    void previousPhrase();
    void skipSeconds(double seconds);

    // Headings of the chosen level or above (1 to 6; 6 takes every heading).
    void nextHeading();
    void previousHeading();
    void setHeadingLevel(int level);
    void nextPage();
    void previousPage();
    // The page the book numbers so ("12", "xii", "A-3").
    void goToPage(const QString& page);

    // Reads from a time given in words (goToTime) or in seconds, into the section or the book.
    void goToTime(const QString& time, bool inBook);
    void goToSeconds(double seconds, bool inBook);

    // Reads from `to`, the reading's place before it kept for Back; false when the book has no
    // such place.
    bool jumpTo(const Reading::Position& to);
    // Remembers the reading's place for Back, before a jump made elsewhere.
    void jumpFrom();
    // Back to where the reading was before the last jump, and Forward again; each says where.
    void goBack();
    void goForward();
    // A new book: no jump to go back to.
    void forgetJumps() { jumps_.clear(); }

    // Where a link written in a phrase's text leads among the book's phrases; none: out of it.
    std::optional<Reading::Position> linkTarget(const TextLocation& from,
                                                const std::string& link) const;

    void whereAmI();

    // The book's content files, each parsed once, for the text shown, spoken and searched.
    ContentTexts& texts() { return texts_; }
    // Math in the text is spoken by the helper this command runs (MathSpeech::helperCommand),
    // started the first time a book's text holds math without words of its own; without one,
    // or when it cannot start, its tokens are read in order.
    void speakMathWith(std::vector<std::string> helper);

    // The words Find in Book last asked for.
    const QString& findWords() const { return findWords_; }
    void setFindWords(const QString& words) { findWords_ = words.trimmed(); }
    // Reads from the next place after the reading's (or the one before) that has the words, the
    // search going a few phrases at a time between the program's other events; false when no
    // words were asked for yet.
    bool findNext(bool forward);
    void stopFinding();
    // A place found, as the reader hears it: the entry's name and the words around it.
    QString hitText(std::size_t section, const std::string& context) const;
    // How long one step of a search may keep the window from its other events.
    static constexpr std::chrono::milliseconds kSearchStep{15};

    // What the reading passes over: a Skip menu kind ("pagenumber", "note" for notes and their
    // references, "sidebar", "prodnote", "annotation", "linenumber") is skipped as the reader
    // chose in `choices` (which outlives the session), else as the book says; else it is read.
    static const std::vector<QString>& skipKinds();
    void keepChoicesIn(ReaderChoices* choices) { choices_ = choices; }
    bool skips(const QString& kind) const;
    // The kinds the open book holds, as it says and as met while reading; the reading told what
    // to pass over. `forgetKinds`: a new book.
    const std::set<QString>& kindsHeld() const { return kindsHeld_; }
    void forgetKinds() { kindsHeld_.clear(); }
    void updateSkipping();
    // The reader's choice for `kind` kept (said; still held while the player runs when the file
    // cannot be written), or the book's choice again.
    void setSkipping(const QString& kind, bool skip);
    void useBookSkipping();
    // The description at length of the image at `image`: the texts its aria-describedby and
    // aria-details name, in its file; else a details right after it (but its summary); else
    // what a link right after it leads to, in a file the book reads from. Nothing when it has
    // none.
    std::optional<std::string> imageDescription(const TextLocation& image);
    // Whether an image's description (its alt text) is read aloud: yes until the reader chose
    // otherwise, kept in the choices; one not read is passed over as a skipped structure is.
    // False, said, when the choice cannot be kept.
    bool readsImageDescriptions() const;
    bool setReadsImageDescriptions(bool on);
    // Leaves the structure being read (a table, a list, a note...) and reads on after it.
    void leaveStructure();
    // Moves from the table cell that `phrases[from]` (a phrase of `section`, as the text pane
    // shows them) is in: to the next or previous cell with text in its row or its column, or to
    // the table's first or last. Says "Row 2, column 3", then the cell's column and row headers
    // where they differ from the cell moved from, then its text; while the reading is heard, or
    // where the cell is recorded, the reading goes on from the cell's first phrase instead of its
    // text being said. Returns that phrase (of `phrases`); none, said, at the table's edge or
    // outside any table.
    enum class TableMove { NextInRow, PreviousInRow, NextInColumn, PreviousInColumn, First, Last };
    std::optional<std::size_t> moveInTable(std::size_t section,
                                           const std::vector<TextLocation>& phrases,
                                           std::size_t from, TableMove move);
    // The contents of a details element are passed over while it is closed, as a browser hides
    // them: its summary is read, then "collapsed". Opened (by the book, or by the reader with
    // openDetails), all of it is read, until another book arrives.
    bool collapsed(const TextLocation& phrase);
    // The details whose summary a phrase is, while it is closed; empty otherwise.
    std::string closedSummary(const TextLocation& phrase);
    void openDetails(const std::string& details);
    // What is said of a phrase read aloud: its text, and after a closed details' summary,
    // "collapsed".
    std::string spokenText(const TextLocation& phrase);
    // "Table, 3 rows, 2 columns", then its caption, for the table a phrase is in; empty outside
    // any.
    QString tableSummary(const TextLocation& phrase);
    // The summary when the phrase read now is in a table the phrase read before it was not in;
    // empty otherwise.
    QString tableEntered(const TextLocation& phrase);
    // Reads the note of the note reference just read, then reads on after the reference.
    void readNote();

    // The reader's place in each book, kept in `store` (which outlives the session) while places
    // are remembered: a few seconds after a section starts, when a part or the book ends, and
    // when the book goes.
    void keepPlacesIn(BookmarkStore* store) { places_ = store; }
    // A new book is in the drive: its place is kept again, and there is no jump to go back to.
    void bookChanged();
    // The reading began a section (the place is kept a few seconds on), or read the book to its
    // end (it opens at its start next time).
    void sectionStarted();
    void bookFinished();
    void rememberPlace();
    // Turns remembering on or off (off forgets every place kept); false, said, when the file
    // could not be changed.
    bool setRemembersPlace(bool on);
    // Forgets the place kept in the book that is open; it opens at its start next time.
    void forgetThisBook();
    // Where the open book resumes, paused, and the words that say so; none when no place is kept.
    // A place whose section is no longer in the book (its files changed) is taken to the
    // nearest, its last section.
    struct Resume {
        Reading::Position at;
        QString said;
    };
    std::optional<Resume> resumePlace() const;

    // The reader's online-library accounts, one client each, for the library window and the
    // borrowed books alike.
    LibraryAccounts& libraryAccounts() { return *accounts_; }
    // Borrowed books' places and bookmarks kept in step with their libraries, through those
    // accounts, from `bookmarks` and `choices` (which outlive the session); `name` names a
    // bookmark that came from the library without a name. A place kept is sent on.
    LibrarySync& keepInStepWithLibraries(
        BookmarkStore& bookmarks, ReaderChoices& choices,
        std::function<QString(const BookmarkStore::Bookmark&)> name);
    // None until asked for.
    LibrarySync* librarySync() { return librarySync_.get(); }

  signals:
    // A details was opened: what it holds is read, and shown, from now on.
    void detailsOpened();
    // An answer for the reader, said at once.
    void said(const QString& text);
    // What is under way, shown and not said.
    void shown(const QString& text);
    // The window reads `section` from its start (a heading, a page), as Play on it does.
    void sectionAsked(std::size_t section);
    // The reading is about to go to `section`: the window shows it as the one read (`back`: a
    // place of Back or Forward, which is no new start).
    void jumping(std::size_t section, bool back);
    // Play is about to read `section`, by the reader's command or the automatic advance.
    void playing(std::size_t section);
    // The automatic advance went past the last entry.
    void lastEnded();
    void speedChanged();
    void volumeChanged(int percent);
    // What is read, where, how fast or how loud may have changed (the window passes on its
    // list's changes too): what the desktop's media controls show is looked at again.
    void changed();
    // The reader's place was kept in the bookmarks file.
    void placeKept();
    // What is skipped changed: the window's Skip menu shows it.
    void skippingChanged();

  private:
    void say(const QString& text);
    // Where a link from a phrase leads among the files the book reads from; none for any other.
    std::optional<TextLocation> textInBook(const TextLocation& from, const std::string& link) const;
    void saySpeed(int direction, double before);
    void findOn();
    void goThroughJumps(bool back);

    Book& book_;
    Reading& reading_;
    std::function<std::optional<std::size_t>()> selected_;
    std::function<void(std::size_t)> select_;
    std::function<bool()> stopsFirst_;
    QTimer delayedPlay_;
    bool advancing_ = false;  // the play under way is the automatic advance, no jump
    std::optional<Reading::Position> startAt_;
    double speed_ = 1.0;
    int volume_ = 0;
    int headingLevel_ = 6;
    JumpHistory jumps_;
    ContentTexts texts_;
    std::unique_ptr<quillo::platform::MathSpeech> math_;
    std::shared_ptr<const TextTable> tableRead_;  // the table the phrase read last is in
    std::set<std::string> openedDetails_;         // file#identity of each details opened
    QString findWords_;
    std::unique_ptr<BookSearch> finding_;  // Find Next or Previous under way
    bool findForward_ = true;
    QTimer findStep_;  // each tick searches on for a moment
    ReaderChoices* choices_ = nullptr;
    std::set<QString> kindsHeld_;
    BookmarkStore* places_ = nullptr;
    QTimer keepPlace_;             // the place is kept a few seconds after a section starts
    bool finished_ = false;        // read to its end: it opens at its start again
    bool placeForgotten_ = false;  // the reader asked for this book's place to be forgotten
    std::unique_ptr<LibraryAccounts> accounts_;
    std::unique_ptr<LibrarySync> librarySync_;
};

}  // namespace orvalle
