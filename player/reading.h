// The reading of a book or a disc: which entry and phrase is being read, whether it plays, is
// paused or stopped, and how one clip leads to the next. An entry's clips come from the Book;
// clips that follow each other in one audio file play as one stream, and the reading of a book
// carries on from section to section to the end; a disc's track is played on its own, its end
// reported for the next to be started. This is what the window hears of the reading: it shows
// what this reports and calls its commands.
#pragma once

#include "book.h"
#include "media_player.h"
#include "speech_engine.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvalle {

class Reading {
  public:
    enum class State { Stopped, Playing, Paused };

    using Clip = Book::Clip;
    // The text of a text location, for speech; empty when there is none.
    using TextOf = std::function<std::string(const TextLocation& location)>;

    explicit Reading(quillo::platform::IMediaPlayer& player);
    // The player's volume, in percent of the recording's own.
    int volume() const { return player_.volume(); }
    void setVolume(int percent) { player_.setVolume(percent); }
    ~Reading();
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

    // Phrases without audio are spoken with `speech` (null: they are passed over, and a section
    // with nothing to hear is said to have no audio), their text found with `textOf`.
    void setSpeech(quillo::platform::ISpeechEngine* speech, TextOf textOf);
    // Whether phrases that have both text and a recording are spoken instead of played, from
    // the phrase being read on (a paused reading goes on the new way when it resumes). A phrase
    // recorded in several clips is said once. Without speech, recordings are played.
    void setSpeaksText(bool on);
    bool speaksText() const { return speaksText_; }
    // How long the pause after a heading or a paragraph read aloud is: 0 none, 1 short (the
    // book's own), 2 long.
    void setPauseLength(int length) { pauseLength_ = length; }
    // The book's language, for speech (a code such as "en-US"); empty: the reader's default.
    void setLanguage(std::string language) { language_ = std::move(language); }
    // Whether what is read now (or was last) is spoken rather than played.
    bool speaking() const;
    // Whether the reading is stopping the player itself to read on otherwise (a section without
    // recordings, or text spoken in place of a recording): what the player then reports is not
    // the reading's state.
    bool stoppingToReadOn() const { return goingOn_; }

    // The book or disc to read, which outlives its reading here; null: none. Stops what was read.
    void setBook(const Book* book);
    bool hasBook() const { return book_ != nullptr && !book_->empty(); }
    std::size_t sectionCount() const { return book_ != nullptr ? book_->size() : 0; }
    // The section's clips as they are read: a recording that is not there is spoken instead or
    // left out, and text alone is only read where it can be spoken.
    const std::vector<Clip>& clips(std::size_t section);
    // How many of the section's clips the library left out because their times cannot be read.
    int unreadableClips(std::size_t section);
    // The text locations of the section's phrases, in order.
    std::vector<TextLocation> phrases(std::size_t section);
    // The text location the section's link resolves to (for a section without clips).
    TextLocation textLocation(std::size_t section);

    // The playing time of the section's clips, in seconds; clips that run to the end of their
    // file count for nothing, as their length is not known before they play.
    double duration(std::size_t section);
    // Whether every clip of the section as read has a known end.
    bool timed(std::size_t section);
    // The playing time before `section` as the book is read: that of the sections before it in
    // the reading order (for a section of a part read only when the reader goes there, those of
    // that part); none when some of it is not known. This is the book's one measure of time:
    // Where Am I, Go to Time in Book and the desktop's media controls all go by it.
    std::optional<double> timeBefore(std::size_t section);
    // The book's playing time as it is read; where some of it is not known, as the book says,
    // if it does.
    std::optional<double> totalTime();

    // A place in the book: a clip of a section, and a time in the clip's audio file.
    struct Position {
        std::size_t section = 0;
        std::size_t clip = 0;
        double at = 0;
    };
    // Where the reading is (or stopped); none before anything was read.
    std::optional<Position> position();
    // Seconds of the section read before the current place, or before `position`.
    double elapsedInSection();
    double elapsed(const Position& position);
    // The place `seconds` into the section's recording; none when the section is shorter.
    std::optional<Position> at(std::size_t section, double seconds);

