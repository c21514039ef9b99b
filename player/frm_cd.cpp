#include "frm_cd.h"

#include "accessible_focus.h"
#include "book_from_disc.h"
#include "book_pane.h"
#include "bookmarks.h"
#include "choices.h"
#include "command_line.h"
#include "contents_levels.h"
#include "desktop_contrast.h"
#include "disc.h"
#include "event_loop.h"
#include "frm_help.h"
#include "icon.h"
#include "library_dialog.h"
#include "library_sync.h"
#include "math_speech.h"
#include "output_choice.h"
#include "phrase_highlight.h"
#include "spoken.h"
#include "text_commands.h"
#include "text_lookup.h"
#include "twips.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace orvalle {

using namespace quillo;

FrmCD::FrmCD(std::unique_ptr<platform::IMediaPlayer> wmp, Options options,
             std::unique_ptr<platform::ISpeechEngine> speech)
    : wmp_(std::move(wmp)), speech_(std::move(speech)), options_(options) {
    setObjectName(QStringLiteral("frmCD"));
    setWindowTitle(tr("Orvalle Daisy and Audio CD Player"));
    setWindowIcon(programIcon());
    // Read now, written only when the reader sets a bookmark or asks for places to be kept.
    bookmarks_ = std::make_unique<BookmarkStore>(options_.bookmarksFile);
    choices_ = std::make_unique<ReaderChoices>(options_.choicesFile);
    voice_ = std::make_unique<Voice>(speech_.get(), reading_, session_, *choices_);
    bookmarking_ = std::make_unique<Bookmarking>(book_, reading_, session_, *bookmarks_);
    connect(bookmarking_.get(), &Bookmarking::said, this,
            [this](const QString& text) { status_->say(text, Announce::Always); });
    connect(bookmarking_.get(), &Bookmarking::changed, this, [this] {
        showBookmarkMarks();
        session_.librarySync()->send();
    });
    session_.keepInStepWithLibraries(
        *bookmarks_, *choices_,
        [this](const BookmarkStore::Bookmark& mark) { return bookmarking_->place(mark); });
    connectLibrarySync();
    output_ = std::make_unique<OutputChoice>(*wmp_, *choices_);
    connect(output_.get(), &OutputChoice::said, this,
            [this](const QString& text) { status_->say(text, Announce::Always); });
    connect(&session_, &Session::said, this,
            [this](const QString& text) { status_->say(text, Announce::Always); });
    connect(&session_, &Session::detailsOpened, this, [this] {
        if (!shownSection_) return;
        const std::size_t section = *shownSection_;
        shownSection_.reset();  // shown again, with what the details holds
        showSectionText(section);
    });
    connect(&session_, &Session::shown, this,
            [this](const QString& text) { status_->say(text, Announce::Never); });
    // A heading or a page is read from its section's start, as Play on it is (which keeps the
    // place left for Back).
    connect(&session_, &Session::sectionAsked, this, [this](std::size_t section) {
        controls_->select(static_cast<int>(section));
        session_.setStartAt(std::nullopt);
        Play();
    });
    connect(&session_, &Session::jumping, this, [this](std::size_t section, bool) {
        controls_->select(static_cast<int>(section));
        playingEntry_ = controls_->entryText(static_cast<int>(section));
    });
    connect(&session_, &Session::playing, this, [this](std::size_t section) {
        playingEntry_ = controls_->entryText(static_cast<int>(section));
    });
    // Stop while a book is opening (Escape, the desktop's Stop) stops the opening; nothing
    // plays then.
    session_.setStopsFirst([this] {
        if (!disc_->opening()) return false;
        disc_->cancel();
        return true;
    });
    connect(&session_, &Session::lastEnded, this, [this] {
        if (options_.quitAtEnd) quitAtEnd();
    });
    // What the window reports changed, the desktop's media controls hear of from the session.
    connect(this, &FrmCD::changed, &session_, &Session::changed);
    connect(&session_, &Session::volumeChanged, this, [this](int percent) {
        const QSignalBlocker quiet(controls_->sliVolume());
        controls_->sliVolume()->setValue(percent);
    });
    session_.keepPlacesIn(bookmarks_.get());
    session_.keepChoicesIn(choices_.get());
    buildControls();
    buildMenus();
    txtText()->setAppearance(TextAppearance::fromJson(choices_->textAppearance()));
    controls_->applyZoom();
    setAcceptDrops(true);  // a book folder or file dropped on the window is opened
    resize(twipsToPixels(*this, 9345), twipsToPixels(*this, 5145));

    readingConnections_.push_back(reading_.StatusChange.connect([this] { wmp_StatusChange(); }));
    readingConnections_.push_back(reading_.SectionEnded.connect(
        [this](std::size_t section) { session_.sectionEnded(section); }));
    readingConnections_.push_back(reading_.SectionStarted.connect(
        [this](std::size_t section) { reading_SectionStarted(section); }));
    readingConnections_.push_back(reading_.PhraseStarted.connect([this](const std::string& phrase) {
        txtText()->markPhrase(phrase);
        textCommands_->phraseStarted();
    }));
    readingConnections_.push_back(reading_.SectionWithoutAudio.connect(
        [this](std::size_t section) { reading_SectionWithoutAudio(section); }));
    readingConnections_.push_back(reading_.RecordingMissing.connect(
        [this](std::size_t section) { reading_RecordingMissing(section); }));
    readingConnections_.push_back(
        reading_.CouldNotPlay.connect([this](std::size_t section, const std::string& message) {
            reading_CouldNotPlay(section, message);
        }));
    readingConnections_.push_back(reading_.Finished.connect([this] { reading_Finished(); }));
    readingConnections_.push_back(
        reading_.PartEnded.connect([this](std::size_t first) { reading_PartEnded(first); }));
    readingConnections_.push_back(reading_.NoVoice.connect([this](const std::string& tag) {
        const QLocale language(QString::fromStdString(tag));
        const QString name = language.language() == QLocale::C
                                 ? QString::fromStdString(tag)
                                 : QLocale::languageToString(language.language());
        status_->say(tr("No voice for %1.").arg(name), Announce::Always);
    }));
    session_.texts().setImageWords([](const std::string& alt, bool described) {
        return (described ? tr("Image: %1. Description available.") : tr("Image: %1"))
            .arg(QString::fromStdString(alt))
            .toStdString();
    });
    session_.speakMathWith(quillo::platform::MathSpeech::helperCommand(
        QCoreApplication::applicationDirPath().toStdString()));
    // Phrases with text and no recording are spoken, in the reader's own voice.
    if (speech_)
        reading_.setSpeech(speech_.get(), [this](const TextLocation& location) {
            return session_.spokenText(location);
        });
    voice_->applyChoices();

    // Key preview: this window sees every key before the control that has the focus.
    qApp->installEventFilter(this);

    // Start-up, in order.
    // 1. The disc manager, subscribed to GotCD. Its constructor checks CD drive 0; GotCD comes
    // later.
    disc_ = std::make_unique<Disc>();
    connect(disc_.get(), &Disc::arrived, this, &FrmCD::mCDManager_GotCD);
    connect(disc_.get(), &Disc::said, this,
            [this](const QString& text) { status_->say(text, Announce::Always); });
    // A broken installation: say so rather than wait for a disc that can never be read.
    if (!disc_->manager())
        status_->say(tr("The disc library QuilloCDManager could not be loaded."));
    if (!glibDrivesTheEventLoop())
        status_->say(
            tr("No disc can be read: the event loop does not run GLib's main loop (is QT_NO_GLIB "
               "set?)."));
    // The desktop's high-contrast setting, followed while the window lives.
    desktopPalette_ = QApplication::palette();
    // The whole program, the manual and the About box too.
    const auto followContrast = [this](bool on) {
        QApplication::setPalette(on ? highContrastPalette() : desktopPalette_);
        qApp->setStyleSheet(on ? highContrastStyleSheet() : QString());
    };
    contrast_ = std::make_unique<HighContrastSetting>(followContrast);
    if (contrast_->on()) followContrast(true);
    // 2. The media player has no visual: nothing to move out of sight.
    // 3. The slider shows the player's volume.
    {
        const QSignalBlocker quiet(controls_->sliVolume());
        controls_->sliVolume()->setValue(session_.volume());
    }
    // 4. The key hints in the Controls menu.
    AddShortcutHints();
}

