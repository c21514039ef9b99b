// The reading of plain Books, with the player and speech at their seams: how clips become
// streams, how sections and tracks follow each other, what is reported, and the searches a Book
// answers.
#include "reading.h"
#include "book.h"
#include "book_search.h"
#include "fake_media_player.h"
#include "fake_speech_engine.h"
#include "sentences.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvalle {
namespace {

using quillo::test::FakeMediaPlayer;
using quillo::test::FakeSpeechEngine;

Book::Clip clip(const std::string& audio, double begin, std::optional<double> end,
                const std::string& text) {
    Book::Clip made;
    made.audio = audio;
    made.begin = begin;
    made.end = end;
    made.text = {text, text, text};
    return made;
}

// A book whose sections hold the given clips, each section a level 1 heading.
Book bookOf(std::vector<std::vector<Book::Clip>> sections) {
    std::vector<Book::Entry> entries(sections.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].title = "Section " + std::to_string(i + 1);
        entries[i].level = 1;
    }
    return Book(Book::Kind::Daisy, std::move(entries), [sections](std::size_t entry) {
        Book::Clips clips;
        clips.list = sections[entry];
        return clips;
    });
}

// What the reading reported, in order.
struct Heard {
    std::vector<std::string> events;
    std::vector<quillo::platform::Connection> connections;
    explicit Heard(Reading& reading) {
        connections.push_back(reading.SectionStarted.connect(
            [this](std::size_t s) { events.push_back("section " + std::to_string(s)); }));
        connections.push_back(reading.SectionEnded.connect(
            [this](std::size_t s) { events.push_back("ended " + std::to_string(s)); }));
        connections.push_back(reading.SectionWithoutAudio.connect(
            [this](std::size_t s) { events.push_back("no audio " + std::to_string(s)); }));
        connections.push_back(reading.RecordingMissing.connect(
            [this](std::size_t s) { events.push_back("missing " + std::to_string(s)); }));
        connections.push_back(reading.Finished.connect([this] { events.push_back("finished"); }));
        connections.push_back(reading.PartEnded.connect(
            [this](std::size_t s) { events.push_back("part ended " + std::to_string(s)); }));
        connections.push_back(reading.StatusChange.connect(
            [this, &reading] { events.push_back("status " + reading.status()); }));
    }
};

// Runs the main loop for a while: the reading never acts inside a notification, and looks at
// where playback is every few tens of milliseconds.
void settle(int milliseconds = 100) {
    const gint64 end = g_get_monotonic_time() + milliseconds * 1000;
    while (g_get_monotonic_time() < end) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        g_usleep(2000);
    }
}

TEST(Reading, ClipsInOneFileAreOneStreamAndTheBookReadsOnToItsEnd) {
    FakeMediaPlayer player;
    Reading reading(player);
    const Book book = bookOf({{clip("a.mp3", 0, 1, "t#1"), clip("a.mp3", 1, 2.5, "t#2")},
                              {clip("a.mp3", 2.5, 4, "t#3")},
                              {clip("b.mp3", 0, 3, "t#4")}});
    reading.setBook(&book);
    Heard heard(reading);
    reading.play(0);
    // The first two sections follow each other in a.mp3: one stream, from 0 to 4 seconds.
    ASSERT_EQ(player.calls, std::vector<std::string>({"clip:a.mp3@0-4000"}));
    player.setPosition(2.6);
    settle();
    EXPECT_EQ(reading.section(), 1u);
    EXPECT_EQ(reading.phrase(), "t#3");
    player.calls.clear();
    player.end();  // between two streams: no news for the reader
    settle();
    EXPECT_EQ(player.calls, std::vector<std::string>({"clip:b.mp3@0-3000"}));
    player.end();
    settle();
    // The player's status follows the start of the section it belongs to.
    EXPECT_EQ(heard.events, std::vector<std::string>({"section 0", "status Playing", "section 1",
                                                      "section 2", "status Playing", "finished"}));
    EXPECT_EQ(reading.state(), Reading::State::Stopped);
}