    // Reads from the start of `section` on through the book.
    void play(std::size_t section);
    // Reads from `position` on; false when the book has no such place.
    bool playFrom(const Position& position);
    // The next or the previous phrase, within the section or across sections and files;
    // false when there is none (the reading stays where it is).
    bool nextPhrase();
    bool previousPhrase();
    // `seconds` forward (> 0) or back (< 0) in the reading, across clips, sections and files;
    // false when the book ends or begins before that (the reading stays where it is).
    bool skip(double seconds);
    void pause();
    void resume();
    // Stands as a paused reading at `position`, with nothing loaded yet: the section and phrase
    // are entered (as reported), and resuming reads on from there. A book opened where the
    // reader left it stands so. False when the book has no such place.
    bool standAt(const Position& position);
    // Whether it stands so: nothing was read yet.
    bool standing() const { return standing_.has_value(); }
    // Pause when reading, resume when paused; when stopped, the player pauses what it holds,
    // and the next time the reading goes on from where it was.
    void pauseOrResume();
    // Stops; the section stays the current one.
    void stop();
    // Stops and lets the media go, saying nothing of it (the disc was changed).
    void close();
    // The speed of the recording and of speech, 1 for normal.
    void setRate(double rate);

    // The kinds of skippable structure (Clip::skippable) that the reading passes over, from now
    // on: a phrase of one being read ends at once. A place the reader goes to is read, whatever
    // it is part of; a note asked for is read whole.
    void setSkipped(std::set<std::string> kinds);
    const std::set<std::string>& skipped() const { return skipped_; }
    // What else reading on passes over, phrase by phrase (the contents of a details not opened),
    // as the skipped kinds are; asked each time.
    void setPassedOver(std::function<bool(const Clip&)> passedOver) {
        passedOver_ = std::move(passedOver);
    }
    // Leaves the innermost escapable structure the phrase being read is in, and reads on after
    // it: its kind, or none when the phrase is in none (nothing changes). When the book ends
    // inside it, the reading stays where it is and the kind is "".
    std::optional<std::string> escape();
    // Reads the note of the note reference being read, or of the last one heard in the phrases
    // just before, and then reads on from the phrase after that reference; false when there is
    // none.
    bool readNote();
    // Whether a note asked for is being read.
    bool readingNote() const { return place_ && place_->section == kNote; }
    State state() const { return state_; }
    // Whether anything plays, is paused or is on its way to play (also the player's own media).
    bool sounding() const;
    // The reading's status in a few words: the player's ("Playing", "Paused", "Stopped",
    // "Finished", "Error: ..."), or the same words for what is spoken.
    std::string status() const;
    // Whether what is read is heard now: spoken, or played by the player.
    bool playing() const;
    // Whether the player is on its way from one state to the next: its status is the old one.
    bool transitioning() const;
    // Whether the section being played has clips whose times could not be read.
    bool playsUnreadableSection();
    std::optional<std::size_t> section() const { return section_; }
    const std::string& phrase() const { return phrase_; }

    // What happens, as it happens (on the GLib main context).
    quillo::platform::Signal<std::size_t> SectionStarted;       // reading reached this section
    quillo::platform::Signal<std::string> PhraseStarted;        // a phrase's text location
    quillo::platform::Signal<std::size_t> SectionWithoutAudio;  // this section has nothing to play
    // The recording of this section is not all there: its text, where it has one and speech is
    // at hand, is read aloud instead; else the reading stops here.
    quillo::platform::Signal<std::size_t> RecordingMissing;
    quillo::platform::Signal<std::size_t, std::string>
        CouldNotPlay;                     // part of a section; the reading goes on
    quillo::platform::Signal<> Finished;  // the last section has ended
    // The reading came to the end of a part read only when the reader goes there (its first
    // section is given); it stops there.
    quillo::platform::Signal<std::size_t> PartEnded;
    // A disc's track (an entry that is read on its own) has played to its end; nothing follows
    // by itself.
    quillo::platform::Signal<std::size_t> SectionEnded;
    // The status changed in a way a reader is told of: not between two streams of one reading,
    // nor when the recording stops for the reading to go on by speech.
    quillo::platform::Signal<> StatusChange;
    // A phrase is in a language (its tag is given) that no voice of the speech server speaks: it
    // is read in the book's voice, and this is told once a book for each language.
    quillo::platform::Signal<std::string> NoVoice;

    // Milliseconds between looks at where playback is, to follow phrases and sections.
    static constexpr unsigned kFollowMilliseconds = 40;

  private:
    struct Place {
        std::size_t section;
        std::size_t clip;
        bool operator==(const Place& other) const {
            return section == other.section && clip == other.clip;
        }
    };
    struct Run {
        std::vector<Place> places;  // clips that follow each other in one audio file
    };

    // The section number a note asked for is read under.
    static constexpr std::size_t kNote = static_cast<std::size_t>(-1);

