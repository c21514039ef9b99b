// frmCD, the player's main window: the list of tracks or sections, five playback buttons, the
// book's text, the volume, the status bar and the menus. It owns drive 0 (the Disc) and the media
// player; what the manager holds it reads into a Book, and the Reading of that book plays it.
// The window shows what the reading reports and forwards the reader's commands.
#pragma once

#include "announcer.h"
#include "book.h"
#include "book_pane.h"
#include "bookmarking.h"
#include "bookmarks.h"
#include "bookmarks_dialog.h"
#include "commands.h"
#include "main_controls.h"
#include "media_player.h"
#include "reading.h"
#include "session.h"
#include "skip_menu.h"
#include "status_line.h"
#include "text_appearance.h"
#include "text_lookup.h"
#include "voice.h"

#include <quillo/client.h>

#include <QMainWindow>
#include <QPalette>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

class QAction;
class QDialog;
class QDragEnterEvent;
class QDropEvent;
class QKeyEvent;
class QMenu;
class QListWidget;

namespace orvalle {

class TextCommands;

class ReaderChoices;
class FrmHelp;
class LibraryDialog;
class OutputChoice;
class Disc;
class HighContrastSetting;

struct FrmCDOptions {
    bool playOnFirstGotCD = false;  // play the first entry once the first GotCD is handled
    bool printStatus = false;       // print every status bar text on standard output
    bool quitAtEnd = false;         // quit once the last entry has played
    QString bookmarksFile;          // empty: $XDG_DATA_HOME/orvalle-daisy/bookmarks.json
    QString choicesFile{};          // empty: $XDG_CONFIG_HOME/orvalle-daisy/choices.json
    // The book named on the command line, which drive 0 holds: kept in Recent Books once read.
    QString commandLineBook{};
};

class FrmCD : public QMainWindow {
    Q_OBJECT
  public:
    using Options = FrmCDOptions;

    // Loads the window: creates the disc manager (which checks CD drive 0; GotCD follows from the
    // event loop), sets the slider to the player's volume and adds the key hints to the menu.
    // `speech` speaks the phrases that have text and no recording; without it they are passed over.
    explicit FrmCD(std::unique_ptr<quillo::platform::IMediaPlayer> wmp, Options options = {},
                   std::unique_ptr<quillo::platform::ISpeechEngine> speech = nullptr);
    ~FrmCD() override;

    // The playback commands.
    void Play() { session_.play(); }
    void Next() { session_.next(); }
    void Previous() { session_.previous(); }
    void Stop() { session_.stop(); }
    void PauseResume() { session_.pauseOrResume(); }

    // Handlers of the manager's events, of the delayed-play timer and of the status text.
    void mCDManager_GotCD();
    void wmp_StatusChange();
    void tmrDelayedPlay_Timer() { session_.advance(); }
    // What the reading reports.
    void reading_SectionStarted(std::size_t section);
    void reading_SectionWithoutAudio(std::size_t section);
    void reading_RecordingMissing(std::size_t section);
    void reading_CouldNotPlay(std::size_t section, const std::string& message);
    void reading_Finished();
    // --quit-at-end: the program leaves once what was played has been heard.
    void quitAtEnd();
    static constexpr int kPlayOutMs = 500;
    void reading_PartEnded(std::size_t first);
    Session& session() { return session_; }

    // The controls, for tests and for the accessibility checks.
    MainControls& controls() const { return *controls_; }
    QListWidget* lstTracks() const { return controls_->lstTracks(); }
    BookPane* txtText() const { return controls_->txtText(); }
    QString statusText() const { return status_->text(); }
    Announcer* announcer() const { return status_->announcer(); }
    QAction* menuAction(const QString& name) const;
    FrmHelp* helpWindow() const;

    // Menu and help commands.
    void showManual();
    void showAbout();

    // Opening a book without a CD (File > Open Book, Open Book Folder, Recent Books, or dropped
    // on the window): `location` takes drive 0's place, as a new disc would.
    void askToOpen(bool folder);
    void openLocation(const QString& location);
    // Opens a location chosen in a dialog once this window is active again, where a screen
    // reader hears what it says; at the latest after `wait` ms, and then what was said is said
    // again when the window becomes active.
    void openWhenActive(const QString& location, int wait = 3000);
    // The reading commands beyond the five buttons are the session's (session()): speed,
    // phrases, headings, pages, times, Back and Forward, Where Am I, skips, the volume. The
    // window asks for a page number, or for a time into the section or the book.
    void askForPage();
    void askForTime(bool inBook);
    // The bookmarks' commands are Bookmarking's (bookmarking()), and their dialogs
    // BookmarkDialogs'.
    Bookmarking& bookmarking() { return *bookmarking_; }
    BookmarkDialogs& bookmarkDialogs() { return *bookmarkDialogs_; }
    // Find in Book: asks for words and lists where the book's text has them; Find Next (or
    // Previous) reads from the next place after the reading's (or the one before) that has the
    // words last asked for.
    void findInBook();
    void findNext(bool forward);
    // Whether bookmarked phrases are marked in the text pane (the reader's choice, kept).
    void setShowsBookmarkMarks(bool on);
    BookmarkStore& bookmarks() { return *bookmarks_; }
    ReaderChoices& choices() { return *choices_; }