FrmCD::~FrmCD() {
    qApp->removeEventFilter(this);
    session_.delayedPlay().stop();
    disc_.reset();
    // What is read stops, and the status says so; closing the player then reports nothing more
    // to this window.
    if (reading_.state() != Reading::State::Stopped) reading_.stop();
    readingConnections_.clear();
    reading_.setBook(nullptr);
    book_ = Book();  // its items go with the manager's other objects
    reading_.close();
}

void FrmCD::buildControls() {
    controls_ = new MainControls(kMaxVolume, this);
    setCentralWidget(controls_);
    connect(lstTracks(), &QListWidget::currentRowChanged, this, &FrmCD::changed);
    const auto [previous, play, next, stop, pause] = controls_->buttons();
    connect(play, &QPushButton::clicked, this, &FrmCD::Play);
    connect(next, &QPushButton::clicked, this, &FrmCD::Next);
    connect(previous, &QPushButton::clicked, this, &FrmCD::Previous);
    connect(stop, &QPushButton::clicked, this, &FrmCD::Stop);
    connect(pause, &QPushButton::clicked, this, &FrmCD::PauseResume);
    // Every move of the slider is the reader's volume; a screen reader reads the slider itself.
    const auto fromSlider = [this] { session_.setVolume(controls_->sliVolume()->value(), true); };
    connect(controls_->sliVolume(), &QSlider::valueChanged, this, fromSlider);
    connect(controls_->sliVolume(), &QSlider::sliderMoved, this, fromSlider);

    status_ = new StatusLine(*this, options_.printStatus);
    bookmarkDialogs_ = new BookmarkDialogs(book_, *bookmarks_, *bookmarking_, *status_, *this);
    textCommands_ = std::make_unique<TextCommands>(*txtText(), session_, *voice_, *status_, book_,
                                                   [this] { return shownSection_; });
}