TEST(Reading, APartReadOnlyWhenGoneToIsNeverReadOnAndStopsAtItsEnd) {
    // Chapter one, notes in two entries of one document read only when gone to, an answer of
    // another document, chapter two.
    FakeMediaPlayer player;
    Reading reading(player);
    Book book = bookOf({{clip("a.mp3", 0, 1, "c1#1")},
                        {clip("n.mp3", 0, 1, "n#1")},
                        {clip("n.mp3", 5, 6, "n#2")},
                        {clip("q.mp3", 0, 1, "q#1")},
                        {clip("b.mp3", 0, 1, "c2#1")}});
    const char* const hrefs[] = {"c1.xhtml", "n.xhtml#a", "n.xhtml#b", "q.xhtml", "c2.xhtml"};
    for (std::size_t i = 0; i < book.size(); ++i) {
        book.entries[i].href = hrefs[i];
        book.entries[i].linear = i == 0 || i == 4;
    }
    reading.setBook(&book);
    Heard heard(reading);
    reading.play(0);
    settle();
    player.end();
    settle();
    // Reading on goes from chapter one into chapter two.
    EXPECT_EQ(player.calls, std::vector<std::string>({"clip:a.mp3@0-1000", "clip:b.mp3@0-1000"}));
    player.end();
    settle();
    EXPECT_EQ(heard.events.back(), "finished");

    // The notes, gone to: their document's two entries are read, then the reading stops there.
    heard.events.clear();
    player.calls.clear();
    reading.play(1);
    settle();
    player.end();
    settle();
    player.end();
    settle();
    EXPECT_EQ(player.calls,
              std::vector<std::string>({"clip:n.mp3@0-1000", "clip:n.mp3@5000-6000"}));
    EXPECT_EQ(heard.events.back(), "part ended 1");
    EXPECT_EQ(reading.state(), Reading::State::Stopped);
    // Phrase by phrase, the part is left neither way.
    reading.play(3);
    settle();
    EXPECT_FALSE(reading.nextPhrase());
    EXPECT_FALSE(reading.previousPhrase());
    // The book's times count the reading order alone.
    EXPECT_EQ(reading.timeBefore(4), 1.0);
    EXPECT_EQ(reading.timeBefore(2), 1.0);
}