    const Clip& clipAt(const Place& place) { return clips(place.section)[place.clip]; }
    // The clip read after `place`, passing over what is skipped; none at the book's end, or when
    // the next section to read has nothing to hear (`emptySection` says which).
    std::optional<Place> after(const Place& place, std::optional<std::size_t>* emptySection);
    bool isSkipped(const Place& place);
    // The clips as the reading can read them: a recording that is not there is spoken instead
    // or left out, and text alone only read where it can be spoken.
    std::vector<Clip> readable(const std::vector<Clip>& from, std::string* missing);
    // Whether entering `section` tells the reader that its recording is missing: once for a
    // run of sections read in a row that miss the same recording (the pages of a chapter).
    bool tellsMissing(std::size_t section);
    // The clip after or before, passing over sections without audio.
    std::optional<Place> nextClip(const Place& place);
    std::optional<Place> previousClip(const Place& place);
    // The first clip of the phrase `place` is in (clips in a row with the same text).
    Place phraseStart(Place place);
    // Where playback is now in the current clip's file, kept inside the clip.
    double timeInClip();
    // Where `clip` is heard to: its end, or its media's own end where that comes first (a book
    // may set an end past its audio); nothing for a clip that runs to its file's end.
    std::optional<double> heardEnd(const Clip& clip) const;
    std::optional<Place> firstFrom(std::size_t section);
    Run runFrom(Place place);
    void startAt(Place place, std::optional<double> from = std::nullopt);
    void prepareNext();
    // Names the run after `run` to the player, to follow it without a gap.
    void prepareAfter(const Run& run);
    void schedulePrepare();
    void onNextClipWanted();
    void enter(const Place& place);
    void follow();
    void startFollowing();
    void onPlayStateChange(int state);
    void onRunEnded();
    // onRunEnded, from the main loop: never inside a notification or a command.
    void scheduleRunEnded(unsigned delayMs = 0);
    void skipSectionWithoutAudio(std::size_t section);
    // The reading has come to its end: of the book, or of the part it was in.
    void finish();
    void speakAt(Place place);
    // Stops the phrase being spoken, if one is.
    void silence();
    void onSpeechFinished();
    void onSpeechFailed(const std::string& why);
    void cancelTimers();
    // Whether the player can open this audio file (asked once a file).
    bool playable(const std::string& audio);

    quillo::platform::IMediaPlayer& player_;
    void onPlayerStatus();
    // Stops everything; `release`: the player lets its media go too.
    void halt(bool release);

    quillo::platform::Signal<int>::Connection playStateChange_;
    quillo::platform::Connection nextClipWanted_;
    quillo::platform::Connection statusChange_;
    quillo::platform::ISpeechEngine* speech_ = nullptr;
    std::vector<quillo::platform::Connection> speechConnections_;
    TextOf textOf_;
    std::string language_;
    bool speakingNow_ = false;  // a phrase is being spoken (not paused, not stopped)
    bool speaksText_ = false;
    bool restartOnResume_ = false;      // paused, then changed between speech and recordings
    std::optional<Position> standing_;  // paused where nothing was loaded yet (standAt)
    int pauseLength_ = 1;
    const Book* book_ = nullptr;
    std::map<std::size_t, std::vector<Clip>> clips_;
    std::set<std::string> skipped_;
    std::function<bool(const Clip&)> passedOver_;
    std::optional<Place> afterNote_;        // where the reading goes on after a note asked for
    std::map<std::string, bool> playable_;  // whether each audio file named is there to be played
    // Sections some of whose recording is not there, each with the first file missing.
    std::map<std::size_t, std::string> missing_;
    std::optional<std::size_t> toldMissing_;  // the section whose missing recording was told last
    // The languages the speech server's voices speak (their primary subtags), asked once; and
    // those found without a voice in this book, told.
    std::optional<std::set<std::string>> voiceLanguages_;
    std::set<std::string> toldNoVoice_;
    // The language to speak a phrase of `language` in: its own where a voice speaks it (or the
    // server names no voices), else the book's.
    std::string spokenLanguage(const std::string& language);
    State state_ = State::Stopped;
    std::optional<std::size_t> section_;
    std::optional<Place> place_;  // the clip last entered
    std::string phrase_;
    Run run_;
    unsigned followTimer_ = 0;  // GLib source ids
    unsigned nextTimer_ = 0;
    unsigned prepareTimer_ = 0;
    bool prepareNext_ = false;  // the stream after this one is to be named once this sounds
    // Where the runs named to the player to follow this one start, in order.
    std::deque<Place> prepared_;
    bool stopping_ = false;    // this object itself stops the player: its report is no error
    bool spoken_ = false;      // what is read now (or was last) is spoken, not played
    bool goingOn_ = false;     // ... and reads on otherwise: its "Stopped" is no news either
    bool quiet_ = false;       // the media is let go: nothing of it is news
    bool trackEnded_ = false;  // a track played to its end; the player plays on into the next
    bool starting_ = false;    // a run is being started: the player's status waits for its section
    bool statusHeld_ = false;
};

}  // namespace orvalle