void FrmCD::buildMenus() {
    commands_ = std::make_unique<Commands>(menuBar(), commandTable(), this);
    menuAction(QStringLiteral("mnuViewBookmarkMarks"))
        ->setChecked(choices_->shows(QStringLiteral("bookmarkMarks")).value_or(true));
    menuAction(QStringLiteral("mnuViewImageDescriptions"))
        ->setChecked(session_.readsImageDescriptions());
    menuAction(QStringLiteral("mnuBookmarksRemember"))->setChecked(bookmarks_->remembersPlaces());
    // The menus show the voice's choices as they are.
    const auto showChoices = [this] {
        menuAction(QStringLiteral("mnuVoiceReadText"))->setChecked(voice_->readsText());
        menuAction(QStringLiteral("mnuVoicePauses%1").arg(voice_->pauseLength()))->setChecked(true);
        const std::optional<int> minutes = voice_->sleepTimer();
        for (QAction* entry : findChild<QMenu*>(QStringLiteral("mnuControlsSleep"))->actions())
            if (entry->isCheckable() &&
                entry->data() == (minutes ? QVariant(*minutes) : QVariant()))
                entry->setChecked(true);
    };
    connect(voice_.get(), &Voice::changed, this, showChoices);
    connect(voice_.get(), &Voice::said, this,
            [this](const QString& text) { status_->say(text, Announce::Always); });
    showChoices();
    // A kept output holds from the start, when that output is there.
    if (!choices_->output().isEmpty()) output_->applyKept();
}

QAction* FrmCD::menuAction(const QString& name) const {
    return findChild<QAction*>(name);
}

void FrmCD::AddShortcutHints() {
    // The text after a tab shows in the menu's shortcut column; it registers no key. Previous and
    // Next name the keys that work.
    commands_->addHints();
}

