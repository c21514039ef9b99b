/*
 * Carries out the reader's commands on the open book or disc and says in words what came of them.
 * Commands turn the current place into a section, a clip and a time, hand it to Reading, and
 * report through signals such as said; jumps are kept so that Back and Forward can retrace them. A
 * change of book goes through bookGoing, which keeps the old place, then bookArrived and
 * openAtItsPlace, which leaves a start for the next play. Timers drive the pause between tracks,
 * the saving of the place and the search, so none of these blocks the event loop.
 */
#include "session.h"

#include "book_from_disc.h"
#include "bookmarks.h"
#include "choices.h"
#include "library_accounts.h"
#include "library_sync.h"
#include "math_speech.h"
#include "spoken.h"

#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <map>

namespace orvalle {

namespace {

// The fastest speed, in tenths: four times, as listeners of recorded books ask for.
constexpr int kFastestTenths = 40;

}  // namespace

Session::Session(Book& book, Reading& reading, std::function<std::optional<std::size_t>()> selected,
                 std::function<void(std::size_t)> select, QObject* parent)
    : QObject(parent),
      book_(book),
      reading_(reading),
      selected_(std::move(selected)),
      select_(std::move(select)) {
    // Taken from the player, so that the first change starts from the volume really in use.
    volume_ = reading_.volume();
    connect(this, &Session::speedChanged, this, &Session::changed);
    delayedPlay_.setObjectName(QStringLiteral("tmrDelayedPlay"));
    delayedPlay_.setSingleShot(true);
    delayedPlay_.setInterval(50);
    connect(&delayedPlay_, &QTimer::timeout, this, &Session::advance);
    keepPlace_.setSingleShot(true);
    keepPlace_.setInterval(5000);
    connect(&keepPlace_, &QTimer::timeout, this, &Session::rememberPlace);
    // The search timer is not made single-shot here: each tick lets findOn search a little more,
    // and findOn stops the timer when the search ends.
    connect(&findStep_, &QTimer::timeout, this, &Session::findOn);
    accounts_ = std::make_unique<LibraryAccounts>();
    reading_.setPassedOver([this](const Reading::Clip& clip) { return collapsed(clip.text); });
}

Session::~Session() {
    // The function given to the reading captures this session, and the reading is only borrowed
    // and may live on; it must not be left holding that function.
    reading_.setPassedOver(nullptr);
}

LibrarySync& Session::keepInStepWithLibraries(
    BookmarkStore& bookmarks, ReaderChoices& choices,
    std::function<QString(const BookmarkStore::Bookmark&)> name) {
    // A second call replaces the earlier object, so a reference returned before is then no longer
    // valid. The new one holds on to this session's own book and accounts.
    librarySync_ = std::make_unique<LibrarySync>(book_, reading_, bookmarks, choices, *accounts_,
                                                 std::move(name));
    connect(this, &Session::placeKept, librarySync_.get(), &LibrarySync::send);
    return *librarySync_;
}

void Session::speakMathWith(std::vector<std::string> helper) {
    math_ = std::make_unique<quillo::platform::MathSpeech>(std::move(helper));
    // The book's language is looked up at each call, not now, so markup without a language of its
    // own follows whichever book is open at the time.
    texts_.setMathSpeaker([this](const std::string& markup, const std::string& language) {
        return math_->speak(markup, language.empty() ? book_.language : language);
    });
}

void Session::say(const QString& text) {
    emit said(text);
}

void Session::setVolume(int percent, bool quietly) {
    volume_ = std::clamp(percent, 0, quillo::platform::IMediaPlayer::kMaxVolume);
    reading_.setVolume(volume_);
    emit volumeChanged(volume_);
    emit changed();
    // Quiet leaves out the spoken words alone; the signals still go out, so whatever shows the
    // volume stays right.
    if (!quietly) say(tr("Volume %1%").arg(volume_));
}

bool Session::bookGoing() {
    // Nothing may play on from a disc that was changed or ejected, and its files are let go. A
    // play still pending would name an entry of the old list.
    delayedPlay_.stop();
    stopFinding();
    // This must come before setBook(nullptr), as the place is asked of the reading, and before
    // bookChanged, which clears the finished_ and placeForgotten_ flags that decide whether the
    // place is stored, dropped or left alone.
    rememberPlace();  // where the old book was left
    // Asked before close, after which nothing sounds any more; the caller learns from it whether
    // the change interrupted the reading.
    const bool wasPlaying = reading_.sounding();
    if (wasPlaying) reading_.close();
    reading_.setBook(nullptr);
    bookChanged();
    return wasPlaying;
}

void Session::bookArrived(quillo::_CQuilloCDHandler* manager) {
    // Details opened in the last book are known by file and identity; none of them carries over to
    // the new one.
    openedDetails_.clear();
    book_ = readBook(manager);
    readAloudBySentence(book_, texts_);
    // The reading is given the book only after the steps that fill and prepare it, since it takes
    // its clips from there.
    reading_.setBook(&book_);
    reading_.setLanguage(book_.language);
    forgetKinds();
}

// Starts the selected entry, or the first when none is selected. A start left in startAt_ is used
// once, and only if its section is still the selected one; choosing another section drops it. A
// section other than the one last read is noted as a jump unless advance made the call.
void Session::play() {
    // The selected track or section, and a book on from there, clip after clip.
    if (book_.empty()) return;
    if (!selected_()) select_(0);
    const std::size_t section = selected_().value_or(0);
    emit playing(section);
    // Another section chosen is a jump; the automatic advance is none.
    if (!advancing_ && reading_.position() && reading_.position()->section != section) jumpFrom();
    // The place Play starts at, when its section is the one to play.
    if (startAt_ && startAt_->section == section && reading_.playFrom(*startAt_)) {
        startAt_.reset();
        return;
    }
    startAt_.reset();
    // Reached also when the reading refused the kept place: the section is then read from its
    // beginning.
    reading_.play(section);
}

void Session::next() {
    const std::optional<std::size_t> at = selected_();
    // On the last entry nothing happens, and what is being read goes on undisturbed.
    if (at && *at + 1 >= book_.size()) return;
    if (!at && book_.empty()) return;
    // Stopping leaves the reading's position in place, so play can still compare it with the new
    // section and note the jump.
    reading_.stop();
    select_(at ? *at + 1 : 0);
    play();
}

void Session::previous() {
    const std::optional<std::size_t> at = selected_();
    // Without a selection there is nothing before; next, in contrast, begins at the first entry
    // then.
    if (!at || *at == 0) return;
    reading_.stop();
    select_(*at - 1);
    play();
}

void Session::sectionEnded(std::size_t section) {
    // A track played to its end: the next one starts a moment later, never from inside the
    // player's own notification; after the last, the list goes back to the first and stops.
    if (section + 1 < book_.size()) {
        select_(section + 1);
        delayedPlay_.start();
    } else {
        // The first entry is selected but not started: no timer is set on this path.
        select_(0);
        emit lastEnded();
    }
}

// Plays what is selected as a step of the reading itself. advancing_ is up just while play runs,
// so that the move from track to track is not noted as a jump. Stopping the timer keeps a pending
// timeout from starting the entry a second time when this is called directly.
void Session::advance() {
    delayedPlay_.stop();
    advancing_ = true;
    play();
    advancing_ = false;
}

// Selects where the book is to start and returns the words to say about it, empty when no place
// was kept. The kept position goes into startAt_, since the selection can hold only a section, not
// a clip and a time.
QString Session::openAtItsPlace() {
    // A book opens where the reader left it: Play goes on from there.
    QString resuming;
    if (const auto resume = resumePlace()) {
        select_(resume->at.section);
        startAt_ = resume->at;
        resuming = resume->said;
    }
    // A book opened afresh starts where its body matter does, past its cover and title pages,
    // when it says where that is.
    if (!startAt_ && book_.bodyMatter) select_(*book_.bodyMatter);
    return resuming;
}

void Session::standAtStart() {
    // startAt_ stays set, so a Play instead of a resume still begins at the same place.
    if (startAt_) reading_.standAt(*startAt_);
}

// Finds the clip a link in the book's text leads to. From "/b/one.xhtml", the link "two.xhtml#n5"
// resolves to the file "/b/two.xhtml" and the fragment "n5"; "#n5" alone stays in the first file.
// The clip number counts the clips as the reading has them, which is how playFrom takes it.
std::optional<Reading::Position> Session::linkTarget(const TextLocation& from,
                                                     const std::string& link) const {
    const QUrl target = QUrl::fromLocalFile(QString::fromStdString(from.file))
                            .resolved(QUrl(QString::fromStdString(link)));
    // A web address in the book ends here.
    if (!target.isLocalFile()) return std::nullopt;
    // The canonical path lets two spellings of one file compare equal, symbolic links included. It
    // is empty for a file that does not exist.
    const QString file = QFileInfo(target.toLocalFile()).canonicalFilePath();
    const std::string fragment = target.fragment(QUrl::FullyDecoded).toStdString();
    if (file.isEmpty()) return std::nullopt;
    // The first phrase with that id in that file (of that file, for a link to the file alone),
    // in the book's order.
    std::map<std::string, bool> sameFile;
    for (std::size_t section = 0; section < reading_.sectionCount(); ++section) {
        const std::vector<Reading::Clip>& clips = reading_.clips(section);
        for (std::size_t i = 0; i < clips.size(); ++i) {
            const TextLocation& text = clips[i].text;
            // A link to a whole document leads to its first phrase.
            if (!fragment.empty() && text.fragment != fragment) continue;
            // Finding a canonical path goes to the disk, so the answer is kept for each file name;
            // a book can have thousands of phrases in one file.
            auto known = sameFile.find(text.file);
            if (known == sameFile.end())
                known =
                    sameFile
                        .emplace(text.file,
                                 QFileInfo(QString::fromStdString(text.file)).canonicalFilePath() ==
                                     file)
                        .first;
            if (known->second) return Reading::Position{section, i, clips[i].begin};
        }
    }
    return std::nullopt;
}

// One step faster or slower, or back to normal for 0. From 1.0, a step up counts 10 + 1 = 11
// tenths and gives 1.1; from 4.0 it counts 41, which is held at 40.
void Session::changeSpeed(int direction) {
    const double before = speed_;
    // Tenths counted as whole numbers, so that ten steps of 0.1 make exactly 1.
    const int tenths = static_cast<int>(std::lround(speed_ * 10)) + (direction > 0   ? 1
                                                                     : direction < 0 ? -1
                                                                                     : 0);
    speed_ = direction == 0 ? 1.0 : std::clamp(tenths, 5, kFastestTenths) / 10.0;
    saySpeed(direction, before);
}

// Takes any number and keeps the nearest speed of the range: 1.26 becomes 13 tenths, so 1.3, while
// 9 becomes 4.0 and 0.1 becomes 0.5.
void Session::setSpeed(double speed) {
    const double before = speed_;
    // The speeds a reader steps through: tenths from 0.5 to 4.0.
    speed_ = std::clamp(static_cast<int>(std::lround(speed * 10)), 5, kFastestTenths) / 10.0;
    saySpeed(speed > before ? 1 : speed < before ? -1 : 0, before);
}

void Session::saySpeed(int direction, double before) {
    reading_.setRate(speed_);
    const QString number = QString::number(speed_, 'f', 1);
    QString text = speed_ == 1.0 ? tr("Normal speed") : tr("Speed %1").arg(number);
    if (direction != 0 && speed_ == before)
        text = direction > 0 ? tr("Speed %1, the fastest").arg(number)
                             : tr("Speed %1, the slowest").arg(number);
    say(text);
    emit speedChanged();
}

void Session::nextPhrase() {
    if (!book_.isBook() || !reading_.position()) return say(tr("Nothing is being read."));
    if (!reading_.nextPhrase()) say(tr("This is the last phrase of the book."));
}

void Session::previousPhrase() {
    if (!book_.isBook() || !reading_.position()) return say(tr("Nothing is being read."));
    if (!reading_.previousPhrase()) say(tr("This is the first phrase of the book."));
}

void Session::skipSeconds(double seconds) {
    if (!reading_.position()) return say(tr("Nothing is being read."));
    if (!reading_.skip(seconds)) say(tr("The book ends before that."));
}

// What is being read, or was last, counts before the selection, which may have been moved
// elsewhere in the meantime.
std::optional<std::size_t> Session::currentSection() const {
    if (reading_.section()) return reading_.section();
    return selected_();
}

void Session::jumpFrom() {
    if (const auto here = reading_.position()) jumps_.jumped(*here);
}

// Moves the reading to a new place and notes the old one for Back. The old place is read first,
// since playFrom changes it, but noted only once the move has worked, so a failed jump leaves the
// history alone.
bool Session::jumpTo(const Reading::Position& to) {
    const auto here = reading_.position();
    // A start still waiting would otherwise pull a later Play back to it.
    startAt_.reset();
    emit jumping(to.section, false);
    if (!reading_.playFrom(to)) return false;
    if (here) jumps_.jumped(*here);
    return true;
}

void Session::goBack() {
    goThroughJumps(true);
}

void Session::goForward() {
    goThroughJumps(false);
}

// Moves along the jumps already made. It calls playFrom itself, not jumpTo, which would note the
// move as a new jump.
void Session::goThroughJumps(bool back) {
    const auto here = reading_.position();
    const auto to = !here ? std::nullopt : back ? jumps_.back(*here) : jumps_.forward(*here);
    if (!to) return say(back ? tr("Nothing to go back to.") : tr("Nothing to go forward to."));
    // The true marks a move through the history; jumpTo sends false for a new jump.
    emit jumping(to->section, true);
    if (!reading_.playFrom(*to)) return say(tr("That place is not in the book any more."));
    const QString where = Spoken::place(book_, to->section, reading_.elapsed(*to));
    say(back ? tr("Back to %1.").arg(where) : tr("Forward to %1.").arg(where));
}

void Session::nextHeading() {
    if (!book_.isBook()) return say(tr("Only a book has headings."));
    // The section is only asked for by signal: moving by headings or pages neither selects nor
    // plays anything here.
    if (const auto heading = book_.nextHeading(currentSection(), headingLevel_))
        return emit sectionAsked(*heading);
    say(tr("No more headings."));
}

void Session::previousHeading() {
    if (!book_.isBook()) return say(tr("Only a book has headings."));
    // With no current section the search back starts from section 0, whereas the search forward is
    // passed the absence itself.
    if (const auto heading = book_.previousHeading(currentSection().value_or(0), headingLevel_))
        return emit sectionAsked(*heading);
    say(tr("No earlier headings."));
}

void Session::setHeadingLevel(int level) {
    // The level is the deepest one to stop at: 3 moves by levels 1 to 3, and 6 by every heading.
    // Numbers outside 1 to 6 are brought to the nearer end.
    headingLevel_ = std::clamp(level, 1, 6);
    say(headingLevel_ == 6   ? tr("Moving by every heading")
        : headingLevel_ == 1 ? tr("Moving by level 1 headings")
                             : tr("Moving by headings of levels 1 to %1").arg(headingLevel_));
}

void Session::nextPage() {
    if (!book_.isBook()) return say(tr("Only a book has pages."));
    if (const auto page = book_.nextPage(currentSection())) return emit sectionAsked(*page);
    say(tr("No more pages."));
}

void Session::previousPage() {
    if (!book_.isBook()) return say(tr("Only a book has pages."));
    if (const auto page = book_.previousPage(currentSection().value_or(0)))
        return emit sectionAsked(*page);
    say(tr("No earlier pages."));
}

void Session::goToPage(const QString& page) {
    const QString wanted = page.trimmed();
    if (wanted.isEmpty()) return say(tr("No page number was given."));
    // Pages are found by the number the book writes ("12", "xii", "A-3"); where the book has the
    // same number twice, the next one after the current place, else the first.
    const auto target = book_.page(wanted.toStdString(), currentSection().value_or(0));
    if (!target) return say(tr("This book has no page %1.").arg(wanted));
    emit sectionAsked(*target);
}

void Session::goToTime(const QString& text, bool inBook) {
    if (book_.empty()) return say(tr("No disc to read."));
    const std::optional<double> wanted = Spoken::timeFrom(text);
    if (!wanted)
        return say(tr("%1 is not a time: give minutes (90), minutes and seconds (1:30), "
                      "or hours, minutes and seconds (1:02:03).")
                       .arg(text.trimmed().isEmpty() ? tr("Nothing") : text.trimmed()));
    goToSeconds(*wanted, inBook);
}

// Goes to a time in the current section or, with inBook, in the whole book. With sections of 60,
// 90 and 120 seconds, 100 passes the first (100 is not under 60), stops at the second (100 is
// under 150) and becomes 40 seconds into it.
void Session::goToSeconds(double wanted, bool inBook) {
    if (book_.empty()) return say(tr("No disc to read."));
    // The section the time falls in, counting the time of the sections read before it, as
    // Where Am I counts it.
    std::size_t section = currentSection().value_or(0);
    double into = wanted;
    if (inBook) {
        double before = 0;
        std::size_t s = 0;
        for (; s < book_.size(); ++s) {
            // Sections outside the reading order take no part in the book's time, so they can
            // never be the target either.
            if (!book_.entries[s].linear) continue;
            const double length = reading_.duration(s);
            // Past a section without known times nothing can be counted, so the search ends in it
            // and reading_.at decides whether the rest of the time falls inside.
            if (!reading_.timed(s) || into < before + length) break;
            before += length;
        }
        // Every counted section ended at or before the time asked for: 270 seconds in a book of
        // exactly 270 is already past its end.
        if (s == book_.size())
            return say(before > 0 ? tr("The book is only %1 long.").arg(Spoken::time(before))
                                  : tr("This book has no recorded times."));
        section = s;
        into -= before;
    }
    const std::optional<Reading::Position> to = reading_.at(section, into);
    if (!to) {
        const double length = reading_.duration(section);
        return say(length > 0 ? tr("This section is only %1 long.").arg(Spoken::time(length))
                              : tr("This section has no recorded times."));
    }
    if (!jumpTo(*to)) return say(tr("That place is not in the book any more."));
    say(tr("%1.").arg(Spoken::place(book_, to->section, reading_.elapsed(*to))));
}

void Session::whereAmI() {
    say(Spoken::whereAmI(book_, reading_, currentSection().value_or(0)));
}

// ---- The remembered place ------------------------------------------------------------------

void Session::bookChanged() {
    // Nothing of the old book is read on, or started at.
    delayedPlay_.stop();
    // A start belongs to the book it was made for; its section number could name quite another
    // section in the next one.
    startAt_.reset();
    finished_ = false;
    placeForgotten_ = false;
    forgetJumps();
}

void Session::sectionStarted() {
    // Reading again after the end makes the place worth keeping once more.
    finished_ = false;
    // A running countdown is left alone. Restarting it at each section would put the saving off
    // for as long as sections shorter than five seconds follow each other.
    if (!keepPlace_.isActive()) keepPlace_.start();
}

void Session::bookFinished() {
    // Set first, as it makes rememberPlace drop the place instead of storing the end of the book.
    finished_ = true;
    rememberPlace();
}

bool Session::setRemembersPlace(bool on) {
    QString error;
    if (places_ == nullptr || !places_->setRemembersPlaces(on, &error)) {
        say(error);
        return false;
    }
    // The present place is kept at once, without waiting for the next section to start the timer.
    if (on) rememberPlace();
    say(on ? tr("The place in each book will be remembered.")
           : tr("Places are not remembered; the ones kept were forgotten."));
    return true;
}

void Session::forgetThisBook() {
    if (!book_.isBook()) return say(tr("Only a book has a place kept."));
    QString error;
    if (places_ == nullptr || !places_->forgetPlace(QString::fromStdString(book_.key), &error))
        return say(error);
    // Not kept again while the book stays open: it opens at its start next time.
    placeForgotten_ = true;
    say(tr("The place in this book is forgotten; it opens at its start next time."));
}

// Stores where the reading is, or removes the stored place of a book read to its end. It does
// nothing for a disc, for a book without a key to file it under, when places are not remembered,
// or after the reader had this book forgotten.
void Session::rememberPlace() {
    // The place is dealt with now, so a pending countdown has nothing left to do; the next section
    // starts a fresh one.
    keepPlace_.stop();
    if (placeForgotten_ || places_ == nullptr) return;
    if (!places_->remembersPlaces() || !book_.isBook() || book_.key.empty()) return;
    const auto position = reading_.position();
    // A book opened but never read has no position, and the place kept from last time stays as it
    // is.
    if (!position) return;
    const QString key = QString::fromStdString(book_.key);
    QString error;
    // Without a stored place the book opens next time as if new. This path returns without
    // emitting placeKept.
    if (finished_) {
        if (!places_->forgetPlace(key, &error)) say(error);
        return;
    }
    if (!places_->setPlace(key, QString::fromStdString(book_.title),
                           {position->section, position->clip, position->at}, &error))
        say(error);
    emit placeKept();
}

// Looks up the stored place and builds the sentence that announces it; none when there is no place
// or the book has no entries. It changes nothing itself: openAtItsPlace acts on the result.
std::optional<Session::Resume> Session::resumePlace() const {
    if (places_ == nullptr || !book_.isBook() || book_.key.empty() || book_.size() == 0)
        return std::nullopt;
    const auto place = places_->place(QString::fromStdString(book_.key));
    if (!place) return std::nullopt;
    Reading::Position at{place->section, place->clip, place->seconds};
    // The book may have fewer entries than when the place was kept: entry 12 of a book that now
    // has 10 becomes entry 9, the last one, from its start. The words below then say so.
    if (at.section >= book_.size()) at = {book_.size() - 1, 0, 0};
    const QString where =
        tr("%1, %2").arg(Spoken::entryName(book_, at.section), Spoken::time(reading_.elapsed(at)));
    return Resume{at, at.section == place->section
                          ? tr("Resuming at %1, paused. Space reads on.").arg(where)
                          : tr("The place kept is no longer in the book: resuming at %1, "
                               "paused. Space reads on.")
                                .arg(where)};
}

// ---- Find Next and Previous ----------------------------------------------------------------

QString Session::hitText(std::size_t section, const std::string& context) const {
    return tr("%1: %2").arg(Spoken::entryName(book_, section), QString::fromStdString(context));
}

// Starts a search in the background. False means just that no words have been set; a disc, though
// it cannot be searched, answers true because the reader has been told already.
bool Session::findNext(bool forward) {
    if (!book_.isBook()) {
        say(tr("Only a book has text to find."));
        return true;
    }
    if (findWords_.isEmpty()) return false;
    // A search still running is dropped, so that two never compete to move the reading.
    stopFinding();
    // From the phrase after the one being read, or back from the one before it.
    const auto position = reading_.position();
    const std::size_t section = position ? position->section : currentSection().value_or(0);
    // With clip 4 being read, the search forward starts at clip 5, so the same phrase is not found
    // again, while the search back is handed 4.
    const std::size_t clip = position ? position->clip + (forward ? 1 : 0) : 0;
    finding_ = std::make_unique<BookSearch>(book_, texts_, findWords_.toStdString(), section, clip,
                                            forward);
    findForward_ = forward;
    emit shown(tr("Searching for \"%1\"...").arg(findWords_));
    findStep_.start();
    return true;
}

void Session::stopFinding() {
    findStep_.stop();
    finding_.reset();
}

// One tick of the search: a limited piece of work, so that the window keeps answering keys. It
// ends at the first hit or when the book is used up; otherwise the timer calls again.
void Session::findOn() {
    if (!finding_) return findStep_.stop();
    std::vector<BookSearch::Hit> found;
    const bool more = finding_->step(kSearchStep, &found, 1);
    if (!found.empty()) {
        // The hit outlives the search object, since it was put in the vector here.
        stopFinding();
        const BookSearch::Hit& hit = found.front();
        if (!jumpTo({hit.section, hit.clip, 0}))
            return say(tr("That place is not in the book any more."));
        return say(tr("Found in %1.").arg(hitText(hit.section, hit.context)));
    }
    if (more) return;
    stopFinding();
    say(findForward_ ? tr("No more \"%1\" after this place.").arg(findWords_)
                     : tr("No more \"%1\" before this place.").arg(findWords_));
}

// ---- What the reading passes over -----------------------------------------------------------

namespace {

// The Skip menu's kind of a clip's skippable kind.
QString menuKind(const std::string& kind) {
    // A note and the reference to it share one menu entry; other kinds keep their names.
    return kind == "noteref" ? QStringLiteral("note") : QString::fromStdString(kind);
}

}  // namespace

// The kinds a reader can choose to skip. A kind added here also needs its own words in
// setSkipping, where whatever is not matched is spoken of as line numbers.
const std::vector<QString>& Session::skipKinds() {
    static const std::vector<QString> kinds{
        QStringLiteral("pagenumber"), QStringLiteral("note"),       QStringLiteral("sidebar"),
        QStringLiteral("prodnote"),   QStringLiteral("annotation"), QStringLiteral("linenumber")};
    return kinds;
}

bool Session::skips(const QString& kind) const {
    // The reader's choice wins in both directions: a kept "read" also overrides a book that skips
    // the kind by default.
    if (choices_ != nullptr)
        if (const std::optional<bool> chosen = choices_->skips(kind)) return *chosen;
    // The book's own default, where it gives one; else everything is read.
    for (const auto& [bookKind, read] : book_.skippable)
        if (menuKind(bookKind) == kind && !read) return true;
    return false;
}

// Works out anew what the reading passes over, from the reader's choices and the book's defaults.
// It also adds to kindsHeld_ the kinds the book declares and those met in the section being read,
// so that set can grow as the reading moves on.
void Session::updateSkipping() {
    if (book_.isBook()) {
        for (const auto& [kind, read] : book_.skippable) kindsHeld_.insert(menuKind(kind));
        if (const std::optional<std::size_t> section = reading_.section())
            for (const Book::Clip& clip : reading_.clips(*section))
                if (!clip.skippable.empty()) kindsHeld_.insert(menuKind(clip.skippable));
    }
    std::set<std::string> skipped;
    for (const QString& kind : skipKinds()) {
        if (!skips(kind)) continue;
        skipped.insert(kind.toStdString());
        // One choice covers two kinds of clip: skipping notes has to leave out their references
        // too.
        if (kind == QLatin1String("note")) skipped.insert("noteref");
    }
    if (!readsImageDescriptions()) skipped.insert("image");
    // Setting the kinds can end the phrase being read, so an unchanged set is not sent again.
    if (skipped != reading_.skipped()) reading_.setSkipped(skipped);
}

void Session::setSkipping(const QString& kind, bool skip) {
    QString error;
    // Without a place to keep choices nothing is stored; the signal and the words still follow.
    const bool kept = choices_ != nullptr && choices_->setSkips(kind, skip, &error);
    emit skippingChanged();
    const QString said = [&] {
        if (kind == QLatin1String("pagenumber"))
            return skip ? tr("Page numbers are skipped.") : tr("Page numbers are read.");
        if (kind == QLatin1String("note"))
            return skip ? tr("Notes are skipped.") : tr("Notes are read.");
        if (kind == QLatin1String("sidebar"))
            return skip ? tr("Sidebars are skipped.") : tr("Sidebars are read.");
        if (kind == QLatin1String("prodnote"))
            return skip ? tr("Producer's notes are skipped.") : tr("Producer's notes are read.");
        if (kind == QLatin1String("annotation"))
            return skip ? tr("Annotations are skipped.") : tr("Annotations are read.");
        return skip ? tr("Line numbers are skipped.") : tr("Line numbers are read.");
    }();
    // Not kept (the file cannot be written): it still holds while the player runs.
    say(kept ? said : said + QLatin1Char(' ') + error);
}

// Finds words for an image in order of preference: the elements it names as its description,
// joined by spaces, then text set beside it, then the text a link beside it leads to. None when
// the location is not an img element or none of these gives any text.
std::optional<std::string> Session::imageDescription(const TextLocation& image) {
    ContentTexts::Element element;
    if (image.empty() || !texts_.text(image, &element) || element.name != "img")
        return std::nullopt;
    std::string description;
    // The ids are looked up in the image's own file: id "d1" in "/b/one.xhtml" becomes
    // "/b/one.xhtml#d1". Ids without text are left out.
    for (const std::string& id : element.describedBy)
        if (const std::optional<std::string> text =
                texts_.text(TextLocation{image.file + '#' + id, image.file, id});
            text && !text->empty())
            description += (description.empty() ? "" : " ") + *text;
    if (!description.empty()) return description;
    // Else one set beside it: a details, or a link to it in the book.
    const std::optional<ContentTexts::Beside> beside = texts_.descriptionBeside(image);
    if (!beside) return std::nullopt;
    if (!beside->text.empty()) return beside->text;
    const std::optional<TextLocation> linked = textInBook(image, beside->link);
    if (!linked) return std::nullopt;
    const std::optional<std::string> text = texts_.text(*linked);
    if (!text || text->empty()) return std::nullopt;
    return text;
}

// Resolves a link to a text location rather than to a clip, so the target need not be a phrase
// that is read. linkTarget, by contrast, needs a clip to play from.
std::optional<TextLocation> Session::textInBook(const TextLocation& from,
                                                const std::string& link) const {
    const QUrl target = QUrl::fromLocalFile(QString::fromStdString(from.file))
                            .resolved(QUrl(QString::fromStdString(link)));
    if (!target.isLocalFile()) return std::nullopt;
    const QString file = QFileInfo(target.toLocalFile()).canonicalFilePath();
    if (file.isEmpty()) return std::nullopt;
    // Only a file the book reads from; a link to a whole document names its body.
    std::string fragment = target.fragment(QUrl::FullyDecoded).toStdString();
    if (fragment.empty()) fragment = "epubcfi(/4)";
    // Each file name is compared once, at the first clip that uses it. The answer keeps the book's
    // own spelling of the path, not the canonical one, so it matches the locations of the clips.
    std::set<std::string> seen;
    for (std::size_t section = 0; section < reading_.sectionCount(); ++section)
        for (const Reading::Clip& clip : reading_.clips(section))
            if (!clip.text.empty() && seen.insert(clip.text.file).second &&
                QFileInfo(QString::fromStdString(clip.text.file)).canonicalFilePath() == file)
                return TextLocation{clip.text.file + '#' + fragment, clip.text.file, fragment};
    return std::nullopt;
}

bool Session::readsImageDescriptions() const {
    // Descriptions are read unless the reader has chosen otherwise.
    return choices_ == nullptr ||
           choices_->shows(QStringLiteral("imageDescriptions")).value_or(true);
}

bool Session::setReadsImageDescriptions(bool on) {
    QString error;
    if (choices_ == nullptr ||
        !choices_->setShows(QStringLiteral("imageDescriptions"), on, &error)) {
        say(error);
        return false;
    }
    // Image clips are among the kinds to skip, so the new choice reaches the reading at once.
    updateSkipping();
    say(on ? tr("Image descriptions are read.") : tr("Image descriptions are not read."));
    return true;
}

void Session::useBookSkipping() {
    QString error;
    if (choices_ == nullptr || !choices_->forgetSkipping(&error)) return say(error);
    emit skippingChanged();
    say(tr("What is skipped is the book's choice again."));
}

void Session::leaveStructure() {
    if (!book_.isBook() || !reading_.position()) return say(tr("Nothing is being read."));
    // Taken before escape moves the reading. It is noted as a jump only when a structure was
    // really left, so the two refusals below add nothing to the history.
    const std::optional<Reading::Position> here = reading_.position();
    const std::optional<std::string> left = reading_.escape();
    if (!left) return say(tr("This phrase is in no structure to leave."));
    const QString kind = QString::fromStdString(*left);
    if (kind.isEmpty()) return say(tr("The book ends before this structure does."));
    jumps_.jumped(*here);  // Back returns into it
    say(kind == QLatin1String("table")        ? tr("Left the table")
        : kind == QLatin1String("list")       ? tr("Left the list")
        : kind == QLatin1String("figure")     ? tr("Left the figure")
        : kind == QLatin1String("note")       ? tr("Left the note")
        : kind == QLatin1String("sidebar")    ? tr("Left the sidebar")
        : kind == QLatin1String("prodnote")   ? tr("Left the producer's note")
        : kind == QLatin1String("annotation") ? tr("Left the annotation")
        : kind == QLatin1String("aside")      ? tr("Left the aside")
                                              : tr("Left the structure"));
}

// Moves to another cell of the table that phrase `from` is in, and says its row, column and
// headers. Returns the new phrase's index in `phrases`, or none after telling the reader why there
// was no move. Depending on the clip, the cell's text is read by the reading or spoken along with
// the rest.
std::optional<std::size_t> Session::moveInTable(std::size_t section,
                                                const std::vector<TextLocation>& phrases,
                                                std::size_t from, TableMove move) {
    const std::optional<ContentTexts::TableCell> here =
        from < phrases.size() ? texts_.tableCellAt(phrases[from]) : std::nullopt;
    if (!here) {
        say(tr("Not in a table."));
        return std::nullopt;
    }
    const TextTable& table = *here->table;
    // Each cell's first phrase; a cell without one (empty) is passed over.
    std::map<int, std::size_t> firstPhrase;
    for (std::size_t i = 0; i < phrases.size(); ++i) {
        // A phrase of another file cannot belong to this table and is passed over before its cell
        // is looked up.
        if (phrases[i].file != phrases[from].file) continue;
        const auto cell = texts_.tableCellAt(phrases[i]);
        // emplace keeps the first entry, so a cell of several phrases is entered at its start.
        // Comparing the table pointers keeps out other tables of the same file.
        if (cell && cell->table == here->table) firstPhrase.emplace(cell->cell, i);
    }
    const TextTable::Cell& cell = table.cells[static_cast<std::size_t>(here->cell)];
    int to = -1;
    // Walks from a grid place in steps until it meets another cell that has a phrase. A gap inside
    // the grid is stepped over; the first place outside it ends the walk with `to` still -1, and
    // the edge is then spoken.
    const auto walk = [&](int row, int column, int rowStep, int columnStep) {
        while (true) {
            const int at = table.at(row, column);
            if (at < 0 && (row < 0 || column < 0 || row >= table.rows || column >= table.columns))
                return;
            if (at >= 0 && at != here->cell && firstPhrase.count(at) != 0) {
                to = at;
                return;
            }
            row += rowStep;
            column += columnStep;
        }
    };
    QString edge;
    switch (move) {
        case TableMove::NextInRow:
            // The walk starts past the whole cell: one at column 1 that spans 2 columns starts it
            // at column 3. If column 3 has no text it tries 4, and in a table of 5 columns it
            // gives up at 5.
            walk(cell.row, cell.column + cell.columnSpan, 0, 1);
            edge = tr("End of row.");
            break;
        case TableMove::PreviousInRow:
            walk(cell.row, cell.column - 1, 0, -1);
            edge = tr("Start of row.");
            break;
        case TableMove::NextInColumn:
            walk(cell.row + cell.rowSpan, cell.column, 1, 0);
            edge = tr("End of column.");
            break;
        case TableMove::PreviousInColumn:
            walk(cell.row - 1, cell.column, -1, 0);
            edge = tr("Start of column.");
            break;
        case TableMove::First:
        case TableMove::Last:
            // The map is ordered by cell number, so its ends are the first and last cells that
            // have text.
            if (!firstPhrase.empty())
                to = move == TableMove::First ? firstPhrase.begin()->first
                                              : firstPhrase.rbegin()->first;
            break;
    }
    if (to < 0) {
        say(edge.isEmpty() ? tr("This table has no text.") : edge);
        return std::nullopt;
    }
    const TextTable::Cell& target = table.cells[static_cast<std::size_t>(to)];
    const std::size_t phrase = firstPhrase[to];
    // Where the reading is heard, or the cell is recorded, the reading goes there and says it.
    const std::vector<Reading::Clip>& clips = reading_.clips(section);
    const auto clip = std::find_if(clips.begin(), clips.end(), [&](const Reading::Clip& c) {
        return c.text == phrases[phrase];
    });
    // A phrase with a clip is left to the reading when something is being heard now or the cell
    // has a recording. Otherwise its text is added to the announcement, so it is still heard.
    const bool reads = clip != clips.end() && (reading_.playing() || !clip->audio.empty());
    QStringList words{tr("Row %1, column %2").arg(target.row + 1).arg(target.column + 1)};
    const auto headers = [&words](const std::vector<std::string>& now,
                                  const std::vector<std::string>& before, bool always) {
        // Headers are repeated only when they differ from those of the cell left: along a row the
        // new column header is said and the unchanged row header is not. A move to the first or
        // last cell says both, as the reader may have lost the context.
        if (now.empty() || (now == before && !always)) return;
        QStringList names;
        for (const std::string& name : now) names << QString::fromStdString(name);
        words << names.join(QStringLiteral(", "));
    };
    const bool far = move == TableMove::First || move == TableMove::Last;
    headers(target.columnHeaders, cell.columnHeaders, far);
    headers(target.rowHeaders, cell.rowHeaders, far);
    if (reads) {
        startAt_.reset();
        tableRead_ = here->table;  // moving inside it enters it not again
        // The clip's index is its distance from the start of the list, and it is entered at its
        // own beginning in the audio file.
        reading_.playFrom({section, static_cast<std::size_t>(clip - clips.begin()), clip->begin});
    } else {
        words << QString::fromStdString(target.text);
    }
    say(words.join(QStringLiteral(". ")));
    return phrase;
}

// Whether a phrase is hidden in a details that is not open; the reading asks this as it moves on.
// Details that are open, by the book or by the reader, are passed by, and the first closed one in
// the list decides: its summary is read, the rest of it is not.
bool Session::collapsed(const TextLocation& phrase) {
    if (phrase.empty()) return false;
    ContentTexts::Element element;
    if (!texts_.text(phrase, &element)) return false;
    for (const ContentTexts::Element::Details& details : element.details) {
        if (details.open || openedDetails_.count(phrase.file + '#' + details.identity) != 0)
            continue;
        return !details.summary;  // a closed one: its summary alone is read
    }
    return false;
}

void Session::openDetails(const std::string& details) {
    // The string has to be in the form closedSummary returns, file, '#' and identity, because
    // collapsed looks it up like that. Opening the same one twice emits nothing the second time.
    if (openedDetails_.insert(details).second) emit detailsOpened();
}

// The identity to give openDetails when the phrase is the summary of a details still closed; empty
// for any other phrase. Only the last details in the element's list is looked at.
std::string Session::closedSummary(const TextLocation& phrase) {
    ContentTexts::Element element;
    if (phrase.empty() || !texts_.text(phrase, &element) || element.details.empty()) return {};
    const ContentTexts::Element::Details& details = element.details.back();
    const std::string identity = phrase.file + '#' + details.identity;
    if (!details.summary || details.open || openedDetails_.count(identity) != 0) return {};
    return identity;
}

std::string Session::spokenText(const TextLocation& phrase) {
    std::string text = texts_.text(phrase).value_or(std::string());
    // The word is added to the text for speech, as a listener has no other sign that there is more
    // to open.
    if (!text.empty() && !closedSummary(phrase).empty())
        text = tr("%1, collapsed").arg(QString::fromStdString(text)).toStdString();
    return text;
}

QString Session::tableSummary(const TextLocation& phrase) {
    const std::optional<ContentTexts::TableCell> cell = texts_.tableCellAt(phrase);
    if (!cell) return {};
    const TextTable& table = *cell->table;
    QString said = tr("Table, %n row(s)", nullptr, table.rows) + QStringLiteral(", ") +
                   tr("%n column(s)", nullptr, table.columns);
    if (!table.caption.empty())
        said += QStringLiteral(". ") + QString::fromStdString(table.caption);
    return said;
}

// Gives the table's summary when the reading comes into a table, else nothing. It remembers the
// table from call to call: a second phrase of the same table gives nothing, while a phrase outside
// clears the memory, so coming back announces the table again.
QString Session::tableEntered(const TextLocation& phrase) {
    // Most phrases are in no table: their element says so without the file being read whole.
    ContentTexts::Element element;
    std::optional<ContentTexts::TableCell> cell;
    if (texts_.text(phrase, &element) && element.tableCell) cell = texts_.tableCellAt(phrase);
    std::shared_ptr<const TextTable> now = cell ? cell->table : nullptr;
    // Compares the tables themselves, not their contents, so two identical tables in a row are
    // both announced. tableRead_ shares ownership, so a new table cannot turn up at the old one's
    // address.
    const bool entered = now && now != tableRead_;
    tableRead_ = std::move(now);
    return entered ? tableSummary(phrase) : QString();
}

void Session::readNote() {
    if (!book_.isBook() || !reading_.position()) return say(tr("Nothing is being read."));
    // Copied before the note starts, when the reading's position becomes a place in the note.
    const Reading::Position before = *reading_.position();
    if (!reading_.readNote()) return say(tr("No note is referred to here."));
    // A note read is a jump: Back returns to the reference.
    jumps_.jumped(before);
    // The note's own recording says what it is; the status bar shows it.
    emit shown(tr("Reading the note"));
}

}  // namespace orvalle