    // How the text pane shows the book; `keep`: kept as the reader's choice.
    void showTextAppearance();
    void setAppearance(const TextAppearance& shown, bool keep);

    // Voice and rest.
    void showSpeechSettings();
    Voice& voice() { return *voice_; }
    void setKeyDescriber(bool on);
    bool describesKeys() const { return commands_->describing(); }
    // The menus' commands, which the desktop's media controls run too.
    const Commands& commands() const { return *commands_; }

    // The volume's most, in percent: 100 is the recording's own loudness, up to 400 (+12 dB)
    // for quiet books.
    static constexpr int kMaxVolume = quillo::platform::IMediaPlayer::kMaxVolume;

    // File > Online Library: the bookshelf of the library the reader borrows from.
    void showOnlineLibrary();
    LibraryDialog* libraryDialog() const;

  signals:
    // What the reading, the entry, the book, the speed or the volume is has changed.
    void changed();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void buildControls();
    void buildMenus();
    void AddShortcutHints();
    void Form_Resize();
    // The window's commands, each once, in their menus' order.
    std::vector<Command> commandTable();
    void fillSleepMenu(QMenu* sleep);
    // What a key does, as the key describer says it; empty: a key that only moves around.
    QString keyDescription(const QKeyEvent* key, QWidget* focus) const;
    // Marks the bookmarked phrases of the section shown, and the phrase being read, in the text.
    void showBookmarkMarks();
    void locationShown();
    // What the window does with the place and bookmarks a borrowed book keeps at its library.
    void connectLibrarySync();
    using Announce = StatusLine::Announce;
    void showSectionText(std::size_t section);

    std::unique_ptr<quillo::platform::IMediaPlayer> wmp_;
    std::unique_ptr<quillo::platform::ISpeechEngine> speech_;  // before reading_, which uses it
    Book book_;  // what the drive holds, read at each GotCD; before reading_, which reads it
    Reading reading_{*wmp_};
    // The reading's commands, which start from the list's selection when nothing is read.
    Session session_{book_, reading_,
                     [this]() -> std::optional<std::size_t> {
                         if (controls_->selectedIndex() < 0) return std::nullopt;
                         return static_cast<std::size_t>(controls_->selectedIndex());
                     },
                     [this](std::size_t section) { controls_->select(static_cast<int>(section)); }};
    std::vector<quillo::platform::Connection> readingConnections_;  // before reading_ goes
    Options options_;
    std::unique_ptr<Disc> disc_;  // drive 0: the disc manager and a location opened in its place
    bool firstGotCDHandled_ = false;
    QString playingEntry_;  // the list entry last started, which the status names
    std::optional<std::size_t> shownSection_;  // whose text the text pane holds
    std::unique_ptr<Commands> commands_;       // the menus, the keys and what the describer says
    std::unique_ptr<BookmarkStore> bookmarks_;
    std::unique_ptr<Bookmarking> bookmarking_;  // over bookmarks_ and session_
    BookmarkDialogs* bookmarkDialogs_ = nullptr;
    std::unique_ptr<ReaderChoices> choices_;
    std::unique_ptr<Voice> voice_;                // over speech_, reading_, session_ and choices_
    std::unique_ptr<TextCommands> textCommands_;  // over the pane, session_ and voice_
    SkipMenu* skipMenu_ = nullptr;
    QString chosenLocation_;        // chosen in a dialog, opened once this window is active again
    QPointer<QDialog> findDialog_;  // Find in Book, while it is open
    std::unique_ptr<HighContrastSetting> contrast_;
    QPalette desktopPalette_;  // the palette the desktop gave, for when high contrast goes off

    MainControls* controls_ = nullptr;
    StatusLine* status_ = nullptr;  // the status bar's text, and what of it is said
    QPointer<FrmHelp> frmHelp_;
    std::unique_ptr<OutputChoice> output_;  // over wmp_ and choices_, which outlive it
    QPointer<LibraryDialog> libraryDialog_;
};

}  // namespace orvalle
