// The reading session's commands without a window: the real reading of a plain Book with a fake
// player, and what the session says and asks the window to do.
#include "session.h"
#include "book.h"
#include "bookmarking.h"
#include "bookmarks.h"
#include "choices.h"
#include "fake_media_player.h"
#include "manual.h"
#include "qtest_outcome.h"
#include "reading.h"
#include "spoken.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace orvalle {
namespace {

using quillo::test::FakeMediaPlayer;

// Four sections of two 30 s clips each: a level 1 heading, a level 2 heading with a page, a
// level 1 heading, and a page.
// Their phrases' text is in `textFile`.
Book fourSections(const std::string& textFile = "t.html") {
    // The index in `entries` is the section number used throughout the tests, so "Part 1" is
    // section 0 and "Part 4" is section 3. With four sections of 60 s each the whole Book lasts
    // 240 s.
    std::vector<Book::Entry> entries(4);
    const int levels[] = {1, 2, 1, 0};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].title = "Part " + std::to_string(i + 1);
        entries[i].level = levels[i];
    }
    // Section 1 is both a heading and a page; section 3, with level 0, is a page only. A search
    // for headings must therefore pass over section 3, while a search for pages stops at both.
    entries[1].pageKind = entries[3].pageKind = 1;
    // The clips come from a function the Book keeps, which may run after this one has returned.
    // That is why `textFile` is captured by copy and not by reference.
    Book book(Book::Kind::Daisy, std::move(entries), [textFile](std::size_t entry) {
        Book::Clips clips;
        for (int i = 0; i < 2; ++i) {
            Book::Clip clip;
            clip.audio = "a" + std::to_string(entry) + ".mp3";
            // Both clips of a section lie in one recording, so a place's seconds count from the
            // start of that recording. In {2, 1, 40} the 40 s fall in clip 1 (30 to 60 s) and are
            // also 40 s into section 2.
            clip.begin = 30.0 * i;
            clip.end = 30.0 * (i + 1);
            // Phrase ids run on through the whole book: clip 1 of section 2 is "#p5" (2 * 2 + 1).
            // A text file given to this function has to number its paragraphs p0 to p7 in the same
            // way.
            clip.text = textLocation(textFile + "#p" + std::to_string(entry * 2 + i));
            clips.list.push_back(clip);
        }
        return clips;
    });
    // Places are kept under this key. Tests that write to the store directly, or open the book a
    // second time, rely on it being the same for each book made here.
    book.key = "urn:four";
    return book;
}

// A session over fourSections(), with what it says and asks kept; `selected` is the list's.
struct Reader {
    // The order of these members matters: the reading is built on the player, and the session on
    // the book and the reading, so each must be declared after what it refers to.
    FakeMediaPlayer player;
    Reading reading{player};
    Book book;
    std::optional<std::size_t> selected;
    // These two functions stand in for the window's list: the session asks the first which section
    // is selected and calls the second to select another. Both work on `selected`, so a test can
    // set it or look at it directly.
    Session session{book, reading, [this] { return selected; },
                    [this](std::size_t section) { selected = section; }};
    QStringList said;
    std::vector<std::size_t> asked, shown;
    explicit Reader(const std::string& textFile = "t.html") : book(fourSections(textFile)) {
        // The reading is given the address of the member, not a copy. Tests can therefore change
        // `reader.book` afterwards, before its places are measured, and the reading sees the
        // change.
        reading.setBook(&book);
        // The signals are connected in the constructor's body, when the lists the lambdas write
        // to, declared after the session, have been built.
        QObject::connect(&session, &Session::said, [this](const QString& text) { said << text; });
        QObject::connect(&session, &Session::sectionAsked,
                         [this](std::size_t section) { asked.push_back(section); });
        // `jumping` also carries a flag, which these tests do not look at; only the section is
        // kept.
        QObject::connect(&session, &Session::jumping,
                         [this](std::size_t section, bool) { shown.push_back(section); });
    }
    // QStringList::last() may not be called on an empty list, so a session that has said nothing
    // yet gives an empty string here.
    QString last() const { return said.isEmpty() ? QString() : said.last(); }
};

}  // namespace