// ---- Disc contents -------------------------------------------------------------------------

void FrmCD::mCDManager_GotCD() {
    // The old disc's audio stops before its entries go; a search of it ends with it.
    if (findDialog_) findDialog_->reject();
    const bool wasPlaying = session_.bookGoing();
    playingEntry_.clear();
    shownSection_.reset();

    // The reader's place in the list, kept if the same disc comes back.
    const auto entries = [this] { return controls_->entries(); };
    const QString oldTitle = windowTitle();
    const QStringList oldEntries = entries();
    const int oldRow = controls_->selectedIndex();

    lstTracks()->clear();
    status_->say(QString());
    txtText()->showBlocks({});

    session_.bookArrived(disc_->manager());
    skipMenu_->bookChanged();
    // A book of more than one level shows its structure, and says each entry's level.
    std::set<int> levels;
    for (const Book::Entry& entry : book_.entries)
        if (entry.level > 0) levels.insert(entry.level);
    for (std::size_t i = 0; i < book_.size(); ++i) {
        auto* item = new QListWidgetItem(Spoken::entryName(book_, i), lstTracks());
        const int level = book_.entries[i].level;
        if (!book_.isBook() || levels.size() < 2 || level <= 0) continue;
        item->setData(ContentsLevels::kLevelRole, level);
        item->setData(Qt::AccessibleTextRole, tr("%1, level %2").arg(item->text()).arg(level));
    }
    const bool enable = book_.kind != Book::Kind::Nothing;
    if (!enable && disc_->manager()) lstTracks()->addItem(Spoken::contents(book_));
    switch (book_.kind) {
        case Book::Kind::AudioCD:
            setWindowTitle(
                book_.title.empty()
                    ? tr("Audio CD - Orvalle CD Player")
                    : tr("%1 - Orvalle CD Player").arg(QString::fromStdString(book_.title)));
            break;
        case Book::Kind::Daisy:
            setWindowTitle(tr("%1 - Orvalle Daisy").arg(QString::fromStdString(book_.title)));
            break;
        case Book::Kind::Nothing:
            setWindowTitle(tr("Orvalle Daisy and CD Player"));
            break;
    }
    // What is now in the drive, in a few words.
    const QString contents = Spoken::contents(book_);

    QString resuming = session_.openAtItsPlace();
    // The same disc again (ejected and put back, or mounted a moment after it was seen): the
    // reader's place in the list is where it was.
    if (oldRow >= 0 && oldRow < lstTracks()->count() && entries() == oldEntries &&
        windowTitle() == oldTitle) {
        controls_->select(oldRow);
        resuming.clear();
    }
    // The book stands paused at the place it resumes at, its phrase on view: Space reads on from
    // there, as Enter does.
    if (!resuming.isEmpty()) session_.standAtStart();
    // A button about to be disabled cannot keep the focus; the toolkit would pass it on to
    // whatever comes next. The list, where the new disc's entries are, takes it instead.
    if (!enable && qobject_cast<QPushButton*>(QApplication::focusWidget()) != nullptr &&
        QApplication::focusWidget()->window() == this)
        lstTracks()->setFocus(Qt::OtherFocusReason);
    for (QPushButton* b : {controls_->cmdPlay(), controls_->cmdStop(), controls_->cmdPrevious(),
                           controls_->cmdNext(), controls_->cmdPause()}) {
        b->setEnabled(enable);
        if (QAction* action = menuAction(QStringLiteral("mnuControls") + b->objectName().mid(3)))
            action->setEnabled(enable);
    }

    // The reader hears what the drive holds now: at start-up the window and its list say it,
    // after that an announcement does, with the reason when the reading stopped.
    // Where the book resumes is said with it, and shown.
    const QString told = resuming.isEmpty() ? contents : contents + QLatin1Char(' ') + resuming;
    if (wasPlaying) {
        const QString stopped = tr("The disc changed, so playback stopped.");
        status_->say(stopped, Announce::Never);
        status_->announcer()->announce(stopped + QLatin1Char(' ') + told);
    } else if (firstGotCDHandled_) {
        if (!resuming.isEmpty()) status_->say(resuming, Announce::Never);
        status_->announcer()->announce(told);
    } else if (!resuming.isEmpty()) {
        status_->say(resuming);
    } else if (!book_.problem.empty() || (!enable && !options_.commandLineBook.isEmpty())) {
        // Why the book cannot be read, or that a disc named has nothing to play, which the
        // list alone does not say.
        status_->say(contents);
    }

    locationShown();

    if (!firstGotCDHandled_) {
        firstGotCDHandled_ = true;
        if (options_.playOnFirstGotCD && enable) Play();
        // Nothing to play is an end too.
        if (options_.quitAtEnd && !enable) quitAtEnd();
    }
    emit changed();
}