TEST(Sentences, AbbreviationsEndNoSentenceInTheTextsOwnLanguage) {
    struct Case {
        const char* language;
        const char* text;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"en",
         "He joined the U.S. Army, who sent him west. St. Mary's is near. It rained.",
         {"He joined the U.S. Army, who sent him west.", "St. Mary's is near.", "It rained."}},
        {"en-GB", "List entry no. 1. is first.  ", {"List entry no. 1. is first."}},
        {"de", "Er kam z.B. spät an. Dann ging er.", {"Er kam z.B. spät an.", "Dann ging er."}},
        {"", "No language said. Still read!", {"No language said.", "Still read!"}},
        {"not a tag!",
         "A tag that is none. Read as English.",
         {"A tag that is none.", "Read as English."}},
        {"en", " \t\n", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(sentencesOf(c.text, c.language), c.expected) << c.text;
}

TEST(Reading, ADiscPlaysEachTrackWholeAndReportsItsEnd) {
    FakeMediaPlayer player;
    Reading reading(player);
    const Book disc = Book::audioCD({"cdda://disc#1", "cdda://disc#2", "cdda://disc#3"});
    reading.setBook(&disc);
    Heard heard(reading);
    reading.play(0);
    EXPECT_EQ(player.calls, std::vector<std::string>({"url:cdda://disc#1", "play"}));
    settle();
    // The next track is named to follow when the player has read this one.
    EXPECT_TRUE(player.prepared.empty());
    player.NextClipWanted();
    EXPECT_EQ(player.prepared, std::vector<std::string>({"cdda://disc#2"}));
    player.calls.clear();
    // The end is reported within the player's notification, and nothing more is asked of it:
    // the next track is for the listener to start.
    player.end();
    EXPECT_TRUE(player.calls.empty());
    EXPECT_EQ(reading.state(), Reading::State::Stopped);
    // The player plays on into track 2 and, a short track read at once, asks what follows it
    // before the listener has started track 2 itself.
    player.NextClipWanted();
    EXPECT_EQ(player.prepared.back(), "cdda://disc#3");
    settle();
    EXPECT_TRUE(player.calls.empty());
    EXPECT_EQ(heard.events, std::vector<std::string>(
                                {"section 0", "status Playing", "ended 0", "status Finished"}));
    reading.play(1);
    EXPECT_EQ(player.calls, std::vector<std::string>({"url:cdda://disc#2", "play"}));
    // Within a track, time is sought in place.
    ASSERT_TRUE(reading.skip(10));
    EXPECT_EQ(player.calls.back(), "clip:cdda://disc#2@10000-end");
}

TEST(Reading, WhatCannotBePlayedIsSpokenOrPassedOver) {
    FakeMediaPlayer player;
    FakeSpeechEngine speech;
    Reading reading(player);
    reading.setSpeech(&speech,
                      [](const TextLocation& location) { return "text of " + location.name; });
    player.missing = {"gone.mp3"};
    const Book book = bookOf({{clip("gone.mp3", 0, 1, "t#1")},  // its recording is not there
                              {},                               // nothing at all: its title
                              {clip("", 0, std::nullopt, "t#3")}});
    reading.setBook(&book);
    Heard heard(reading);
    reading.play(0);
    ASSERT_EQ(speech.said, std::vector<std::string>({"text of t#1"}));
    speech.finish();
    settle();
    EXPECT_EQ(speech.said.back(), "Section 2");
    speech.finish();
    settle();
    EXPECT_EQ(speech.said.back(), "text of t#3");
    // Paused and resumed, a spoken phrase is said again from its start, and said so.
    reading.pauseOrResume();
    EXPECT_EQ(reading.status(), "Paused");
    reading.pauseOrResume();
    EXPECT_EQ(speech.said.back(), "text of t#3");
    speech.finish();
    settle();
    EXPECT_EQ(heard.events,
              std::vector<std::string>({"section 0", "missing 0", "section 1", "section 2",
                                        "status Paused", "status Playing", "finished"}));
    for (const std::string& call : player.calls)
        EXPECT_EQ(call.find("gone.mp3"), std::string::npos);
}

TEST(Reading, APhraseInALanguageNoVoiceSpeaksIsReadInTheBooksAndToldOnceABook) {
    FakeMediaPlayer player;
    FakeSpeechEngine speech;
    speech.offered = {{"Anna", "en-GB", ""}, {"Lise", "fr", ""}};
    Reading reading(player);
    reading.setSpeech(&speech,
                      [](const TextLocation& location) { return "text of " + location.name; });
    const auto in = [](const std::string& text, const std::string& language) {
        Book::Clip made = clip("", 0, std::nullopt, text);
        made.language = language;
        return made;
    };
    const Book book =
        bookOf({{in("t#1", "fr-CA"), in("t#2", "de"), in("t#3", "de-AT"), in("t#4", "")}});
    reading.setBook(&book);
    reading.setLanguage("en");
    std::vector<std::string> told;
    const auto connection =
        reading.NoVoice.connect([&told](const std::string& tag) { told.push_back(tag); });
    const auto readThrough = [&] {
        reading.play(0);
        for (int phrase = 0; phrase < 4; ++phrase) {
            speech.finish();
            settle();
        }
    };
    readThrough();
    EXPECT_EQ(speech.languages, std::vector<std::string>({"fr-CA", "en", "en", "en"}));
    EXPECT_EQ(told, std::vector<std::string>({"de"}));
    // Told again in the next book, not again in this one.
    readThrough();
    EXPECT_EQ(told.size(), 1u);
    reading.setBook(&book);
    readThrough();
    EXPECT_EQ(told.size(), 2u);
}

TEST(Reading, WithoutSpeechASectionWithNothingToPlayIsSaidAndPassed) {
    FakeMediaPlayer player;
    Reading reading(player);
    const Book book = bookOf({{clip("", 0, std::nullopt, "t#1")}, {clip("a.mp3", 0, 2, "t#2")}});
    reading.setBook(&book);
    Heard heard(reading);
    reading.play(0);
    EXPECT_EQ(heard.events, std::vector<std::string>({"no audio 0"}));
    // The reader hears why all is quiet before the reading goes on.
    for (int i = 0; i < 40 && player.calls.back() != "clip:a.mp3@0-2000"; ++i) settle();
    EXPECT_EQ(player.calls.back(), "clip:a.mp3@0-2000");
    EXPECT_EQ(reading.section(), 1u);
}

TEST(Reading, SkipsAndPhrasesCrossClipsSectionsAndFiles) {
    FakeMediaPlayer player;
    Reading reading(player);
    const Book book = bookOf(
        {{clip("a.mp3", 0, 2, "t#1"), clip("a.mp3", 2, 4, "t#2")}, {clip("b.mp3", 10, 15, "t#3")}});
    reading.setBook(&book);
    reading.play(0);
    player.setPosition(1);
    ASSERT_TRUE(reading.skip(4));  // 1 s left in t#1's file run up to 4, then 1 s into b.mp3
    EXPECT_EQ(player.calls.back(), "clip:b.mp3@11000-15000");
    ASSERT_TRUE(reading.skip(-2));  // back over the file's start into the clip before
    EXPECT_EQ(player.calls.back(), "clip:a.mp3@3000-4000");
    EXPECT_FALSE(reading.skip(60));  // past the end of the book: the reading stays
    EXPECT_EQ(player.calls.back(), "clip:a.mp3@3000-4000");
    ASSERT_TRUE(reading.previousPhrase());
    EXPECT_EQ(player.calls.back(), "clip:a.mp3@0-4000");
    ASSERT_TRUE(reading.nextPhrase());
    ASSERT_TRUE(reading.nextPhrase());
    EXPECT_EQ(player.calls.back(), "clip:b.mp3@10000-15000");
    EXPECT_FALSE(reading.nextPhrase());
}

TEST(Reading, AClipEndedPastItsAudioCountsOnlyWhatIsHeard) {
    // t#2 ends at 9 s in a file of 5 s: once the player knows the file, the section is 5 s
    // long, the place after t#2 is 5 s in, and skips and times go by what is heard.
    FakeMediaPlayer player;
    Reading reading(player);
    const Book book = bookOf(
        {{clip("a.mp3", 0, 3, "t#1"), clip("a.mp3", 3, 9, "t#2"), clip("b.mp3", 0, 4, "t#3")}});
    reading.setBook(&book);
    EXPECT_DOUBLE_EQ(reading.duration(0), 13);  // not known yet: as the book says
    player.lengths["a.mp3"] = 5;
    EXPECT_DOUBLE_EQ(reading.duration(0), 9);
    EXPECT_DOUBLE_EQ(reading.elapsed({0, 2, 1}), 6);
    ASSERT_TRUE(reading.at(0, 6));
    EXPECT_EQ(reading.at(0, 6)->clip, 2u);
    EXPECT_DOUBLE_EQ(reading.at(0, 6)->at, 1);
    reading.play(0);
    player.setPosition(4);
    settle();                      // the reading follows the player into t#2
    ASSERT_TRUE(reading.skip(2));  // 1 s left of what a.mp3 holds, then 1 s into b.mp3
    EXPECT_EQ(player.calls.back(), "clip:b.mp3@1000-4000");
}

TEST(Reading, SpaceOnAStoppedReadingPausesThePlayerThenReadsOnFromThePlace) {
    FakeMediaPlayer player;
    Reading reading(player);
    const Book book = bookOf({{clip("a.mp3", 5, 9, "t#1")}});
    reading.setBook(&book);
    reading.play(0);
    reading.stop();
    player.calls.clear();
    reading.pauseOrResume();
    EXPECT_EQ(player.calls, std::vector<std::string>({"pause"}));
    reading.pauseOrResume();
    EXPECT_EQ(player.calls.back(), "clip:a.mp3@5000-9000");
    EXPECT_EQ(reading.state(), Reading::State::Playing);
}

TEST(Book, AnswersTheSearchesOfHeadingsPagesAndTimes) {
    std::vector<Book::Entry> entries = {{"One", 1, 0}, {"1", 0, 1},     {"Two", 2, 0},
                                        {"xii", 0, 2}, {"Three", 3, 0}, {"XII", 0, 1}};
    const std::vector<std::vector<Book::Clip>> clips = {{clip("a", 0, 2, "")},
                                                        {clip("a", 2, 3, "")},
                                                        {clip("a", 3, 7, "")},
                                                        {clip("a", 7, std::nullopt, "")},
                                                        {},
                                                        {clip("b", 0, 1, "")}};
    Book book(Book::Kind::Daisy, entries, [clips](std::size_t e) {
        Book::Clips read;
        read.list = clips[e];
        return read;
    });
    EXPECT_EQ(book.nextHeading(std::nullopt, 6), 0u);
    EXPECT_EQ(book.nextHeading(0, 6), 2u);
    EXPECT_EQ(book.nextHeading(0, 1), std::nullopt);
    EXPECT_EQ(book.previousHeading(4, 2), 2u);
    EXPECT_EQ(book.previousHeading(0, 6), std::nullopt);
    EXPECT_EQ(book.nextPage(1), 3u);
    EXPECT_EQ(book.previousPage(3), 1u);
    EXPECT_EQ(book.pageOf(4), 3u);
    EXPECT_EQ(book.pageOf(0), std::nullopt);
    // A page number the book has twice: the next after the place, else the first; case and
    // the space around it do not count.
    EXPECT_EQ(book.page(" XII ", 0), 3u);
    EXPECT_EQ(book.page("xii", 3), 5u);
    EXPECT_EQ(book.page("xii", 5), 3u);
    EXPECT_EQ(book.page("13", 0), std::nullopt);
    EXPECT_EQ(book.page("", 0), std::nullopt);
    // Times, as the book is read: a clip that runs to its file's end has no known length, and
    // then the book's own playing time is its length.
    FakeMediaPlayer player;
    Reading reading(player);
    reading.setBook(&book);
    EXPECT_EQ(reading.timeBefore(3), 7.0);
    EXPECT_EQ(reading.timeBefore(4), std::nullopt);
    EXPECT_EQ(reading.totalTime(), std::nullopt);
    book.playing = 600;
    EXPECT_EQ(reading.totalTime(), 600.0);
    EXPECT_EQ(Book().isBook(), false);
    EXPECT_EQ(Book::audioCD({"x", "y"}).clips(1).list.at(0).whole, true);
}

// A clip of a skippable structure, or in escapable ones (kind and identity, outermost first).
Book::Clip marked(Book::Clip made, const std::string& skippable,
                  std::vector<std::pair<std::string, std::string>> structures = {}) {
    made.skippable = skippable;
    made.structures = std::move(structures);
    return made;
}

TEST(Reading, SkippedStructuresArePassedOverAtOnceAndWhenReadingOn) {
    FakeMediaPlayer player;
    Reading reading(player);
    // A page number inside a section, and a section that is a page number alone.
    const Book book =
        bookOf({{clip("a.mp3", 0, 1, "t#1"), marked(clip("a.mp3", 1, 2, "t#pg1"), "pagenumber"),
                 clip("a.mp3", 2, 3, "t#2")},
                {marked(clip("a.mp3", 3, 4, "t#pg2"), "pagenumber")},
                {clip("a.mp3", 4, 5, "t#3")}});
    reading.setBook(&book);
    reading.play(0);
    EXPECT_EQ(player.calls, std::vector<std::string>({"clip:a.mp3@0-5000"})) << "all read";
    reading.stop();
    player.calls.clear();
    reading.setSkipped({"pagenumber"});
    reading.play(0);
    settle();
    // Each stretch between page numbers is a stream of its own; the next is named to follow.
    EXPECT_EQ(player.calls, std::vector<std::string>({"clip:a.mp3@0-1000"}));
    EXPECT_EQ(player.prepared, std::vector<std::string>({"a.mp3"}));
    player.calls.clear();
    player.setPosition(1);
    player.end();
    settle();
    EXPECT_EQ(player.calls, std::vector<std::string>({"clip:a.mp3@2000-3000"}));
    player.calls.clear();
    player.end();
    settle();
    EXPECT_EQ(player.calls, std::vector<std::string>({"clip:a.mp3@4000-5000"}));
    EXPECT_EQ(reading.section(), 2u);
    // Turned on and off while one is heard: read from now on, and a page number being read
    // ends at once.
    reading.setSkipped({});
    reading.play(1);
    settle();
    player.calls.clear();
    reading.setSkipped({"pagenumber"});
    settle();
    EXPECT_EQ(player.calls, std::vector<std::string>({"clip:a.mp3@4000-5000"}));
    EXPECT_EQ(reading.phrase(), "t#3");
    // Phrase by phrase, the page numbers are passed over too.
    reading.play(0);
    settle();
    ASSERT_TRUE(reading.nextPhrase());
    settle();
    EXPECT_EQ(reading.phrase(), "t#2");
}

TEST(Reading, EscapeLeavesTheInnermostStructure) {
    FakeMediaPlayer player;
    Reading reading(player);
    const Book book = bookOf(
        {{clip("a.mp3", 0, 1, "t#1"), marked(clip("a.mp3", 1, 2, "t#c1"), "", {{"table", "T"}}),
          marked(clip("a.mp3", 2, 3, "t#c2"), "", {{"table", "T"}, {"list", "L"}}),
          marked(clip("a.mp3", 3, 4, "t#c3"), "", {{"table", "T"}})},
         {marked(clip("a.mp3", 4, 5, "t#c4"), "", {{"table", "T"}})},
         {clip("a.mp3", 5, 6, "t#2")}});
    reading.setBook(&book);
    EXPECT_EQ(reading.escape(), std::nullopt) << "nothing read yet";
    reading.playFrom({0, 2, 2});
    settle();
    EXPECT_EQ(reading.escape(), "list");
    settle();
    EXPECT_EQ(reading.phrase(), "t#c3");
    // The table goes on into the next section; leaving it goes on after it there.
    EXPECT_EQ(reading.escape(), "table");
    settle();
    EXPECT_EQ(reading.phrase(), "t#2");
    EXPECT_EQ(reading.section(), 2u);
    EXPECT_EQ(reading.escape(), std::nullopt) << "in no structure";
    EXPECT_EQ(reading.phrase(), "t#2");
    // A structure that runs to the book's end: nothing to go on with, the reading stays.
    const Book last = bookOf({{marked(clip("a.mp3", 0, 1, "t#x"), "", {{"list", "L"}})}});
    reading.setBook(&last);
    reading.play(0);
    settle();
    EXPECT_EQ(reading.escape(), "");
    EXPECT_EQ(reading.phrase(), "t#x");
}

TEST(Reading, ANoteIsReadAndTheReadingComesBackAfterItsReference) {
    FakeMediaPlayer player;
    FakeSpeechEngine speech;
    Reading reading(player);
    reading.setSpeech(&speech, [](const TextLocation& text) { return "words of " + text.name; });
    Book::Clip reference = marked(clip("a.mp3", 1, 2, "t#ref"), "noteref");
    reference.note = {clip("n.mp3", 0, 1, "t#n1"), clip("", 0, 0.0, "t#n2")};
    // The note follows its reference in the reading, as a skippable note.
    const Book book = bookOf({{clip("a.mp3", 0, 1, "t#1"), reference,
                               marked(clip("n.mp3", 0, 1, "t#n1"), "note", {{"note", "N"}}),
                               clip("a.mp3", 2, 3, "t#2"), clip("a.mp3", 3, 4, "t#3")}});
    reading.setBook(&book);
    reading.play(0);
    settle();
    EXPECT_FALSE(reading.readNote()) << "no reference read yet";
    player.setPosition(1.5);
    settle();
    ASSERT_EQ(reading.phrase(), "t#ref");
    // Still asked for a moment later, in the phrase after it.
    player.setPosition(2.5);
    reading.playFrom({0, 3, 2});
    settle();
    player.calls.clear();
    ASSERT_TRUE(reading.readNote());
    EXPECT_TRUE(reading.readingNote());
    EXPECT_EQ(player.calls, std::vector<std::string>({"clip:n.mp3@0-1000"}));
    // Where the reader is, meanwhile: where the reading goes on.
    EXPECT_EQ(reading.position()->clip, 3u);
    EXPECT_EQ(reading.section(), 0u);
    player.end();
    settle();
    // Its text without a recording is spoken; then the reading goes on past the note.
    ASSERT_FALSE(speech.said.empty());
    EXPECT_EQ(speech.said.back(), "words of t#n2");
    player.calls.clear();
    speech.finish();
    settle();
    EXPECT_FALSE(reading.readingNote());
    EXPECT_EQ(player.calls, std::vector<std::string>({"clip:a.mp3@2000-4000"}));
    EXPECT_EQ(reading.phrase(), "t#2");
}

}  // namespace
}  // namespace orvalle