// Qt Test runs each private slot as a test of its own, and initTestCase() before them. Every test
// builds its own player, reading and session, so none depends on what another left behind. The
// class has Q_OBJECT in a .cpp file, which is why the generated .moc is included at the end.
class SessionTest : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test runs this once, before the first test. If the check fails none of the tests run,
    // which suits them: nearly all compare whole English sentences.
    void initTestCase() {
        // English, as the program loads it: the plural forms of texts written once with a count.
        QVERIFY(installTranslations(translationFolders(QCoreApplication::applicationDirPath()),
                                    QLocale(QLocale::English)));
    }

    void goToTimeFindsTheSectionTheTimeFallsInOrSaysHowLongThereIs() {
        Reader reader;
        // A row without a `section` is a time that must be refused, and `said` is then the reason
        // given. For a time that is accepted `said` is not used: the expected text is built from
        // the place reached.
        const struct {
            QString time;
            bool inBook;
            std::optional<std::size_t> section;
            double into;  // seconds into the section
            QString said;
        } cases[] = {
            // 2:30 into the book: 2 x 60 s before it, 30 s into the third section.
            {"2:30", true, 2, 30, ""},
            // Into the section being read.
            {"0:45", false, 2, 45, ""},
            {"9:00", true, std::nullopt, 0,
             QStringLiteral("The book is only %1 long.").arg(Spoken::time(240))},
            {"1:30", false, std::nullopt, 0,
             QStringLiteral("This section is only %1 long.").arg(Spoken::time(60))},
            {"soon", true, std::nullopt, 0,
             "soon is not a time: give minutes (90), minutes and seconds (1:30), or hours, "
             "minutes and seconds (1:02:03)."},
        };
        // The rows run in order on one Reader, and the order matters. "2:30" leaves the reading in
        // section 2, and the rows that count within the section (0:45 and 1:30) are measured
        // there. 1:30 is 90 s, more than the section's 60; 9:00 is 540 s, more than the book's
        // 240.
        for (const auto& c : cases) {
            // Emptied for each row, so that what is found in it below comes from this row's jump
            // alone.
            reader.shown.clear();
            reader.session.goToTime(c.time, c.inBook);
            // A refused time must say why and must not move the reading: no jump may have been
            // announced.
            if (!c.section) {
                QCOMPARE(reader.last(), c.said);
                QVERIFY(reader.shown.empty());
                continue;
            }
            // Comparing the whole list also proves that the jump was announced once, not several
            // times.
            QCOMPARE(reader.shown, std::vector<std::size_t>{*c.section});
            QCOMPARE(reader.reading.position()->section, *c.section);
            // elapsed() counts from the section's start, not the clip's: 0:45 lies in the second
            // clip, 15 s after its beginning, and still gives 45.
            QCOMPARE(reader.reading.elapsed(*reader.reading.position()), c.into);
            QCOMPARE(reader.last(),
                     Spoken::place(reader.book, *c.section, c.into) + QStringLiteral("."));
        }
    }

    void goToTimeAndWhereAmIMeasureTheBookAsItIsRead() {
        // The first section's recording is missing, and the second is read only when the reader
        // goes there: 45 s into the book is 45 s into the third section, and Where Am I says
        // so, of a book 2 minutes long as read.
        Reader reader;
        // Both clips of section 0 are in this one file, so the whole section drops out of the
        // book's length. With section 1 left out too, sections 2 and 3 remain: 2 x 60 s.
        reader.player.missing = {"a0.mp3"};
        reader.book.entries[1].linear = false;
        reader.session.goToTime("0:45", true);
        QCOMPARE(reader.reading.position()->section, 2u);
        QCOMPARE(reader.reading.elapsed(*reader.reading.position()), 45.0);
        reader.session.whereAmI();
        // 45 s read and 75 s left add up to the 120 s of the two sections that count, not to the
        // 240 s of all four.
        QVERIFY2(reader.last().contains(QStringLiteral("%1 read, %2 left in the book.")
                                            .arg(Spoken::time(45), Spoken::time(75))),
                 qPrintable(reader.last()));
        // 180 s would fit in the full 240 s, so this time is refused only because the length is
        // measured as the book is read.
        reader.session.goToTime("3:00", true);
        QCOMPARE(reader.last(), QStringLiteral("The book is only %1 long.").arg(Spoken::time(120)));
    }

    void backAndForwardRetraceTheJumpsAndSayWhere() {
        Reader reader;
        Session& session = reader.session;
        session.goBack();
        QCOMPARE(reader.last(), QStringLiteral("Nothing to go back to."));
        // A place is written as section, clip and seconds in the recording. The three jumps leave
        // a trail through sections 0, 2 and 3 for Back and Forward to walk.
        QVERIFY(session.jumpTo({0, 1, 40}));
        QVERIFY(session.jumpTo({2, 0, 10}));
        QVERIFY(session.jumpTo({3, 1, 50}));
        // The reading is in section 3, so the first Back leads to section 2 and the next to
        // section 0. Forward then returns to section 2, with section 3 still ahead of it.
        session.goBack();
        QCOMPARE(reader.reading.position()->section, 2u);
        // Back returns to the very place that was left, 10 s into section 2, and not to the
        // section's start.
        QCOMPARE(reader.last(),
                 QStringLiteral("Back to %1.").arg(Spoken::place(reader.book, 2, 10)));
        session.goBack();
        QCOMPARE(reader.reading.position()->section, 0u);
        session.goForward();
        QCOMPARE(reader.reading.position()->section, 2u);
        QCOMPARE(reader.last(),
                 QStringLiteral("Forward to %1.").arg(Spoken::place(reader.book, 2, 10)));
        // A new jump from here: what Back undid cannot be done again.
        QVERIFY(session.jumpTo({1, 0, 5}));
        // Before the jump to section 1, Forward would have led to section 3. The jump dropped
        // that, so there is nothing ahead any more.
        session.goForward();
        QCOMPARE(reader.last(), QStringLiteral("Nothing to go forward to."));
        // A place the book does not have is no jump.
        QVERIFY(!session.jumpTo({9, 0, 0}));
        session.goBack();
        QCOMPARE(reader.reading.position()->section, 2u);
    }

    void headingsAndPagesStartFromTheReadingOrTheSelection() {
        Reader reader;
        Session& session = reader.session;
        // Nothing read, the third entry chosen: the next heading of any level is after it.
        reader.selected = 2;
        // With no reading going on, the list's selection counts as the current section.
        QCOMPARE(session.currentSection(), std::optional<std::size_t>(2));
        // Only section 3 comes after the selected section 2, and with level 0 it is no heading.
        session.nextHeading();
        QCOMPARE(reader.last(), QStringLiteral("No more headings."));
        session.previousHeading();
        // Moving by heading only asks the window for the section, through `sectionAsked`. Nothing
        // answers it here, so `selected` stays at 2 and the next move starts from there again.
        QCOMPARE(reader.asked, std::vector<std::size_t>{1});
        // Level 1 only: the level 2 heading is passed over.
        session.setHeadingLevel(1);
        QCOMPARE(reader.last(), QStringLiteral("Moving by level 1 headings"));
        // Starting from section 2 again, section 1 is passed over for its level 2 and section 0 is
        // reached.
        session.previousHeading();
        QCOMPARE(reader.asked.back(), 0u);
        // Reading beats the selection.
        QVERIFY(session.jumpTo({0, 0, 0}));
        // From section 0, where the reading is, the next page is section 1. Had it started from
        // the section selected earlier, 2, it would have been section 3.
        session.nextPage();
        QCOMPARE(reader.asked.back(), 1u);
        // A number made of blanks counts as none given, and not as a page that could not be found.
        session.goToPage(" ");
        QCOMPARE(reader.last(), QStringLiteral("No page number was given."));
    }

    void aCdReadsEachTrackAndTheNextOneAMomentAfterItsEnd() {
        // This test sets up its own objects because Reader is tied to the four-section Book. The
        // order is the same: player, reading, disc, selection, and then the session that uses
        // them.
        FakeMediaPlayer player;
        Reading reading(player);
        Book disc = Book::audioCD({"cdda://disc#1", "cdda://disc#2"});
        reading.setBook(&disc);
        std::optional<std::size_t> selected;
        Session session(
            disc, reading, [&selected] { return selected; },
            [&selected](std::size_t section) { selected = section; });
        // As the window has it: the reading's end of a track goes to the session.
        const auto ended =
            reading.SectionEnded.connect([&session](std::size_t s) { session.sectionEnded(s); });
        QSignalSpy last(&session, &Session::lastEnded);
        QStringList said;
        QObject::connect(&session, &Session::said, [&said](const QString& text) { said << text; });
        // Nothing is selected yet, so Play begins with the first track and selects it. The exact
        // list of calls shows that the track is loaded once and then started.
        session.play();
        QCOMPARE(selected, std::optional<std::size_t>(0));
        QCOMPARE(player.calls, (std::vector<std::string>{"url:cdda://disc#1", "play"}));
        player.calls.clear();
        // The player's end of track goes through the reading's SectionEnded to
        // session.sectionEnded(), all inside this call. What is checked just after it is therefore
        // what the session did at once.
        player.end();
        // The next track is selected at once and started a moment later, not from inside the
        // player's own report.
        QCOMPARE(selected, std::optional<std::size_t>(1));
        QVERIFY(player.calls.empty());
        // The next track waits on this timer. Starting it right away would call the player again
        // while it is still reporting the end of the last one.
        QVERIFY(session.delayedPlay().isActive());
        // The timer fires only when the event loop runs, which QTRY_COMPARE sees to while it
        // waits. A plain QCOMPARE would look too early.
        QTRY_COMPARE(player.calls, (std::vector<std::string>{"url:cdda://disc#2", "play"}));
        // The advance is no jump: Back has nowhere to go.
        session.goBack();
        // Comparing the whole list also proves that moving on to the next track said nothing by
        // itself.
        QCOMPARE(said, QStringList{QStringLiteral("Nothing to go back to.")});
        // After the last track, the first is selected and nothing more is read.
        player.calls.clear();
        player.end();
        QCOMPARE(selected, std::optional<std::size_t>(0));
        // `lastEnded` is emitted once for the whole disc; the end of the first track must not have
        // emitted it.
        QCOMPARE(last.count(), 1);
        QVERIFY(!session.delayedPlay().isActive());
        // The event loop runs for a while here, so that a start put off until later would show up
        // in the player's calls.
        QTest::qWait(100);
        QVERIFY(player.calls.empty());
        // Next and Previous move from the selection and read there; at either end, nothing.
        session.previous();
        QVERIFY(player.calls.empty());
        session.next();
        QCOMPARE(selected, std::optional<std::size_t>(1));
        QCOMPARE(player.calls.back(), std::string("play"));
        player.calls.clear();
        session.next();
        QVERIFY(player.calls.empty());
        session.previous();
        QCOMPARE(selected, std::optional<std::size_t>(0));
        // The second track is still being read when Previous is asked for, so the player is
        // stopped before anything else is done for the first one.
        QCOMPARE(player.calls.front(), std::string("stop"));
    }

    void aBookOpensWhereItWasLeftElseAtItsBodyMatter() {
        QTemporaryDir home;
        // The store outlives both readers below and is the one thing they share. Their books have
        // the same key, so the place the first one leaves is found by the second.
        BookmarkStore store(home.filePath("bookmarks.json"));
        {
            // The first reader is gone at the end of this block, so the second can know the place
            // only from the store.
            Reader reader;
            reader.book.bodyMatter = 1;
            reader.session.keepPlacesIn(&store);
            // Afresh: the body matter is selected, Play reads it from its start.
            QCOMPARE(reader.session.openAtItsPlace(), QString());
            QCOMPARE(reader.selected, std::optional<std::size_t>(1));
            // With no place kept, openAtItsPlace() says nothing and only selects. It is Play that
            // brings the reading to section 1, at 0 s.
            reader.session.play();
            QCOMPARE(reader.reading.position()->section, 1u);
            QCOMPARE(reader.reading.elapsed(*reader.reading.position()), 0.0);
            QVERIFY(reader.session.jumpTo({2, 1, 40}));
            reader.session.rememberPlace();
        }
        Reader reader;
        reader.book.bodyMatter = 1;
        reader.session.keepPlacesIn(&store);
        // Both a kept place (section 2) and a body matter (section 1) are there now, and the kept
        // place must win.
        const QString said = reader.session.openAtItsPlace();
        QVERIFY2(said.startsWith("Resuming at "), qPrintable(said));
        QCOMPARE(reader.selected, std::optional<std::size_t>(2));
        // It stands paused there; Play reads on from there, once.
        reader.session.standAtStart();
        // The reading has its position before Play is asked for, so questions such as where the
        // reader is can be answered while it stands paused.
        QCOMPARE(reader.reading.position()->section, 2u);
        reader.session.play();
        QCOMPARE(reader.reading.elapsed(*reader.reading.position()), 40.0);
        // The place to start at is used up by the first Play. The second Play finds none and reads
        // the section from its start, hence 0 s instead of 40.
        QVERIFY(!reader.session.startAt());
        reader.session.play();
        QCOMPARE(reader.reading.elapsed(*reader.reading.position()), 0.0);
        // A new book: nothing of the old one to start at.
        reader.session.setStartAt(Reading::Position{3, 0, 0});
        // A place to start at belongs to the book it was set for. If it stayed, the next book
        // would begin at section 3 of the old one.
        reader.session.bookChanged();
        QVERIFY(!reader.session.startAt());
    }

    void aBookGoingIsReadNoMoreAndItsPlaceIsKept() {
        QTemporaryDir home;
        BookmarkStore store(home.filePath("bookmarks.json"));
        Reader reader;
        reader.session.keepPlacesIn(&store);
        // The result tells whether the book was being read when it went: false here, true after
        // the jump below.
        QVERIFY(!reader.session.bookGoing());  // nothing was being read
        // bookGoing() ends the reading of the book, so the reading is given it again before the
        // next jump; the same is done below before the place is measured.
        reader.reading.setBook(&reader.book);
        QVERIFY(reader.session.jumpTo({1, 1, 35}));
        QVERIFY(reader.session.bookGoing());
        QVERIFY(!reader.reading.sounding());
        QVERIFY(!reader.reading.position());
        // No start of a next section may be left waiting either, or it would sound after the book
        // has gone.
        QVERIFY(!reader.session.delayedPlay().isActive());
        reader.reading.setBook(&reader.book);
        // Nobody called rememberPlace(): the place 35 s into section 1 was kept by bookGoing()
        // itself.
        const auto resume = reader.session.resumePlace();
        QVERIFY(resume);
        QCOMPARE(resume->at.section, 1u);
        QCOMPARE(reader.reading.elapsed(resume->at), 35.0);
    }

    void thePlaceIsKeptResumedAndForgottenAsTheReaderChooses() {
        QTemporaryDir home;
        BookmarkStore store(home.filePath("bookmarks.json"));
        Reader reader;
        Session& session = reader.session;
        session.keepPlacesIn(&store);
        // Counts how often a place is reported as kept; one rememberPlace() must report it once.
        QSignalSpy kept(&session, &Session::placeKept);
        QVERIFY(!session.resumePlace());
        QVERIFY(session.jumpTo({2, 1, 40}));
        session.rememberPlace();
        QCOMPARE(kept.count(), 1);
        auto resume = session.resumePlace();
        QVERIFY(resume);
        QCOMPARE(resume->at.section, 2u);
        QCOMPARE(reader.reading.elapsed(resume->at), 40.0);
        const QString where =
            QStringLiteral("%1, %2").arg(Spoken::entryName(reader.book, 2), Spoken::time(40));
        QCOMPARE(resume->said,
                 QStringLiteral("Resuming at %1, paused. Space reads on.").arg(where));
        // A place in a section the book has no more: its last section.
        QString error;
        // The place is written straight into the store, under the Book's key, as if the book had
        // had ten sections when it was left. Section 9 is brought back to 3, the last, and the
        // text says that the place itself is gone.
        QVERIFY(store.setPlace("urn:four", "Four", {9, 0, 3}, &error));
        resume = session.resumePlace();
        QCOMPARE(resume->at.section, 3u);
        QVERIFY2(resume->said.startsWith("The place kept is no longer in the book: resuming at"),
                 qPrintable(resume->said));

        // Read to its end: the book opens at its start again.
        session.bookFinished();
        QVERIFY(!session.resumePlace());
        // A section begun again is a place to keep once more.
        session.sectionStarted();
        session.rememberPlace();
        QVERIFY(session.resumePlace());

        // Forgotten by the reader: not kept again while the book stays open; a new book is.
        session.forgetThisBook();
        QCOMPARE(reader.last(),
                 QStringLiteral(
                     "The place in this book is forgotten; it opens at its start next time."));
        QVERIFY(!session.resumePlace());
        // Asked to keep the place, the session must refuse while the forgotten book stays open.
        // bookChanged() below lifts this, and the same call then works.
        session.rememberPlace();
        QVERIFY(!session.resumePlace());
        session.bookChanged();
        session.rememberPlace();
        QVERIFY(session.resumePlace());

        // Remembering off forgets every place, and keeps none.
        QVERIFY(session.setRemembersPlace(false));
        QCOMPARE(reader.last(),
                 QStringLiteral("Places are not remembered; the ones kept were forgotten."));
        // With remembering off this must keep nothing, though the reading still has a position
        // that could be kept.
        session.rememberPlace();
        QVERIFY(!session.resumePlace());
        QVERIFY(session.setRemembersPlace(true));
        // No rememberPlace() comes between: turning remembering on again keeps the present place
        // at once.
        QVERIFY(session.resumePlace());
    }

    void findNextAndPreviousReadFromTheNearestPhraseWithTheWords() {
        QTemporaryDir folder;
        const std::string text = folder.filePath("t.html").toStdString();
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before the session searches it. The ids match the phrases of fourSections(): p2 is
        // section 1, clip 0, and p5 is section 2, clip 1.
        std::ofstream(text) << "<html><body><p id='p0'>The river rises.</p><p id='p1'>Hills.</p>"
                               "<p id='p2'>A river again.</p><p id='p3'>Plains.</p>"
                               "<p id='p4'>Sea.</p><p id='p5'>The last River.</p>"
                               "<p id='p6'>Sky.</p><p id='p7'>End.</p></body></html>";
        Reader reader(text);
        Session& session = reader.session;
        QSignalSpy shown(&session, &Session::shown);
        // No words asked for yet: the window asks for them.
        QVERIFY(!session.findNext(true));
        // The blanks around the word are dropped: the messages below quote it as "river".
        session.setFindWords("  river ");
        // The reading stands on p0, which has the word itself. The first search forward must go
        // past it to p2, or Find Next would never leave the phrase it is on.
        QVERIFY(session.jumpTo({0, 0, 0}));
        const struct {
            bool forward;
            // The text found ends in its own full stop and the message adds another, hence the two
            // at the end. "River" is found by "river", so upper and lower case are not told apart.
            QString said;
            std::size_t section, clip;
        } steps[] = {
            {true, "Found in Part 2: A river again..", 1, 0},
            {true, "Found in Part 3: The last River..", 2, 1},
            {true, "No more \"river\" after this place.", 2, 1},
            {false, "Found in Part 2: A river again..", 1, 0},
            {false, "Found in Part 1: The river rises..", 0, 0},
            {false, "No more \"river\" before this place.", 0, 0},
        };
        // Each step goes on from where the one before it ended. A search that finds nothing leaves
        // the reading where it was, so steps three and six expect the place of the step before.
        for (const auto& step : steps) {
            QVERIFY(session.findNext(step.forward));
            // The answer to a search may come after findNext() has returned, so the test waits for
            // it with the event loop running.
            QTRY_COMPARE(reader.last(), step.said);
            // Emptied so that the wait in the next step can be met only by that step's own
            // message.
            reader.said.clear();
            QCOMPARE(reader.reading.position()->section, step.section);
            QCOMPARE(reader.reading.position()->clip, step.clip);
        }
        // One for each of the six steps; the call without words, made after the spy was set up,
        // showed nothing.
        QCOMPARE(shown.count(), 6);
        QCOMPARE(shown.at(0).at(0).toString(), QStringLiteral("Searching for \"river\"..."));
    }

    void whatIsSkippedIsTheReadersChoiceElseTheBooksAndReachesTheReading() {
        QTemporaryDir home;
        ReaderChoices choices(home.filePath("choices.json"));
        Reader reader;
        // The book holds notes (read by default) and page numbers it has skipped.
        reader.book.skippable = {{"noteref", true}, {"pagenumber", false}};
        Session& session = reader.session;
        session.keepChoicesIn(&choices);
        QSignalSpy changed(&session, &Session::skippingChanged);
        session.updateSkipping();
        // The session speaks of "note" where the Book has "noteref": its kinds are the reader's,
        // not the book's own names.
        QCOMPARE(session.kindsHeld(), (std::set<QString>{"note", "pagenumber"}));
        QVERIFY(session.skips("pagenumber") && !session.skips("note"));
        // Only kinds that are skipped are passed on to the reading; notes, read by default, are
        // not in the set.
        QCOMPARE(reader.reading.skipped(), std::set<std::string>{"pagenumber"});
        // The reader's choice beats the book's, is kept, and reaches the reading once updated.
        session.setSkipping("note", true);
        QCOMPARE(reader.last(), QStringLiteral("Notes are skipped."));
        QCOMPARE(changed.count(), 1);
        session.updateSkipping();
        // The reader's one choice, "note", becomes two names for the reading, so that the note and
        // the reference to it are passed over together. "pagenumber" is still there by the book's
        // choice.
        QCOMPARE(reader.reading.skipped(),
                 (std::set<std::string>{"note", "noteref", "pagenumber"}));
        session.setSkipping("pagenumber", false);
        QCOMPARE(reader.last(), QStringLiteral("Page numbers are read."));
        // A second ReaderChoices on the same file sees the choice, which proves that it was
        // written to the file and not only held in memory.
        QCOMPARE(ReaderChoices(home.filePath("choices.json")).skips("note"),
                 std::optional<bool>(true));
        // The book's choice again.
        session.useBookSkipping();
        QCOMPARE(reader.last(), QStringLiteral("What is skipped is the book's choice again."));
        session.updateSkipping();
        // The set is the same as at the beginning: both choices of the reader are gone, the one to
        // skip notes and the one to read page numbers.
        QCOMPARE(reader.reading.skipped(), std::set<std::string>{"pagenumber"});
        // A new book: its kinds are learnt again.
        session.forgetKinds();
        QVERIFY(session.kindsHeld().empty());
        // Nothing read: no structure to leave, no note to read.
        session.leaveStructure();
        QCOMPARE(reader.last(), QStringLiteral("Nothing is being read."));
        QVERIFY(session.jumpTo({0, 0, 0}));
        session.readNote();
        QCOMPARE(reader.last(), QStringLiteral("No note is referred to here."));
    }

    // Bookmarks without a window: set at the reading's place, gone through in the book's order
    // from the reading's place (one just passed is still here), renamed and deleted.
    void bookmarksAreSetWhereTheReadingIsAndGoneThroughInTheBooksOrder() {
        QTemporaryDir home;
        BookmarkStore store(home.filePath("bookmarks.json"));
        Reader reader;
        Bookmarking marks(reader.book, reader.reading, reader.session, store);
        QStringList said;
        QObject::connect(&marks, &Bookmarking::said,
                         [&said](const QString& text) { said << text; });
        QSignalSpy changed(&marks, &Bookmarking::changed);
        // Nothing is being read, so there is no place for a mark. This must say so and change
        // nothing, which the count of `changed` further down confirms.
        marks.set();
        QCOMPARE(said.last(), QStringLiteral("Start reading to set a bookmark."));
        marks.next(true);
        QCOMPARE(said.last(), QStringLiteral("This book has no bookmarks."));

        // The seconds in the message are taken from the reading after the jump, so the same helper
        // serves for any place.
        const auto setAt = [&](Reading::Position at) {
            QVERIFY(reader.session.jumpTo(at));
            marks.set();
            QCOMPARE(said.last(), QStringLiteral("Bookmark set, %1, at %2.")
                                      .arg(Spoken::entryName(reader.book, at.section),
                                           Spoken::time(reader.reading.elapsedInSection())));
        };
        // Set from the later place to the earlier one on purpose, so that the order in the list
        // cannot come from the order of setting.
        setAt({3, 0, 5});
        setAt({1, 1, 40});
        QCOMPARE(marks.marks().size(), 2);  // in the book's order, not the order they were set
        QCOMPARE(marks.marks()[0].place.section, 1u);
        QCOMPARE(changed.count(), 2);

        // Back before both marks, so that Next passes them one after the other. The number said is
        // the mark's rank in the book: the one in section 1 was set last but is "1 of 2".
        QVERIFY(reader.session.jumpTo({0, 0, 0}));
        marks.next(true);
        QVERIFY2(said.last().startsWith("Bookmark 1 of 2: "), qPrintable(said.last()));
        QCOMPARE(reader.reading.position()->section, 1u);
        marks.next(true);
        QVERIFY2(said.last().startsWith("Bookmark 2 of 2: "), qPrintable(said.last()));
        marks.next(true);
        QCOMPARE(said.last(), QStringLiteral("No more bookmarks after this place."));
        // At the second mark, Previous goes to the one before it.
        marks.next(false);
        QVERIFY2(said.last().startsWith("Bookmark 1 of 2: "), qPrintable(said.last()));
        marks.next(false);
        QCOMPARE(said.last(), QStringLiteral("No more bookmarks before this place."));

        // A name cleared is the mark's place again; the note and colour are kept.
        QVERIFY(marks.change(0, QStringLiteral("  "), QStringLiteral("First line\nsecond"),
                             QStringLiteral("blue")));
        // Fetched again after the change, since the label is made from the mark's place when the
        // name given is blank.
        const BookmarkStore::Bookmark renamed = marks.marks()[0];
        QCOMPARE(renamed.label, marks.place(renamed));
        QCOMPARE(said.last(), QStringLiteral("Bookmark saved, %1.").arg(renamed.label));
        // The list shows only the first line of a note; the dots stand for the lines left out.
        QCOMPARE(marks.row(renamed),
                 QStringLiteral("%1, blue. Note: First line...").arg(renamed.label));
        // There are two marks, so index 5 names none: the change is refused and not reported.
        QVERIFY(!marks.change(5, QStringLiteral("x"), QString(), QString()));
        // Index 1 is the later mark, the one in section 3.
        marks.remove(1);
        QCOMPARE(marks.marks().size(), 1);
        QVERIFY2(said.last().startsWith("Bookmark deleted, "), qPrintable(said.last()));
        // Two marks set, one changed and one deleted make four. The refused calls, set() with
        // nothing read and change() on mark 5, must not be counted.
        QCOMPARE(changed.count(), 4);
    }

    void theVolumeIsThePlayersHeldInItsRangeAndSaidUnlessSetQuietly() {
        Reader reader;
        Session& session = reader.session;
        // The session starts with the volume the player already has and does not impose one of its
        // own.
        QCOMPARE(session.volume(), reader.player.volume());
        QSignalSpy changed(&session, &Session::volumeChanged);
        // Held to the top of the range, 400, in the session, in the player and in what is said.
        session.setVolume(900);
        QCOMPARE(session.volume(), 400);
        QCOMPARE(reader.player.volume(), 400);
        QCOMPARE(reader.last(), QStringLiteral("Volume 400%"));
        const int saidBefore = reader.said.size();
        // The second argument sets the volume without saying it. The value is still held in range
        // (-5 becomes 0) and still reported through volumeChanged, so a window can follow it.
        session.setVolume(-5, true);
        QCOMPARE(reader.player.volume(), 0);
        QCOMPARE(reader.said.size(), saidBefore);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.last().first().toInt(), 0);
    }

    void theSpeedStepsByTenthsWithinItsRangeAndSaysItsEnds() {
        Reader reader;
        Session& session = reader.session;
        QSignalSpy changed(&session, &Session::speedChanged);
        // Rounded to the nearest tenth: 3.96 becomes 4.0, which is also the fastest allowed.
        session.setSpeed(3.96);
        QCOMPARE(session.speed(), 4.0);
        QCOMPARE(reader.last(), QStringLiteral("Speed 4.0"));
        session.changeSpeed(+1);
        QCOMPARE(session.speed(), 4.0);
        QCOMPARE(reader.last(), QStringLiteral("Speed 4.0, the fastest"));
        // 35 steps of a tenth lead from 4.0 to 0.5, and the last five are held there. The exact
        // comparison also shows that the steps leave no rounding error behind.
        for (int i = 0; i < 40; ++i) session.changeSpeed(-1);
        QCOMPARE(session.speed(), 0.5);
        QCOMPARE(reader.last(), QStringLiteral("Speed 0.5, the slowest"));
        // 0 is not a step of no size: it returns to normal speed, 1.0.
        session.changeSpeed(0);
        QCOMPARE(session.speed(), 1.0);
        QCOMPARE(reader.last(), QStringLiteral("Normal speed"));
        // 1 for setSpeed, 1 for the step up, 40 down and 1 back to normal make 43. A step held at
        // an end is thus reported too, although the speed stays the same.
        QCOMPARE(changed.count(), 43);
    }

    // A table read cell by cell: where each move leads, what it says, and where the reading
    // goes when the cells are recorded.
    void aTableIsMovedThroughByRowAndColumnWithItsHeaders() {
        QTemporaryDir folder;
        const std::string file = folder.filePath(QStringLiteral("t.xhtml")).toStdString();
        std::ofstream(file)
            << "<?xml version='1.0' encoding='utf-8'?><html xmlns='http://www.w3.org/1999/xhtml'>"
               "<body><table><caption>Fruit</caption>"
               "<tr><th id='h0'>Name</th><th id='h1'>Price</th><th id='h2'>Count</th></tr>"
               "<tr><th id='r1'>Apples</th><td id='c11'>3 euros</td><td></td></tr>"
               "<tr><th id='r2'>Pears</th><td id='c21' colspan='2'>sold out</td></tr>"
               "</table><p id='after'>After.</p></body></html>";
        // In reading order, so an index here is both the phrase's and the clip's number. The empty
        // cell has no id and no phrase, which is why no move can end on it.
        const std::vector<std::string> ids{"h0", "h1", "h2", "r1", "c11", "r2", "c21", "after"};
        std::vector<TextLocation> phrases;
        for (const std::string& id : ids) phrases.push_back(textLocation(file + "#" + id));
        const auto index = [&ids](const char* id) {
            return static_cast<std::size_t>(std::find(ids.begin(), ids.end(), id) - ids.begin());
        };
        // The whole table of cases runs twice: first with clips that have only text, then with
        // clips that have a recording.
        for (const bool recorded : {false, true}) {
            FakeMediaPlayer player;
            Reading reading{player};
            Book book(Book::Kind::Daisy, std::vector<Book::Entry>(1), [&](std::size_t) {
                Book::Clips clips;
                for (std::size_t i = 0; i < phrases.size(); ++i) {
                    Book::Clip clip;
                    if (recorded) clip.audio = "a.mp3";
                    // Each phrase takes 10 s of one recording, so the clips follow each other
                    // without overlapping.
                    clip.begin = 10.0 * static_cast<double>(i);
                    clip.end = clip.begin + 10;
                    clip.words = "x";
                    clip.text = phrases[i];
                    clips.list.push_back(clip);
                }
                return clips;
            });
            reading.setBook(&book);
            std::optional<std::size_t> selected;
            Session session{book, reading, [&] { return selected; },
                            [&](std::size_t section) { selected = section; }};
            QStringList said;
            QObject::connect(&session, &Session::said, [&](const QString& text) { said << text; });
            using Move = Session::TableMove;
            struct Case {
                const char* from;
                Move move;
                const char* to;  // nullptr: none
                const char* said;
            };
            // The column's and the row's headers are said where they change; an empty cell is
            // passed over; a cell spanning two columns is in both.
            const Case cases[] = {
                {"r1", Move::NextInRow, "c11", "Row 2, column 2. Price. Apples. 3 euros"},
                {"c11", Move::NextInRow, nullptr, "End of row."},
                {"c11", Move::NextInColumn, "c21", "Row 3, column 2. Pears. sold out"},
                {"c21", Move::PreviousInColumn, "c11", "Row 2, column 2. Apples. 3 euros"},
                {"c21", Move::PreviousInRow, "r2", "Row 3, column 1. Name. Pears"},
                {"h2", Move::NextInColumn, "c21", "Row 3, column 2. Price. Pears. sold out"},
                {"h0", Move::PreviousInRow, nullptr, "Start of row."},
                {"h0", Move::PreviousInColumn, nullptr, "Start of column."},
                {"c21", Move::NextInColumn, nullptr, "End of column."},
                {"c11", Move::First, "h0", "Row 1, column 1. Name"},
                {"h0", Move::Last, "c21", "Row 3, column 2. Price. Pears. sold out"},
                {"after", Move::NextInRow, nullptr, "Not in a table."},
            };
            // The starting phrase is given to each move, so the cases do not depend on each other.
            // From "h2" down, the empty cell is passed over and "c21" is reached; it spans columns
            // 2 and 3 and is called column 2, so the header "Price" is said as a change of column.
            for (const Case& c : cases) {
                const auto to = session.moveInTable(0, phrases, index(c.from), c.move);
                // For a recorded cell the text after the last ". " is cut off: "Row 2, column 2.
                // Price. Apples. 3 euros" becomes "Row 2, column 2. Price. Apples". The recording
                // says the rest, and saying it here too would have the reader hear it twice.
                QString expected = QString::fromLatin1(c.said);
                // Recorded, the cell's recording says its text: the reading goes there.
                if (recorded && c.to != nullptr)
                    expected = expected.left(expected.lastIndexOf(QLatin1String(". ")));
                QCOMPARE(said.last(), expected);
                // The result is the index of the phrase moved to, or nothing when the move has
                // nowhere to go; the reason is then what is said.
                QCOMPARE(to, c.to != nullptr ? std::optional(index(c.to)) : std::nullopt);
                if (recorded && c.to != nullptr) QCOMPARE(reading.position()->clip, index(c.to));
            }
        }

        // Entering a table says its size and caption, once, however it is read through.
        FakeMediaPlayer player;
        Reading reading{player};
        Book book;
        // An empty Book will do here: tableEntered() is asked with the phrase's location alone.
        // The lambdas for the selection are never needed, so they do nothing.
        Session session{book, reading, [] { return std::nullopt; }, [](std::size_t) {}};
        QStringList entered;
        // In turn: outside the table, into it, on within it, out, and in again. Only the two steps
        // that enter it say anything, so leaving must make the session forget that it was in the
        // table.
        for (const char* id : {"after", "c11", "c21", "after", "h0"})
            entered << session.tableEntered(phrases[index(id)]);
        QCOMPARE(entered, QStringList({"", "Table, 3 rows, 3 columns. Fruit", "", "",
                                       "Table, 3 rows, 3 columns. Fruit"}));
    }

    // A details element: its summary read and said collapsed, its contents passed over until it
    // is opened, by the book or by the reader.
    void aClosedDetailsIsReadByItsSummaryUntilOpened() {
        QTemporaryDir folder;
        const std::string file = folder.filePath(QStringLiteral("d.xhtml")).toStdString();
        std::ofstream(file)
            << "<?xml version='1.0' encoding='utf-8'?><html xmlns='http://www.w3.org/1999/xhtml'>"
               "<body><p id='a'>Before.</p>"
               "<details><summary id='s'>Show the answer</summary><p id='i1'>Forty-two.</p>"
               "<details open=''><summary id='s2'>More</summary><p id='i2'>Deep.</p></details>"
               "</details><p id='b'>After.</p>"
               "<details open=''><summary id='s3'>Open</summary><p id='i3'>Shown.</p></details>"
               "</body></html>";
        // In the order of the document, so that a clip's number finds its id again in
        // phrasesRead().
        const std::vector<std::string> ids{"a", "s", "i1", "s2", "i2", "b", "s3", "i3"};
        FakeMediaPlayer player;
        Reading reading{player};
        Book book(Book::Kind::Daisy, std::vector<Book::Entry>(1), [&](std::size_t) {
            Book::Clips clips;
            for (std::size_t i = 0; i < ids.size(); ++i) {
                Book::Clip clip;
                clip.audio = "a.mp3";
                clip.begin = 10.0 * static_cast<double>(i);
                clip.end = clip.begin + 10;
                clip.text = textLocation(file + "#" + ids[i]);
                clips.list.push_back(clip);
            }
            return clips;
        });
        reading.setBook(&book);
        Session session{book, reading, [] { return std::nullopt; }, [](std::size_t) {}};
        // Reads the section from its start to its end and gives the ids of the phrases it stopped
        // at. It can be run again after a change to see its effect.
        const auto phrasesRead = [&] {
            QStringList read;
            reading.playFrom({0, 0, 0});
            // The first phrase is noted before the first step forward, so the condition is tested
            // at the end.
            do read << QString::fromStdString(ids[reading.position()->clip]);
            while (reading.nextPhrase());
            return read.join(QLatin1Char(' '));
        };
        const TextLocation summary = textLocation(file + "#s");
        // "i1", "s2" and "i2" lie inside the closed details and are passed over. "s3" and "i3" are
        // read, since the book itself has that one open.
        QCOMPARE(phrasesRead(), QStringLiteral("a s b s3 i3"));
        QCOMPARE(QString::fromStdString(session.spokenText(summary)),
                 QStringLiteral("Show the answer, collapsed"));
        QCOMPARE(QString::fromStdString(session.spokenText(textLocation(file + "#s3"))),
                 QStringLiteral("Open"));
        QVERIFY(session.closedSummary(textLocation(file + "#s2")).empty());  // open, though hidden
        // This string names the details element that the summary belongs to, and openDetails()
        // takes it as it is. Empty means that there is nothing to open.
        const std::string details = session.closedSummary(summary);
        QVERIFY(!details.empty());
        session.openDetails(details);
        // The inner details has been marked open by the book, so opening the outer one is enough
        // to read "i2" too. The reading follows without being given the book again.
        QCOMPARE(phrasesRead(), QStringLiteral("a s i1 s2 i2 b s3 i3"));
        QCOMPARE(QString::fromStdString(session.spokenText(summary)),
                 QStringLiteral("Show the answer"));
        QVERIFY(session.closedSummary(summary).empty());
    }

    // Each kind of description at length an image may have.
    void anImagesDescriptionIsFoundWhereverTheBookSetsIt() {
        QTemporaryDir folder;
        // Writes a page around the given body and returns its path. The temporary stream is closed
        // at the end of its statement, so the page can be read as soon as this returns.
        const auto write = [&folder](const char* name, const std::string& body) {
            const std::string path = folder.filePath(QString::fromLatin1(name)).toStdString();
            std::ofstream(path) << "<?xml version='1.0' encoding='utf-8'?><html "
                                   "xmlns='http://www.w3.org/1999/xhtml'><head><title>t</title>"
                                   "</head><body>"
                                << body << "</body></html>";
            return path;
        };
        // One image for each way of pointing to a description, the image's id naming the way. The
        // last three have none to be read out: a page outside the book, a web address, and an
        // image with no link at all.
        const std::string text = write(
            "c.xhtml",
            "<p id='d'>By id.</p><img id='aria' alt='A' aria-describedby='d'/>"
            "<img id='details' alt='B'/> <details><summary>Description</summary><p>A hill.</p>"
            "<p>Green.</p></details>"
            "<img id='fragment' alt='C'/><a href='desc.xhtml#long'>Description</a>"
            "<img id='document' alt='D'/><a href='desc.xhtml'>Description</a>"
            "<img id='outside' alt='E'/><a href='../elsewhere.xhtml'>Description</a>"
            "<img id='web' alt='F'/><a href='https://example.org/d'>Description</a>"
            "<img id='none' alt='G'/><p>Text.</p>");
        const std::string description =
            write("desc.xhtml", "<p>Before.</p><div id='long'><p>A long one.</p></div>");
        // This page does exist, one folder up. Finding no description for "outside" therefore
        // means that the page was refused for not being the book's, not that it could not be
        // opened.
        write("../elsewhere.xhtml", "<p>Not the book's.</p>");
        FakeMediaPlayer player;
        Reading reading{player};
        Book book(Book::Kind::Daisy, std::vector<Book::Entry>(1), [&](std::size_t) {
            Book::Clips clips;
            // The Book has phrases in only these two pages, which makes them its own; the page one
            // folder up is in none of its clips.
            for (const std::string& at : {text + "#d", description + "#long"}) {
                Book::Clip clip;
                clip.audio = "a.mp3";
                clip.text = textLocation(at);
                clips.list.push_back(clip);
            }
            return clips;
        });
        reading.setBook(&book);
        Session session{book, reading, [] { return std::nullopt; }, [](std::size_t) {}};
        // "fragment" gives only the element the link points to, "document" the text of the whole
        // page. In "details" the summary's own word is left out and the two paragraphs are joined
        // by a space. A null pointer means that no description is expected.
        const std::pair<const char*, const char*> cases[] = {
            {"aria", "By id."},          {"details", "A hill. Green."},
            {"fragment", "A long one."}, {"document", "Before. A long one."},
            {"outside", nullptr},        {"web", nullptr},
            {"none", nullptr},
        };
        for (const auto& [id, expected] : cases) {
            const auto said = session.imageDescription(textLocation(text + "#" + id));
            QCOMPARE(said ? QString::fromStdString(*said) : QString(),
                     expected ? QString::fromLatin1(expected) : QString());
        }
    }
};

}  // namespace orvalle

QUILLO_QTEST_CORE_MAIN(orvalle::SessionTest)
#include "session_test.moc"