// ---- Playback ------------------------------------------------------------------------------

// ---- What the reading of a book reports ------------------------------------------------------

void FrmCD::reading_SectionStarted(std::size_t section) {
    // The list follows the reading, and the status names each section as it begins.
    const bool moved = controls_->selectedIndex() != static_cast<int>(section);
    controls_->select(static_cast<int>(section));
    status_->heardInTheList(moved && lstTracks()->hasFocus()
                                ? controls_->entryText(static_cast<int>(section))
                                : QString());
    playingEntry_ = controls_->entryText(static_cast<int>(section));
    showSectionText(section);
    // A player that was already playing reports no change of status for the new entry: say
    // which entry plays now.
    if (reading_.playing()) wmp_StatusChange();
    session_.sectionStarted();
    skipMenu_->refresh();  // the section may hold kinds the book did not list
    emit changed();
}

void FrmCD::reading_SectionWithoutAudio(std::size_t section) {
    controls_->select(static_cast<int>(section));
    playingEntry_ = controls_->entryText(static_cast<int>(section));
    showSectionText(section);
    // An entry the book gives nothing readable for says so, rather than that it has no audio.
    const std::string& problem = section < book_.size() ? book_.entries[section].problem : "";
    if (!problem.empty()) {
        status_->say(tr("%1 - %2").arg(QString::fromStdString(problem), playingEntry_),
                     Announce::Always);
        return;
    }
    status_->say(tr("No audio - %1").arg(playingEntry_));
}

void FrmCD::reading_RecordingMissing(std::size_t section) {
    controls_->select(static_cast<int>(section));
    playingEntry_ = controls_->entryText(static_cast<int>(section));
    showSectionText(section);
    status_->say(tr("The recording of %1 is missing.").arg(playingEntry_), Announce::Always);
}

void FrmCD::reading_CouldNotPlay(std::size_t section, const std::string& message) {
    status_->say(tr("%1 - %2").arg(QString::fromStdString(message),
                                   controls_->entryText(static_cast<int>(section))));
    // The reading has stopped there: with --quit-at-end, so does the program.
    if (options_.quitAtEnd) quitAtEnd();
}

void FrmCD::quitAtEnd() {
    // A moment on, for the sound server to play out the end of the stream.
    QTimer::singleShot(kPlayOutMs, qApp, &QCoreApplication::quit);
}

void FrmCD::reading_Finished() {
    // After the last section the list goes back to the first entry and the reading stops there.
    controls_->select(0);
    // The last phrase may have been spoken: the book has finished all the same. Opened again,
    // it starts from its start.
    status_->say(tr("Finished - %1").arg(playingEntry_));
    session_.bookFinished();
    if (options_.quitAtEnd) quitAtEnd();
}

void FrmCD::reading_PartEnded(std::size_t first) {
    // A part read only when the reader goes there (notes, answers) stops at its end: the reader
    // goes back to where they were, or on, themselves.
    status_->say(
        tr("End of %1. Backspace returns.").arg(controls_->entryText(static_cast<int>(first))),
        Announce::Always);
    session_.rememberPlace();
}