namespace orvalle {
namespace {

TEST(BookSearch, FoldsCaseAccentsAndSpaceAndFindsThePhrasesInReadingOrder) {
    // Compared as a reader types: case, accents and runs of space do not count.
    const std::pair<const char*, const char*> folds[] = {{"Crème  Brûlée", "creme brulee"},
                                                         {"  ÉTÉ\n\tà Paris ", "ete a paris"},
                                                         {"Ñandú", "nandu"},
                                                         {"Straße", "straße"},
                                                         {"bad \xff byte", "bad byte"},
                                                         {"", ""}};
    for (const auto& [text, folded] : folds) EXPECT_EQ(BookSearch::fold(text), folded) << text;
    std::vector<std::size_t> offsets;
    const std::string text = "one two three four five six seven eight nine ten eleven twelve";
    const std::string folded = BookSearch::fold(text, &offsets);
    const std::size_t at = folded.find("seven");
    EXPECT_EQ(BookSearch::context(text, offsets, at, at + 5, 2), "...five six seven eight nine...");
    EXPECT_EQ(BookSearch::context(text, offsets, 0, 3, 2), "one two three...");

    char folder[] = "/tmp/book-search-XXXXXX";
    ASSERT_NE(g_mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/t.html";
    ASSERT_TRUE(
        g_file_set_contents(file.c_str(),
                            "<html><body><p id='a'>The Café opens.</p><p id='b'>Nothing here.</p>"
                            "<p id='c'>A second CAFE, and more.</p></body></html>",
                            -1, nullptr));
    // A file that is no well-formed XML is read as HTML.
    const std::string html = std::string(folder) + "/h.html";
    ASSERT_TRUE(g_file_set_contents(
        html.c_str(), "<html><body><p id=x>Un caf&eacute;<br></body></html>", -1, nullptr));
    auto phrase = [&](const char* id, double begin, const std::string& in = "") {
        Book::Clip made = clip("a.mp3", begin, begin + 1, "");
        made.text = textLocation((in.empty() ? file : in) + "#" + id);
        return made;
    };
    Book::Clip sentence = clip("", 0, std::nullopt, "");
    sentence.sentence = true;
    sentence.words = "Spoken cafe sentence.";
    // Section 1: a phrase of two clips, then one without the words; section 2: a recording
    // alone; section 3: a sentence said by speech and a phrase with the words; section 4 reads
    // the first phrase again (as a note is read after its reference and among the notes).
    Book book = bookOf({{phrase("a", 0), phrase("a", 1), phrase("b", 2)},
                        {clip("a.mp3", 0, 1, "")},
                        {sentence, phrase("c", 3)},
                        {phrase("a", 4)},
                        {phrase("x", 5, html)}});
    ContentTexts texts;
    auto search = [&](const char* words, std::size_t section, std::size_t at, bool forward) {
        BookSearch finding(book, texts, words, section, at, forward);
        std::vector<BookSearch::Hit> hits;
        // However small the steps, every hit comes once.
        while (finding.step(std::chrono::milliseconds(0), &hits)) {
        }
        std::vector<std::string> found;
        for (const auto& hit : hits)
            found.push_back(std::to_string(hit.section) + ":" + std::to_string(hit.clip) + " " +
                            hit.context);
        return found;
    };
    EXPECT_EQ(search("café", 0, 0, true),
              (std::vector<std::string>{"0:0 The Café opens.", "2:0 Spoken cafe sentence.",
                                        "2:1 A second CAFE, and more.", "4:0 Un café"}));
    // On from the phrase after the reader's, which is the second clip of the same phrase: the
    // phrase comes again later, where it is found once.
    EXPECT_EQ(search("cafe", 0, 1, true),
              (std::vector<std::string>{"2:0 Spoken cafe sentence.", "2:1 A second CAFE, and more.",
                                        "3:0 The Café opens.", "4:0 Un café"}));
    // Back from the reader's place: a phrase of several clips is found at its first.
    EXPECT_EQ(search("CAFÉ", 2, 1, false),
              (std::vector<std::string>{"2:0 Spoken cafe sentence.", "0:0 The Café opens."}));
    EXPECT_TRUE(search("absent", 0, 0, true).empty());
    EXPECT_TRUE(search("   ", 0, 0, true).empty());
    EXPECT_TRUE(BookSearch(book, texts, " \t").empty());

    // A book of recordings alone has no text to search.
    Book recorded = bookOf({{clip("a.mp3", 0, 1, "")}, {}});
    BookSearch none(recorded, texts, "cafe");
    std::vector<BookSearch::Hit> hits;
    while (none.step(std::chrono::milliseconds(5), &hits)) {
    }
    EXPECT_TRUE(hits.empty());
    EXPECT_FALSE(none.sawText());
    g_remove(file.c_str());
    g_remove(html.c_str());
    g_rmdir(folder);
}

}  // namespace
}  // namespace orvalle
