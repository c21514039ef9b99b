// The main window's commands, each once, in the order of its menus: what the menus show, which
// keys act and what the key describer says are all made from this table (commands.h).
#include "bookmarking.h"
#include "bookmarks.h"
#include "choices.h"
#include "disc.h"
#include "frm_cd.h"
#include "output_menu.h"
#include "recent_books.h"
#include "text_commands.h"
#include "voice.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QPushButton>
#include <QSlider>

namespace orvalle {

// Builds the table of the window's commands and fills the sleep timer's submenu. Rows are tied
// together by name: a command names the menu it stands in, and that menu's own row is added before
// it. Small local helpers make the common kinds of row, and fields they have no parameter for are
// set afterwards, before the row is added. Little happens while the table is built; the work is in
// closures that run later and call the session, the voice, the bookmarks or a dialog. The playback
// buttons are fetched from controls_ during the building, so controls_ must exist by then.
std::vector<Command> FrmCD::commandTable() {
    using Keys = Command::Keys;
    const auto key = [](QKeyCombination combination) {
        return QList<QKeyCombination>{combination};
    };
    // A command whose key works wherever the focus is in this window.
    const auto command = [](const char* menu, const char* name, const QString& caption,
                            QList<QKeyCombination> keys, std::function<void()> run,
                            Keys how = Keys::Window) {
        // The keys and the closure are moved in, as both are passed by value. A caller that names
        // no key mode gets Keys::Window; zooming asks for Keys::Shortcut and the text pane's
        // commands for Keys::Text.
        Command c;
        c.menu = menu;
        c.name = name;
        c.caption = caption;
        c.keys = std::move(keys);
        c.how = how;
        c.run = std::move(run);
        return c;
    };
    // A playback button's command, whose keys act as long as its button is enabled.
    const auto button = [&command](const char* name, const QString& caption, QPushButton* pressed,
                                   QList<QKeyCombination> keys, const char* hint,
                                   std::function<void()> run) {
        Command c =
            command("mnuControls", name, caption, std::move(keys), std::move(run), Keys::Button);
        // The closure holds the button and asks it afresh at each call, so the answer follows the
        // button as it is enabled and disabled, not as it stood when the table was built.
        c.can = [pressed] { return pressed->isEnabled(); };
        c.hint = hint;
        return c;
    };
    // A yes-or-no entry: `set` is given its new state, and saying false puts the entry back.
    const auto toggle = [this, &command](const char* menu, const char* name, const QString& caption,
                                         std::function<bool(bool)> set) {
        // The entry must already show its new state when this runs, since isChecked() is what
        // `set` receives. If the reader turns an entry on and set(true) returns false, the entry
        // is switched off again. Doing so with setChecked() emits toggled() but not triggered().
        // The name is captured as a pointer and so has to outlive the table, which the string
        // literals given by the callers do.
        Command c = command(menu, name, caption, {}, [this, name, set] {
            QAction* entry = menuAction(QString::fromLatin1(name));
            if (entry != nullptr && !set(entry->isChecked()))
                entry->setChecked(!entry->isChecked());
        });
        c.checkable = true;
        return c;
    };
    // The action is looked up by name at each call, not once while the table is being built. An
    // entry that cannot be found counts as unchecked.
    const auto checked = [this](const char* name) {
        const QAction* entry = menuAction(QString::fromLatin1(name));
        return entry != nullptr && entry->isChecked();
    };

    std::vector<Command> table;
    // Takes its row by value, so a row held in a local variable is copied in. Any change to such a
    // variable has to come before its add(), as a later one would not reach the table.
    const auto add = [&table](Command c) { table.push_back(std::move(c)); };

    add(Command::submenu(nullptr, "mnuFile", tr("&File")));
    add(command("mnuFile", "mnuFileOpen", tr("&Open Book..."), key(Qt::CTRL | Qt::Key_O),
                [this] { askToOpen(false); }));
    add(command("mnuFile", "mnuFileOpenFolder", tr("Open Book &Folder..."),
                key(Qt::CTRL | Qt::SHIFT | Qt::Key_O), [this] { askToOpen(true); }));
    add(command("mnuFile", "mnuFileLibrary", tr("Online &Library..."), key(Qt::CTRL | Qt::Key_L),
                [this] { showOnlineLibrary(); }));
    add(Command::submenu("mnuFile", "mnuFileRecent", tr("&Recent Books"), [this](QMenu* menu) {
        // The list is made when the submenu's filler is called, because it needs the menu it is to
        // stand in. A chosen book goes straight to openLocation(), and what the list has to say
        // goes through the status line.
        auto* recent = new RecentBooks(menu, *bookmarks_);
        connect(recent, &RecentBooks::chosen, this, &FrmCD::openLocation);
        connect(recent, &RecentBooks::said, this,
                [this](const QString& text) { status_->say(text, Announce::Always); });
    }));
    add(Command::separator("mnuFile"));
    Command exit = command("mnuFile", "mnuFileExit", tr("E&xit"), {}, [this] { close(); });
    // The media name is set on six rows: this one and the five playback commands.
    exit.media = "Quit";
    add(exit);

    // The five buttons' keys: Ctrl+Left and Ctrl+Right with any other modifiers held too, and
    // kept from the focused control; Return, Space and Escape reach the focused control as well.
    add(Command::submenu(nullptr, "mnuControls", tr("&Controls")));
    Command previous = button("mnuControlsPrevious", tr("P&revious"), controls_->cmdPrevious(),
                              key(Qt::CTRL | Qt::Key_Left), "Ctrl+Left", [this] { Previous(); });
    previous.media = "Previous";
    add(previous);
    // Qt tells the main Return key from the keypad's Enter, so both are listed for Play to answer
    // to either. The hint names Return alone.
    Command play = button("mnuControlsPlay", tr("&Play"), controls_->cmdPlay(),
                          {QKeyCombination(Qt::Key_Return), QKeyCombination(Qt::Key_Enter)},
                          "Return", [this] { Play(); });
    play.passesOn = true;
    play.media = "Play";
    add(play);
    Command next = button("mnuControlsNext", tr("&Next"), controls_->cmdNext(),
                          key(Qt::CTRL | Qt::Key_Right), "Ctrl+Right", [this] { Next(); });
    next.media = "Next";
    add(next);
    // button() gives this row a test of the Stop button alone, which is replaced below before the
    // row is added.
    Command stop = button("mnuControlsStop", tr("&Stop"), controls_->cmdStop(),
                          key(QKeyCombination(Qt::Key_Escape)), "Escape", [this] { Stop(); });
    // Escape also stops a book being opened.
    stop.can = [this] { return controls_->cmdStop()->isEnabled() || disc_->opening(); };
    stop.passesOn = true;
    stop.media = "Stop";
    add(stop);
    Command pause = button("mnuControlsPause", tr("Pa&use"), controls_->cmdPause(),
                           key(QKeyCombination(Qt::Key_Space)), "Space", [this] { PauseResume(); });
    pause.passesOn = true;
    // The caption says only Pause, while the command both pauses and goes on, so it has a
    // description of its own.
    pause.described = tr("Pause or go on");
    pause.media = "Pause";
    add(pause);
    // This does not change the volume. It moves the focus to the slider, whose own keys then set
    // it, and gives the focus reason Qt uses for a shortcut.
    add(command("mnuControls", "mnuControlsVolume", tr("&Volume"), {},
                [this] { controls_->sliVolume()->setFocus(Qt::ShortcutFocusReason); }));
    add(Command::separator("mnuControls"));
    // The number passed on is a direction, not a speed: +1 for faster, -1 for slower, and 0 for
    // the normal speed.
    add(command("mnuControls", "mnuControlsFaster", tr("&Faster"), key(Qt::CTRL | Qt::Key_Up),
                [this] { session_.changeSpeed(+1); }));
    add(command("mnuControls", "mnuControlsSlower", tr("S&lower"), key(Qt::CTRL | Qt::Key_Down),
                [this] { session_.changeSpeed(-1); }));
    add(command("mnuControls", "mnuControlsNormalSpeed", tr("Normal Spee&d"),
                key(Qt::CTRL | Qt::Key_Backspace), [this] { session_.changeSpeed(0); }));
    add(Command::separator("mnuControls"));
    // One key goes through the sleep timer's choices, as on a player in the hand; the menu
    // names each.
    add(Command::submenu("mnuControls", "mnuControlsSleep", tr("Sleep &Timer"),
                         [this](QMenu* sleep) { fillSleepMenu(sleep); }));
    add(command("mnuControlsSleep", "mnuControlsSleepNext", tr("&Next Choice"),
                key(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [this] { voice_->nextSleepChoice(); }));
    add(Command::submenu("mnuControls", "mnuControlsOutput", tr("&Output Device"),
                         [this](QMenu* menu) { new OutputMenu(menu, *output_); }));

    // Larger or smaller text in the text pane and the list, for this run of the player. The
    // menu's access key is W: V is the volume's and T the list's.
    add(Command::submenu(nullptr, "mnuView", tr("Vie&w")));
    // Calling zoom(+1) here does not zoom. It returns the closure that the command keeps and runs
    // later, which is why the direction is captured by value: the parameter is gone by then. The
    // pane controls return the words to be said after the change. As with speed, 0 means back to
    // normal.
    const auto zoom = [this](int direction) {
        return [this, direction] { status_->say(controls_->zoom(direction), Announce::Always); };
    };
    // Two combinations are needed because on many keyboards plus is typed as Shift with the equals
    // key; with Ctrl+Equal the reader can zoom in without holding Shift.
    add(command("mnuView", "mnuViewZoomIn", tr("Zoom &In"),
                {Qt::CTRL | Qt::Key_Plus, Qt::CTRL | Qt::Key_Equal}, zoom(+1), Keys::Shortcut));
    add(command("mnuView", "mnuViewZoomOut", tr("Zoom &Out"), key(Qt::CTRL | Qt::Key_Minus),
                zoom(-1), Keys::Shortcut));
    add(command("mnuView", "mnuViewNormalSize", tr("&Normal Size"), key(Qt::CTRL | Qt::Key_0),
                zoom(0), Keys::Shortcut));
    add(command("mnuView", "mnuViewAppearance", tr("Text &Appearance..."),
                key(Qt::CTRL | Qt::SHIFT | Qt::Key_A), [this] { showTextAppearance(); }));
    add(Command::separator("mnuView"));
    // This row is not made with toggle(), as there is no answer from setShowsBookmarkMarks() to
    // put the entry back by. The helper `checked` is captured by copy, since the local one is gone
    // when the command runs; it holds nothing but the window and so stays usable.
    Command marks =
        command("mnuView", "mnuViewBookmarkMarks", tr("Show &Bookmarks in Text"), {},
                [this, checked] { setShowsBookmarkMarks(checked("mnuViewBookmarkMarks")); });
    marks.checkable = true;
    add(marks);
    add(toggle("mnuView", "mnuViewImageDescriptions", tr("Read Image &Descriptions"),
               [this](bool on) { return session_.setReadsImageDescriptions(on); }));

    add(Command::submenu(nullptr, "mnuGo", tr("&Go")));
    // Phrases go down and up, as they stand in the text pane, and time right and left.
    add(command("mnuGo", "mnuGoNextPhrase", tr("Next P&hrase"), key(Qt::ALT | Qt::Key_Down),
                [this] { session_.nextPhrase(); }));
    add(command("mnuGo", "mnuGoPreviousPhrase", tr("Previous Phr&ase"), key(Qt::ALT | Qt::Key_Up),
                [this] { session_.previousPhrase(); }));
    add(command("mnuGo", "mnuGoForward", tr("&Forward 10 Seconds"), key(Qt::ALT | Qt::Key_Right),
                [this] { session_.skipSeconds(10); }));
    add(command("mnuGo", "mnuGoBack", tr("&Back 10 Seconds"), key(Qt::ALT | Qt::Key_Left),
                [this] { session_.skipSeconds(-10); }));
    add(Command::separator("mnuGo"));
    add(command("mnuGo", "mnuGoNextHeading", tr("Next Headi&ng"), key(Qt::CTRL | Qt::Key_H),
                [this] { session_.nextHeading(); }));
    add(command("mnuGo", "mnuGoPreviousHeading", tr("Prev&ious Heading"),
                key(Qt::CTRL | Qt::SHIFT | Qt::Key_H), [this] { session_.previousHeading(); }));
    add(Command::submenu("mnuGo", "mnuGoHeadingLevel", tr("Heading &Level")));
    // Indexed by level less one, so the order must stay that of the levels.
    static const char* const levelNames[] = {"mnuGoHeadingLevel1", "mnuGoHeadingLevel2",
                                             "mnuGoHeadingLevel3", "mnuGoHeadingLevel4",
                                             "mnuGoHeadingLevel5", "mnuGoHeadingLevel6"};
    // Qt's digit keys have consecutive values, so Key_0 + 3 is Key_3: level 3 gets Ctrl+3 and the
    // name at index 2, mnuGoHeadingLevel3. Ctrl+0 is not reached, which matters because it is
    // Normal Size in the View menu. The level is captured by value, so each command keeps its own
    // number and not the loop's last one.
    for (int level = 1; level <= 6; ++level)
        add(command("mnuGoHeadingLevel", levelNames[level - 1],
                    level == 6 ? tr("Level &6 (All Headings)") : tr("Level &%1").arg(level),
                    key(Qt::CTRL | Qt::Key(Qt::Key_0 + level)),
                    [this, level] { session_.setHeadingLevel(level); }));
    add(Command::separator("mnuGo"));
    add(command("mnuGo", "mnuGoNextPage", tr("Next &Page"), key(Qt::CTRL | Qt::Key_PageDown),
                [this] { session_.nextPage(); }));
    add(command("mnuGo", "mnuGoPreviousPage", tr("P&revious Page"), key(Qt::CTRL | Qt::Key_PageUp),
                [this] { session_.previousPage(); }));
    add(command("mnuGo", "mnuGoToPage", tr("Go &to Page..."), key(Qt::CTRL | Qt::Key_G),
                [this] { askForPage(); }));
    add(command("mnuGo", "mnuGoToTime", tr("Go to Ti&me in Section..."), key(Qt::CTRL | Qt::Key_T),
                [this] { askForTime(false); }));
    add(command("mnuGo", "mnuGoToBookTime", tr("Go to Time in Boo&k..."),
                key(Qt::CTRL | Qt::SHIFT | Qt::Key_T), [this] { askForTime(true); }));
    add(Command::separator("mnuGo"));
    // Back and Forward as a web browser's Backspace once was: Alt with Left and Right moves in
    // time.
    add(command("mnuGo", "mnuGoBackJump", tr("Ba&ck"), key(QKeyCombination(Qt::Key_Backspace)),
                [this] { session_.goBack(); }));
    // Backspace serves three commands, told apart by the modifier: alone it goes back, with Shift
    // forward, and with Ctrl it sets the normal speed.
    add(command("mnuGo", "mnuGoForwardJump", tr("F&orward"), key(Qt::SHIFT | Qt::Key_Backspace),
                [this] { session_.goForward(); }));
    add(Command::separator("mnuGo"));
    add(command("mnuGo", "mnuGoFind", tr("Fin&d in Book..."), key(Qt::CTRL | Qt::Key_F),
                [this] { findInBook(); }));
    // When the session's own search returns false, the window's findNext() opens the Find in Book
    // dialog, so F3 and Shift+F3 lead there too.
    add(command("mnuGo", "mnuGoFindNext", tr("Find Ne&xt"), key(QKeyCombination(Qt::Key_F3)),
                [this] { findNext(true); }));
    add(command("mnuGo", "mnuGoFindPrevious", tr("Find Pre&vious"), key(Qt::SHIFT | Qt::Key_F3),
                [this] { findNext(false); }));
    // Keys of the text pane alone, as a web page's for a screen reader's reader: letters that
    // type nothing in read-only text. Chosen from the menu, they act in the pane too.
    add(Command::submenu("mnuGo", "mnuGoText", tr("Text &Structure")));
    // One row makes two commands, a next and a previous one. The captions are QStrings because
    // they are translated as the table is built, while the names stay plain literals that
    // menuAction() can look up.
    struct Structure {
        QString next, previous;
        const char *nextName, *previousName;
        Qt::Key key;
        BookPane::Kind kind;
    };
    // Each key stands for the letter alone going forward and for Shift with the letter going back:
    // H is the next heading and Shift+H the previous one. A kind added here needs a letter no
    // other row uses, as well as two names of its own.
    const Structure structures[] = {
        {tr("Next &Heading in Text"), tr("Previous H&eading in Text"), "mnuGoTextNextHeading",
         "mnuGoTextPreviousHeading", Qt::Key_H, BookPane::Kind::Heading},
        {tr("Next &Link in Text"), tr("Previous L&ink in Text"), "mnuGoTextNextLink",
         "mnuGoTextPreviousLink", Qt::Key_K, BookPane::Kind::Link},
        {tr("Next Li&st in Text"), tr("Previous Lis&t in Text"), "mnuGoTextNextList",
         "mnuGoTextPreviousList", Qt::Key_L, BookPane::Kind::List},
        {tr("Next T&able in Text"), tr("Previous Ta&ble in Text"), "mnuGoTextNextTable",
         "mnuGoTextPreviousTable", Qt::Key_T, BookPane::Kind::Table},
        {tr("Next &Note Reference in Text"), tr("Previous N&ote Reference in Text"),
         "mnuGoTextNextNote", "mnuGoTextPreviousNote", Qt::Key_N, BookPane::Kind::Note},
    };
    for (const Structure& s : structures) {
        // The kind is copied out of the row so that the closures can hold it by value. The array
        // is local, and a reference to its row would dangle once the table is returned.
        const BookPane::Kind kind = s.kind;
        add(command(
            "mnuGoText", s.nextName, s.next, key(QKeyCombination(s.key)),
            [this, kind] { textCommands_->moveTo(kind, true); }, Keys::Text));
        add(command(
            "mnuGoText", s.previousName, s.previous, key(Qt::SHIFT | s.key),
            [this, kind] { textCommands_->moveTo(kind, false); }, Keys::Text));
    }
    add(Command::separator("mnuGoText"));
    add(command(
        "mnuGoText", "mnuGoTextReadFromHere", tr("&Read from Here"), key(Qt::CTRL | Qt::Key_Return),
        [this] { textCommands_->readFromCaret(); }, Keys::Text));
    // A table cell by cell, as a screen reader moves through one: in the text pane, or from the
    // phrase being read.
    add(Command::submenu("mnuGo", "mnuGoTable", tr("Table Rows and Col&umns")));
    // Unlike the structures above, each row makes a single command, because each direction has a
    // key of its own.
    struct TableCommand {
        const char* name;
        QString text;
        Qt::Key key;
        Session::TableMove move;
    };
    const TableCommand tableCommands[] = {
        {"mnuGoTableNextInRow", tr("Next Cell in &Row"), Qt::Key_Right,
         Session::TableMove::NextInRow},
        {"mnuGoTablePreviousInRow", tr("Previous Cell in R&ow"), Qt::Key_Left,
         Session::TableMove::PreviousInRow},
        {"mnuGoTableNextInColumn", tr("Next Cell in &Column"), Qt::Key_Down,
         Session::TableMove::NextInColumn},
        {"mnuGoTablePreviousInColumn", tr("Previous Cell in Colu&mn"), Qt::Key_Up,
         Session::TableMove::PreviousInColumn},
        {"mnuGoTableFirst", tr("&First Cell"), Qt::Key_Home, Session::TableMove::First},
        {"mnuGoTableLast", tr("&Last Cell"), Qt::Key_End, Session::TableMove::Last},
    };
    for (const TableCommand& c : tableCommands) {
        // Copied for the same reason as the kind above: the closure outlives the local array.
        const Session::TableMove move = c.move;
        // The key mode is left at Keys::Window, so these keys act wherever the focus is in the
        // window, while the structure letters are bound to the text pane.
        add(command("mnuGoTable", c.name, c.text, key(Qt::CTRL | Qt::ALT | c.key),
                    [this, move] { textCommands_->moveInTable(move); }));
    }
    add(Command::separator("mnuGo"));
    // What the reader selected in the text pane, alone, in the reader's voice.
    add(command("mnuGo", "mnuGoReadSelection", tr("Read S&election"),
                {Qt::CTRL | Qt::SHIFT | Qt::Key_Return, Qt::CTRL | Qt::SHIFT | Qt::Key_Enter},
                [this] { textCommands_->readSelection(); }));
    // An image's description at length: the one at the caret while the reader is in the text
    // pane, else the one being read.
    add(command("mnuGo", "mnuGoImageDescription", tr("Read Ima&ge Description"),
                key(Qt::CTRL | Qt::SHIFT | Qt::Key_D),
                [this] { textCommands_->readImageDescription(); }));
    add(command("mnuGo", "mnuGoWhereAmI", tr("&Where Am I"), key(Qt::CTRL | Qt::Key_I),
                [this] { session_.whereAmI(); }));

    add(Command::submenu(nullptr, "mnuBookmarks", tr("&Bookmarks")));
    add(command("mnuBookmarks", "mnuBookmarksSet", tr("&Set Bookmark"), key(Qt::CTRL | Qt::Key_B),
                [this] { bookmarking_->set(); }));
    add(command("mnuBookmarks", "mnuBookmarksList", tr("&Bookmarks..."),
                key(Qt::CTRL | Qt::SHIFT | Qt::Key_B), [this] { bookmarkDialogs_->showList(); }));
    add(command("mnuBookmarks", "mnuBookmarksNext", tr("&Next Bookmark"),
                key(Qt::CTRL | Qt::Key_Period), [this] { bookmarking_->next(true); }));
    add(command("mnuBookmarks", "mnuBookmarksPrevious", tr("&Previous Bookmark"),
                key(Qt::CTRL | Qt::Key_Comma), [this] { bookmarking_->next(false); }));
    add(command("mnuBookmarks", "mnuBookmarksExport", tr("&Export Bookmarks..."),
                key(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
                [this] { bookmarkDialogs_->askToExport(); }));
    add(Command::separator("mnuBookmarks"));
    // Made with toggle(), so if the session answers false the check mark goes back to what it was
    // and the menu does not show a setting that was not taken.
    add(toggle("mnuBookmarks", "mnuBookmarksRemember", tr("&Remember My Place"),
               [this](bool on) { return session_.setRemembersPlace(on); }));
    add(command("mnuBookmarks", "mnuBookmarksForget", tr("&Forget This Book"),
                key(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete), [this] { session_.forgetThisBook(); }));

    // The kinds of structure the book holds come first, as the book is read (SkipMenu).
    // S is the Stop button's access key.
    add(Command::submenu(nullptr, "mnuSkip", tr("S&kip"),
                         [this](QMenu* menu) { skipMenu_ = new SkipMenu(menu, session_); }));
    // The two separators set Book's Choice off on its own, between the kinds of structure and the
    // commands that act on the place being read.
    add(Command::separator("mnuSkip"));
    add(command("mnuSkip", "mnuSkipBookChoice", tr("&Book's Choice"), {},
                [this] { session_.useBookSkipping(); }));
    add(Command::separator("mnuSkip"));
    add(command("mnuSkip", "mnuSkipLeave", tr("&Leave Structure"), key(Qt::CTRL | Qt::Key_E),
                [this] { session_.leaveStructure(); }));
    add(command("mnuSkip", "mnuSkipReadNote", tr("Read &Note"), key(Qt::CTRL | Qt::Key_N),
                [this] { session_.readNote(); }));

    // E: the other letters of the name are the buttons', the list's and the other menus'.
    add(Command::submenu(nullptr, "mnuVoice", tr("Voic&e")));
    add(command("mnuVoice", "mnuVoiceSettings", tr("&Speech Settings..."),
                key(Qt::CTRL | Qt::SHIFT | Qt::Key_V), [this] { showSpeechSettings(); }));
    // The new state is the opposite of what the voice reports, not what the entry shows, so this
    // command does not depend on the check mark as a toggle() row does.
    Command readText = command("mnuVoice", "mnuVoiceReadText", tr("&Read with Synthetic Speech"),
                               key(Qt::CTRL | Qt::SHIFT | Qt::Key_R),
                               [this] { voice_->setReadsText(!voice_->readsText()); });
    readText.checkable = true;
    add(readText);
    add(Command::submenu("mnuVoice", "mnuVoicePauses", tr("&Pauses After Headings and Paragraphs"),
                         [this](QMenu* pauses) {
                             // An action group is exclusive unless told otherwise, so checking one
                             // length unchecks the others. The menu is its parent and deletes it
                             // along with itself.
                             auto* lengths = new QActionGroup(pauses);
                             // The position is the pause length handed to the voice and also ends
                             // the entry's name: Short is length 1 and mnuVoicePauses1. Reordering
                             // the captions would change what each one sets.
                             const QString captions[] = {tr("&None"), tr("&Short"), tr("&Long")};
                             for (int length = 0; length < 3; ++length) {
                                 QAction* entry = pauses->addAction(captions[length]);
                                 entry->setObjectName(
                                     QStringLiteral("mnuVoicePauses%1").arg(length));
                                 // The entry is made checkable but not checked here. The
                                 // connection below is to triggered(), which setChecked() does not
                                 // emit, so code can show the current length without setting it
                                 // again.
                                 entry->setCheckable(true);
                                 lengths->addAction(entry);
                                 connect(entry, &QAction::triggered, this,
                                         [this, length] { voice_->setPauseLength(length); });
                             }
                         }));

    add(Command::submenu(nullptr, "mnuHelp", tr("&Help")));
    add(command("mnuHelp", "mnuHelpManual", tr("&Manual"), {}, [this] { showManual(); }));
    add(command("mnuHelp", "mnuHelpAbout", tr("&About"), {}, [this] { showAbout(); }));
    // A key says what it does instead of doing it, for learning the keys.
    add(Command::separator("mnuHelp"));
    // As with synthetic speech, the new state is taken from the object that holds it, here
    // commands_, and not from the entry's check mark.
    Command describer = command("mnuHelp", "mnuHelpKeyDescriber", tr("&Key Describer"),
                                key(Qt::CTRL | Qt::SHIFT | Qt::Key_K),
                                [this] { setKeyDescriber(!commands_->describing()); });
    describer.checkable = true;
    add(describer);
    return table;
}

// Adds the timer's choices as one exclusive group, so that at most one is checked. The separator
// set before them divides them from entries already in the menu; Qt does not show a separator that
// comes first by default.
void FrmCD::fillSleepMenu(QMenu* sleep) {
    sleep->addSeparator();
    auto* times = new QActionGroup(sleep);
    // The minutes have three meanings: no value is Off, 0 is the end of the section, and another
    // number is a time. The helper captures by reference, which holds because it is called only
    // inside this method; the slot it connects captures the minutes by value.
    const auto addTime = [&](const QString& caption, std::optional<int> minutes) {
        QAction* entry = sleep->addAction(caption);
        // The missing value is tested first, since *minutes must not be read without one. A choice
        // of 30 minutes would be named mnuControlsSleep30.
        entry->setObjectName(!minutes        ? QStringLiteral("mnuControlsSleepOff")
                             : *minutes == 0 ? QStringLiteral("mnuControlsSleepSection")
                                             : QStringLiteral("mnuControlsSleep%1").arg(*minutes));
        entry->setCheckable(true);
        // Off carries an invalid QVariant and the end of the section a valid 0. Both convert to
        // the number 0, so code reading the data has to test isValid() to tell them apart.
        entry->setData(minutes ? QVariant(*minutes) : QVariant());
        times->addAction(entry);
        connect(entry, &QAction::triggered, this,
                [this, minutes] { voice_->setSleepTimer(minutes); });
    };
    addTime(tr("&Off"), std::nullopt);
    // The choices stand in the order of kSleepMinutes, and a 0 in it gets a caption of its own in
    // place of a number of minutes.
    for (int minutes : Voice::kSleepMinutes)
        addTime(minutes == 0 ? tr("&End of Section") : tr("&%1 Minutes").arg(minutes), minutes);
}

}  // namespace orvalle