void FrmCD::showSectionText(std::size_t section) {
    if (shownSection_ == section) return;
    shownSection_ = section;
    std::vector<BookPane::Block> blocks;
    for (const TextLocation& phrase : reading_.phrases(section)) {
        ContentTexts::Element element;
        const std::optional<std::string> text = session_.texts().text(phrase, &element);
        // A closed details shows its summary alone, as a browser shows it.
        if (!text || text->empty() || session_.collapsed(phrase)) continue;
        blocks.push_back({std::move(element), phrase, QString::fromStdString(*text)});
    }
    const TextLocation link = reading_.textLocation(section);
    if (blocks.empty()) {
        // No phrase has text of its own: the text the section's link names, when there is one.
        ContentTexts::Element element;
        if (const auto text = session_.texts().text(link, &element))
            blocks.push_back({std::move(element), link, QString::fromStdString(*text), false});
    }
    // Text that cannot be found leaves the text shown before; an entry with none at all (a
    // disc's track) empties the pane.
    if (!blocks.empty() || (link.empty() && reading_.phrases(section).empty()))
        txtText()->showBlocks(std::move(blocks));
    else
        txtText()->keepShownText();
    showBookmarkMarks();
    txtText()->markPhrase(reading_.phrase());
}

void FrmCD::showBookmarkMarks() {
    std::vector<std::pair<std::string, QString>> marks;
    const bool shown = choices_->shows(QStringLiteral("bookmarkMarks")).value_or(true);
    if (shown && shownSection_ && book_.isBook()) {
        const Book::Clips& clips = book_.clips(*shownSection_);
        for (const BookmarkStore::Bookmark& mark : bookmarks_->bookmarks(bookmarking_->bookKey()))
            if (mark.place.section == *shownSection_ && mark.place.clip < clips.list.size())
                marks.emplace_back(clips.list[mark.place.clip].text.name, mark.colour);
    }
    txtText()->markBookmarks(marks);
}

void FrmCD::setShowsBookmarkMarks(bool on) {
    QString error;
    if (!choices_->setShows(QStringLiteral("bookmarkMarks"), on, &error)) {
        if (QAction* action = menuAction(QStringLiteral("mnuViewBookmarkMarks")))
            action->setChecked(!on);
        return status_->say(error, Announce::Always);
    }
    showBookmarkMarks();
    status_->say(
        on ? tr("Bookmarks are marked in the text.") : tr("Bookmarks are not marked in the text."),
        Announce::Always);
}

void FrmCD::wmp_StatusChange() {
    // The entry that the status is about: the one that plays (or played), not the selection,
    // which the automatic advance has already moved when "Finished" comes.
    const QString entry =
        playingEntry_.isEmpty() ? controls_->entryText(controls_->selectedIndex()) : playingEntry_;
    const QString status = QString::fromStdString(reading_.status());
    // The player on its way from one state to the next shows its old status; the reader hears
    // only where it arrives.
    const Announce announce = reading_.transitioning() ? Announce::Never : Announce::IfNew;
    // A section some of whose clips the library could not read says so while it is read.
    if (reading_.playsUnreadableSection())
        status_->say(tr("%1 - %2 (some of its audio cannot be read)").arg(status, entry), announce);
    else
        status_->say(tr("%1 - %2").arg(status, entry), announce);
    emit changed();
}

// ---- Keys ----------------------------------------------------------------------------------

bool FrmCD::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick && watched == lstTracks()->viewport()) {
        if (controls_->cmdPlay()->isEnabled()) Play();
        return false;
    }
    // The text pane has new colours: the phrase being read is marked in them.
    if (event->type() == QEvent::PaletteChange && watched == txtText()) {
        txtText()->markPhrase(reading_.phrase());
        return false;
    }
    // Describing keys: a key that would act through a shortcut comes as a key press, to be
    // described.
    if (commands_->describing() && event->type() == QEvent::ShortcutOverride &&
        watched == qApp->focusWidget()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (auto* widget = qobject_cast<QWidget*>(watched);
            widget != nullptr && widget->window() == this && !keyDescription(key, widget).isEmpty())
            event->accept();
        return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    // A key travels from the focused control up its parents; act once, on its first delivery,
    // and only for keys meant for this window (not a menu, the manual or a message box).
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != this) return false;
    QWidget* focus = QApplication::focusWidget();
    if (widget != (focus != nullptr ? focus : this)) return false;
    // Alt alone gives the menu bar the focus: its keys (Return opens a menu, Escape leaves the
    // bar) are the menu bar's, as are those of an open menu, which is a window of its own.
    if (qobject_cast<QMenuBar*>(widget) != nullptr || qobject_cast<QMenu*>(widget) != nullptr)
        return false;

    const auto* key = static_cast<QKeyEvent*>(event);
    // Describing keys: a key that acts says what it does instead, but the one that stops this;
    // the keys that move around still move.
    if (commands_->describing() &&
        !(key->key() == Qt::Key_K &&
          (key->modifiers() & ~Qt::KeypadModifier) == (Qt::ControlModifier | Qt::ShiftModifier))) {
        const QString what = keyDescription(key, widget);
        if (what.isEmpty()) return false;
        if (!key->isAutoRepeat()) status_->say(what, Announce::Always);
        return true;
    }
    // A focused button does what it says on Enter and on Space, and nothing else runs.
    if (auto* button = qobject_cast<QPushButton*>(widget);
        button != nullptr && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                              key->key() == Qt::Key_Space)) {
        if (!key->isAutoRepeat() && button->isEnabled()) button->click();
        return true;
    }
    // The commands' own keys, as the table says they work.
    const QKeyCombination combination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key()));
    const Command* command = commands_->find(combination, widget == txtText());
    if (command == nullptr) return false;
    switch (command->how) {
        case Command::Keys::Text:
            if (!key->isAutoRepeat() || key->key() != Qt::Key_Return)
                commands_->action(*command)->trigger();
            return true;
        case Command::Keys::Window:
            if (commands_->action(*command)->isEnabled()) commands_->action(*command)->trigger();
            return true;
        case Command::Keys::Button:
            if (!command->can()) return false;
            command->run();
            return !command->passesOn;
        case Command::Keys::Shortcut:
            return false;  // the toolkit's
    }
    return false;
}

void FrmCD::closeEvent(QCloseEvent* event) {
    session_.rememberPlace();
    QMainWindow::closeEvent(event);
    if (event->isAccepted() && session_.librarySync()->sending()) {
        hide();
        session_.librarySync()->waitUntilSent();
    }
}

// ---- Layout --------------------------------------------------------------------------------

void FrmCD::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    Form_Resize();
    txtText()->applyLineLength();
}

void FrmCD::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) Form_Resize();
    // The desktop's font changed: the zoom applies to the new font.
    if (event->type() == QEvent::ApplicationFontChange && controls_->zoomPercent() != 100)
        controls_->applyZoom();
    // Back from the Open dialog: what was chosen opens now, where a screen reader hears it; or,
    // opened while this window was not active, what it said is said again.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        if (!chosenLocation_.isEmpty())
            openLocation(std::exchange(chosenLocation_, QString()));
        else
            status_->windowActivated();
    }
}

void FrmCD::Form_Resize() {
    if (controls_ != nullptr) controls_->arrange(statusBar()->height(), isMinimized());
}

// ---- Help ----------------------------------------------------------------------------------

FrmHelp* FrmCD::helpWindow() const {
    return frmHelp_.data();
}

void FrmCD::showManual() {
    // One manual window, not modal; it outlives this window if it is still open at Exit.
    if (frmHelp_ == nullptr) frmHelp_ = new FrmHelp();
    frmHelp_->show();
    frmHelp_->raise();
    frmHelp_->activateWindow();
}

void FrmCD::showAbout() {
    QMessageBox box(QMessageBox::NoIcon, tr("Orvalle Daisy"),
                    tr("Orvalle Daisy and CD Player\n%1.%2").arg(kVersionMajor).arg(kVersionMinor),
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("aboutBox"));
    box.exec();
}

}  // namespace orvalle
