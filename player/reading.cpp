#include "reading.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

namespace orvalle {

namespace platform = quillo::platform;

namespace {

// Clips closer than this (seconds) in one audio file follow each other: they play as one.
constexpr double kContiguous = 0.01;
// How far ahead, in sections, one stream reaches; the rest follows when it ends.
constexpr std::size_t kRunSections = 32;
// Time to hear that a section has no audio before the reading goes on.
constexpr unsigned kAnnounceMilliseconds = 1500;

void removeSource(unsigned& id) {
    if (id != 0) g_source_remove(id);
    id = 0;
}

}  // namespace

Reading::Reading(platform::IMediaPlayer& player) : player_(player) {
    playStateChange_ =
        player_.PlayStateChange.connect([this](int state) { onPlayStateChange(state); });
    nextClipWanted_ = player_.NextClipWanted.connect([this] { onNextClipWanted(); });
    statusChange_ = player_.StatusChange.connect([this] { onPlayerStatus(); });
}

Reading::~Reading() {
    cancelTimers();
    silence();
}

void Reading::silence() {
    if (!speakingNow_) return;
    speakingNow_ = false;
    speech_->cancel();
}

void Reading::setSpeech(platform::ISpeechEngine* speech, TextOf textOf) {
    speechConnections_.clear();
    speech_ = speech;
    voiceLanguages_.reset();
    textOf_ = std::move(textOf);
    if (speech_ == nullptr) return;
    speechConnections_.push_back(speech_->Finished.connect([this] { onSpeechFinished(); }));
    speechConnections_.push_back(
        speech_->Failed.connect([this](const std::string& why) { onSpeechFailed(why); }));
}

bool Reading::speaking() const {
    if (run_.places.empty()) return false;
    const Place& place = run_.places.front();
    const auto found = clips_.find(place.section);
    return found != clips_.end() && place.clip < found->second.size() &&
           found->second[place.clip].audio.empty();
}

void Reading::cancelTimers() {
    removeSource(followTimer_);
    removeSource(nextTimer_);
    removeSource(prepareTimer_);
}

void Reading::setBook(const Book* book) {
    if (state_ != State::Stopped) stop();
    cancelTimers();
    book_ = book;
    trackEnded_ = false;
    clips_.clear();
    playable_.clear();
    missing_.clear();
    toldMissing_.reset();
    toldNoVoice_.clear();
    standing_.reset();
    section_.reset();
    place_.reset();
    phrase_.clear();
    run_ = {};
    prepared_.clear();
}

TextLocation Reading::textLocation(std::size_t section) {
    return section < sectionCount() ? book_->clips(section).text : TextLocation();
}

std::vector<Reading::Clip> Reading::readable(const std::vector<Clip>& from, std::string* missing) {
    std::vector<Clip> list;
    for (const Clip& clip : from) {
        list.push_back(clip);
        if (Clip& added = list.back(); !added.audio.empty() && !playable(added.audio)) {
            // A recording that is not there is never handed to the player: its phrase is read
            // aloud instead, or left out.
            if (missing->empty()) *missing = added.audio;
            added.audio.clear();
            added.begin = 0;
            added.end = 0.0;
            added.words.clear();
            if (added.text.empty()) {
                list.pop_back();
                continue;
            }
        }
        // Text read aloud in place of the recording: a phrase recorded in several clips is
        // said once, with its first clip, and its other clips pass in silence.
        if (Clip& added = list.back();
            speaksText_ && speech_ != nullptr && !added.audio.empty() && !added.text.empty()) {
            const bool repeated = list.size() > 1 && list[list.size() - 2].text == added.text;
            added.audio.clear();
            if (repeated) {
                added.sentence = true;
                added.words.clear();
            }
        }
        // A phrase of text alone is only read where it can be spoken.
        if (list.back().audio.empty() && speech_ == nullptr) list.pop_back();
    }
    return list;
}

const std::vector<Reading::Clip>& Reading::clips(std::size_t section) {
    auto found = clips_.find(section);
    if (found != clips_.end()) return found->second;
    std::vector<Clip> list;
    if (section < sectionCount()) {
        std::string missing;
        list = readable(book_->clips(section).list, &missing);
        if (!missing.empty()) missing_.emplace(section, std::move(missing));
    }
    // Nothing to hear at all (a navigation file without SMIL files, a section whose SMIL file
    // is missing): with speech, the section's own text, else its title, is spoken.
    if (list.empty() && speech_ != nullptr && section < sectionCount())
        list.push_back(
            {std::string(), 0, 0.0, textLocation(section), book_->entries[section].title});
    return clips_.emplace(section, std::move(list)).first->second;
}

bool Reading::playable(const std::string& audio) {
    const auto found = playable_.find(audio);
    if (found != playable_.end()) return found->second;
    return playable_.emplace(audio, player_.playable(audio)).first->second;
}

int Reading::unreadableClips(std::size_t section) {
    return section < sectionCount() ? book_->clips(section).unreadable : 0;
}

std::vector<TextLocation> Reading::phrases(std::size_t section) {
    std::vector<TextLocation> texts;
    for (const Clip& clip : clips(section))
        if (!clip.text.empty() && (texts.empty() || texts.back() != clip.text))
            texts.push_back(clip.text);
    return texts;
}

void Reading::play(std::size_t section) {
    cancelTimers();
    if (section >= sectionCount()) return;
    section_.reset();  // starting a section is announced, also when it is the current one
    phrase_.clear();
    if (clips(section).empty()) {
        stopping_ = goingOn_ = true;
        player_.stop();  // nothing of what played before goes on under this section's name
        stopping_ = goingOn_ = false;
        state_ = State::Playing;
        skipSectionWithoutAudio(section);
        return;
    }
    startAt({section, 0});
}

bool Reading::isSkipped(const Place& place) {
    if (place.section == kNote) return false;
    if (passedOver_ && passedOver_(clipAt(place))) return true;
    if (skipped_.empty()) return false;
    const std::string& kind = clipAt(place).skippable;
    return !kind.empty() && skipped_.count(kind) != 0;
}

std::optional<Reading::Place> Reading::after(const Place& place,
                                             std::optional<std::size_t>* emptySection) {
    emptySection->reset();
    // A note asked for goes on where the reading left off for it.
    if (place.section == kNote && place.clip + 1 >= clips(kNote).size()) return afterNote_;
    for (Place at = place;;) {
        if (at.clip + 1 < clips(at.section).size()) {
            at = Place{at.section, at.clip + 1};
        } else {
            const std::optional<std::size_t> next = book_->readOnFrom(at.section);
            if (!next) return std::nullopt;
            if (clips(*next).empty()) {
                *emptySection = *next;
                return std::nullopt;
            }
            at = Place{*next, 0};
        }
        if (!isSkipped(at)) return at;
    }
}

Reading::Run Reading::runFrom(Place place) {
    // One stream for the clips that follow each other in one audio file.
    Run run;
    run.places.push_back(place);
    for (Place at = place;;) {
        std::optional<std::size_t> empty;
        const std::optional<Place> next = after(at, &empty);
        if (!next || (next->section > place.section + kRunSections && next->section != kNote) ||
            (next->section == kNote) != (place.section == kNote))
            break;
        const Clip& previous = clipAt(at);
        const Clip& following = clipAt(*next);
        if (previous.audio.empty() || following.audio != previous.audio || !previous.end ||
            std::fabs(following.begin - *previous.end) > kContiguous)
            break;
        run.places.push_back(*next);
        at = *next;
    }
    return run;
}

void Reading::startAt(Place place, std::optional<double> from) {
    restartOnResume_ = false;
    standing_.reset();
    if (clipAt(place).audio.empty()) return speakAt(place);
    silence();
    // The run named to follow is the one that goes on; any other start forgets what was named.
    if (!from && !prepared_.empty() && prepared_.front() == place)
        prepared_.pop_front();
    else
        prepared_.clear();
    run_ = runFrom(place);
    const Clip& first = clipAt(run_.places.front());
    const std::optional<double> end = clipAt(run_.places.back()).end;
    state_ = State::Playing;
    // The run after this one is named to the player once this one sounds (not before: finding
    // it reads the next sections' timelines, and the first sound comes first), so that it
    // follows without a gap.
    // A disc's tracks are named to follow only when the player asks, as it reads each to its end.
    prepareNext_ = book_->readsOn();
    spoken_ = false;
    trackEnded_ = false;
    // What the player says of the start is told once the section it belongs to has begun.
    starting_ = true;
    statusHeld_ = false;
    if (first.whole && !from) {
        // A whole media (a disc's track) is opened as such, and played.
        player_.setURL(first.audio);
        player_.play();
    } else {
        player_.playClip(first.audio, from.value_or(first.begin), end);
    }
    starting_ = false;
    // Sought in place while playing: the player has no new state to report.
    if (player_.playState() == platform::psPlaying && prepareNext_) schedulePrepare();
    enter(place);
    startFollowing();
    if (std::exchange(statusHeld_, false)) StatusChange();
}

void Reading::schedulePrepare() {
    // Never from inside the player's notification.
    removeSource(prepareTimer_);
    prepareTimer_ = g_timeout_add(
        0,
        [](gpointer self) -> gboolean {
            auto* reading = static_cast<Reading*>(self);
            reading->prepareTimer_ = 0;
            if (reading->prepareNext_ && reading->state_ == State::Playing) reading->prepareNext();
            return G_SOURCE_REMOVE;
        },
        this);
}

void Reading::prepareNext() {
    prepareNext_ = false;
    if (run_.places.empty() || !prepared_.empty()) return;  // what follows is named already
    prepareAfter(run_);
}

void Reading::prepareAfter(const Run& run) {
    std::optional<std::size_t> empty;
    if (const std::optional<Place> next = after(run.places.back(), &empty)) {
        const Run following = runFrom(*next);
        const Clip& start = clipAt(following.places.front());
        if (start.audio.empty()) return;  // spoken, not played
        player_.prepareClip(start.audio, start.begin, clipAt(following.places.back()).end);
        prepared_.push_back(following.places.front());
    }
}

void Reading::onNextClipWanted() {
    // A track that ended plays on into the one named after it, which the listener has not
    // started yet; a short one is read to its end at once: what follows it is named now.
    if (trackEnded_ && state_ == State::Stopped && !prepared_.empty()) {
        prepareAfter(runFrom(prepared_.back()));
        return;
    }
    // The player has read what it was given to its end: the run after the last one named.
    if (state_ != State::Playing || run_.places.empty() || speaking()) return;
    prepareAfter(prepared_.empty() ? run_ : runFrom(prepared_.back()));
}

void Reading::startFollowing() {
    removeSource(followTimer_);
    followTimer_ = g_timeout_add(
        kFollowMilliseconds,
        [](gpointer self) -> gboolean {
            static_cast<Reading*>(self)->follow();
            return G_SOURCE_CONTINUE;
        },
        this);
}

void Reading::enter(const Place& place) {
    place_ = place;
    if (place.section != kNote) afterNote_.reset();
    if (section_ != place.section && place.section != kNote) {
        section_ = place.section;
        SectionStarted(place.section);
        if (tellsMissing(place.section)) RecordingMissing(place.section);
    }
    const std::string& text = clipAt(place).text.name;
    if (text != phrase_) {
        phrase_ = text;
        PhraseStarted(text);
    }
}

bool Reading::tellsMissing(std::size_t section) {
    const auto missing = missing_.find(section);
    if (missing == missing_.end()) {
        toldMissing_.reset();
        return false;
    }
    // Told already for the section read just before, whose recording is the same one.
    const std::optional<std::size_t> told = toldMissing_;
    toldMissing_ = section;
    if (!told || book_->readOnFrom(*told) != section) return true;
    const auto before = missing_.find(*told);
    return before == missing_.end() || before->second != missing->second;
}

void Reading::follow() {
    if (state_ != State::Playing || run_.places.empty() || speaking()) return;
    // The clips of a run follow each other in time: the last that has begun is being heard.
    const double position = player_.position() + 0.02;
    const Place* heard = &run_.places.front();
    for (const Place& place : run_.places) {
        if (clipAt(place).begin > position) break;
        heard = &place;
    }
    enter(*heard);
}

void Reading::onPlayStateChange(int state) {
    if (state_ != State::Playing || stopping_ || run_.places.empty() || speaking()) return;
    if (state == platform::psPlaying && prepareNext_) {
        schedulePrepare();
        return;
    }
    const bool ended = state == platform::psMediaEnded;
    const bool failed = state == platform::psStopped && player_.status().rfind("Error: ", 0) == 0;
    if (!ended && !failed) return;
    if (failed && section_) CouldNotPlay(*section_, player_.status());
    if (!book_->readsOn()) {
        // A track is played on its own: its end is reported (within the notification, for the
        // next to be started from the main loop), and what was named to follow it is kept.
        const Place last = run_.places.back();
        removeSource(followTimer_);
        run_ = {};
        state_ = State::Stopped;
        trackEnded_ = ended;
        if (ended) SectionEnded(last.section);
        return;
    }
    // Never from inside the player's own notification.
    scheduleRunEnded();
}

void Reading::onPlayerStatus() {
    if (quiet_) return;
    if (starting_) {
        statusHeld_ = true;
        return;
    }
    // Between two streams of one reading the player has finished the first: no news for the
    // reader, who hears the reading go on.
    if (state_ == State::Playing && player_.status() == "Finished") return;
    // Nor is the recording stopped for the reading to go on by speech or past a section
    // without audio; while speech reads, the player's own status is not the reading's.
    if (goingOn_ || (speaking() && state_ != State::Stopped)) return;
    StatusChange();
}

std::string Reading::status() const {
    if (standing_) return "Paused";
    if (!spoken_) return player_.status();
    switch (state_) {
        case State::Playing:
            return "Playing";
        case State::Paused:
            return "Paused";
        case State::Stopped:
            break;
    }
    return "Stopped";
}

bool Reading::playing() const {
    return spoken_ ? state_ == State::Playing : player_.playState() == platform::psPlaying;
}

bool Reading::sounding() const {
    if (standing_) return false;  // nothing is loaded
    const int state = player_.playState();
    return state_ != State::Stopped || state == platform::psPlaying ||
           state == platform::psPaused || state == platform::psTransitioning;
}

bool Reading::transitioning() const {
    return !spoken_ && player_.playState() == platform::psTransitioning;
}

bool Reading::playsUnreadableSection() {
    return state_ == State::Playing && section_ && unreadableClips(*section_) > 0 &&
           player_.playState() == platform::psPlaying;
}

void Reading::setRate(double rate) {
    player_.setRate(rate);
    if (speech_ != nullptr) speech_->setRate(rate);
}

void Reading::close() {
    quiet_ = true;
    halt(true);
    quiet_ = false;
}

void Reading::scheduleRunEnded(unsigned delayMs) {
    removeSource(nextTimer_);
    nextTimer_ = g_timeout_add(
        delayMs,
        [](gpointer self) -> gboolean {
            auto* reading = static_cast<Reading*>(self);
            reading->nextTimer_ = 0;
            reading->onRunEnded();
            return G_SOURCE_REMOVE;
        },
        this);
}

void Reading::onRunEnded() {
    if (state_ != State::Playing || run_.places.empty()) return;
    const Place last = run_.places.back();
    enter(last);  // heard to its end, however quickly it went by
    std::optional<std::size_t> empty;
    if (const std::optional<Place> next = after(last, &empty)) {
        startAt(*next);
        return;
    }
    removeSource(followTimer_);
    run_ = {};
    prepared_.clear();
    if (empty) {
        skipSectionWithoutAudio(*empty);
        return;
    }
    state_ = State::Stopped;
    finish();
}

void Reading::finish() {
    if (section_ && *section_ < sectionCount() && !book_->entries[*section_].linear)
        PartEnded(book_->partStart(*section_));
    else
        Finished();
}

void Reading::skipSectionWithoutAudio(std::size_t section) {
    removeSource(followTimer_);
    run_ = {};
    prepared_.clear();
    section_ = section;
    phrase_.clear();
    if (missing_.count(section) != 0) {
        // Nothing of it can be heard: the reading stops here, for the reader to hear why,
        // rather than hurry through every section whose recording is gone.
        state_ = State::Stopped;
        RecordingMissing(section);
        return;
    }
    SectionWithoutAudio(section);
    // The reading goes on with the next section that has audio, once the reader has heard why
    // all is quiet; it stops here when the next one has none either.
    const std::optional<std::size_t> following = book_->readOnFrom(section);
    if (!following) {
        state_ = State::Stopped;
        finish();
        return;
    }
    const std::size_t next = *following;
    if (clips(next).empty()) {
        state_ = State::Stopped;
        return;
    }
    removeSource(nextTimer_);
    nextTimer_ = g_timeout_add(
        kAnnounceMilliseconds,
        [](gpointer self) -> gboolean {
            auto* reading = static_cast<Reading*>(self);
            reading->nextTimer_ = 0;
            if (reading->state_ != State::Playing || !reading->section_) return G_SOURCE_REMOVE;
            if (const auto next = reading->book_->readOnFrom(*reading->section_))
                reading->startAt({*next, 0});
            return G_SOURCE_REMOVE;
        },
        this);
}

void Reading::pause() {
    if (state_ != State::Playing) return;
    cancelTimers();
    if (run_.places.empty()) {  // waiting after a section without audio
        state_ = State::Stopped;
        return;
    }
    state_ = State::Paused;
    if (speaking()) {
        // Speech cannot stop in the middle of a phrase and go on from there: the phrase is
        // said again from its start on resuming. Speech has no player to report its states.
        silence();
        StatusChange();
        return;
    }
    player_.pause();
}

void Reading::setSpeaksText(bool on) {
    if (on == speaksText_) return;
    speaksText_ = on;
    // The clips are made again the new way, at the same places; a note being read keeps its
    // own.
    for (auto it = clips_.begin(); it != clips_.end();)
        it = it->first == kNote ? std::next(it) : clips_.erase(it);
    prepared_.clear();
    if (state_ == State::Paused) restartOnResume_ = true;
    if (state_ != State::Playing || !place_ || place_->section == kNote) return;
    cancelTimers();
    startAt(phraseStart(*place_));
    if (speaking()) StatusChange();
}

bool Reading::standAt(const Position& position) {
    if (!hasBook() || position.section >= sectionCount() ||
        position.clip >= clips(position.section).size())
        return false;
    // Nothing sounds yet (a book just opened): the player is not stopped, which it would report.
    if (sounding()) halt(false);
    cancelTimers();
    run_ = {};
    prepared_.clear();
    section_.reset();
    phrase_.clear();
    state_ = State::Paused;
    standing_ = position;
    enter({position.section, position.clip});
    return true;
}

void Reading::resume() {
    if (state_ != State::Paused) return;
    if (standing_) {
        // Nothing was loaded: the reading starts from the place it stood at.
        const Position at = *std::exchange(standing_, std::nullopt);
        state_ = State::Stopped;
        playFrom(at);
        return;
    }
    if (std::exchange(restartOnResume_, false) && place_ && place_->section != kNote) {
        startAt(phraseStart(*place_));
        if (speaking()) StatusChange();
        return;
    }
    if (speaking()) {
        speakAt(run_.places.front());
        StatusChange();
        return;
    }
    state_ = State::Playing;
    player_.play();
    startFollowing();
}

void Reading::pauseOrResume() {
    if (state_ == State::Paused) return resume();
    if (state_ == State::Playing) return pause();
    // Stopped: the player is asked to pause what it holds, and once it has, the reading goes on
    // from where it was.
    if (player_.status() != "Paused") return player_.pause();
    if (place_) {
        const std::optional<Position> at = position();
        if (at && playFrom(*at)) return;
    }
    player_.play();
}

void Reading::speakAt(Place place) {
    standing_.reset();
    removeSource(followTimer_);
    if (!player_.URL().empty() && player_.playState() != platform::psStopped) {
        stopping_ = goingOn_ = true;
        player_.stop();  // no recording goes on under the spoken text
        stopping_ = goingOn_ = false;
    }
    run_ = {};
    prepared_.clear();
    run_.places.push_back(place);
    state_ = State::Playing;
    spoken_ = true;
    enter(place);
    const Clip& clip = clipAt(place);
    std::string words = clip.sentence                   ? clip.words
                        : textOf_ && !clip.text.empty() ? textOf_(clip.text)
                                                        : std::string();
    if (words.find_first_not_of(" \t\r\n") == std::string::npos) words = clip.words;
    if (words.find_first_not_of(" \t\r\n") == std::string::npos) {
        // Nothing to say (an empty text element): on to what follows, from the main loop.
        scheduleRunEnded();
        return;
    }
    speakingNow_ = true;
    speech_->speak(words, clip.language.empty() ? language_ : spokenLanguage(clip.language));
}

std::string Reading::spokenLanguage(const std::string& language) {
    const auto primary = [](const std::string& tag) {
        std::string subtag = tag.substr(0, tag.find_first_of("-_"));
        for (char& c : subtag) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return subtag;
    };
    if (!voiceLanguages_) {
        voiceLanguages_.emplace();
        for (const platform::ISpeechEngine::Voice& voice : speech_->voices())
            voiceLanguages_->insert(primary(voice.language));
    }
    const std::string wanted = primary(language);
    if (voiceLanguages_->empty() || wanted.empty() || voiceLanguages_->count(wanted) > 0 ||
        wanted == primary(language_))
        return language;
    if (toldNoVoice_.insert(wanted).second) NoVoice(language);
    return language_;
}

void Reading::onSpeechFinished() {
    if (!speakingNow_ || state_ != State::Playing) return;
    speakingNow_ = false;
    // The pause a listener needs after a heading or a paragraph; paused in it, the phrase is said
    // again on resuming, as any phrase of speech is.
    const int pause =
        run_.places.empty() ? 0 : clipAt(run_.places.front()).pauseAfterMs * pauseLength_;
    if (pause > 0) return scheduleRunEnded(static_cast<unsigned>(pause));
    onRunEnded();
}

void Reading::onSpeechFailed(const std::string& why) {
    if (!speakingNow_) return;
    speakingNow_ = false;
    // The reading stops where it is, its text on view, for the reader to hear why: a book of
    // text alone would otherwise race through its phrases in silence.
    removeSource(followTimer_);
    run_ = {};
    prepared_.clear();
    state_ = State::Stopped;
    if (section_) CouldNotPlay(*section_, why);
}

std::optional<double> Reading::heardEnd(const Clip& clip) const {
    if (!clip.end || clip.audio.empty()) return clip.end;
    const std::optional<double> length = player_.mediaLength(clip.audio);
    return length ? std::min(*clip.end, std::max(*length, clip.begin)) : clip.end;
}

double Reading::duration(std::size_t section) {
    double total = 0;
    for (const Clip& clip : clips(section))
        if (const std::optional<double> end = heardEnd(clip))
            total += std::max(0.0, *end - clip.begin);
    return total;
}

bool Reading::timed(std::size_t section) {
    const std::vector<Clip>& list = clips(section);
    return std::all_of(list.begin(), list.end(),
                       [](const Clip& clip) { return clip.end.has_value(); });
}

std::optional<double> Reading::timeBefore(std::size_t section) {
    if (book_ == nullptr) return std::nullopt;
    const std::vector<Book::Entry>& entries = book_->entries;
    const bool linear = section >= entries.size() || entries[section].linear;
    double before = 0;
    for (std::size_t s = linear ? 0 : book_->partStart(section); s < section && s < entries.size();
         ++s) {
        if (entries[s].linear != linear) continue;
        if (!timed(s)) return std::nullopt;
        before += duration(s);
    }
    return before;
}

std::optional<double> Reading::totalTime() {
    if (book_ == nullptr) return std::nullopt;
    if (const std::optional<double> read = timeBefore(book_->entries.size())) return read;
    return book_->playing;
}

double Reading::timeInClip() {
    if (!place_) return 0;
    const Clip& clip = clipAt(*place_);
    // A stopped player knows no position: the start of the clip last entered.
    double at = state_ == State::Stopped ? clip.begin : player_.position();
    if (at < clip.begin) at = clip.begin;
    if (const std::optional<double> end = heardEnd(clip); end && at > *end) at = *end;
    return at;
}

std::optional<Reading::Position> Reading::position() {
    if (standing_) return standing_;
    if (!place_) return std::nullopt;
    // In a note asked for, the reading's place is where it goes on after it.
    if (place_->section == kNote) {
        if (!afterNote_) return std::nullopt;
        return Position{afterNote_->section, afterNote_->clip, clipAt(*afterNote_).begin};
    }
    return Position{place_->section, place_->clip, timeInClip()};
}

double Reading::elapsedInSection() {
    const std::optional<Position> here = position();
    return here ? elapsed(*here) : 0;
}

double Reading::elapsed(const Position& position) {
    if (position.section >= sectionCount()) return 0;
    const std::vector<Clip>& list = clips(position.section);
    if (position.clip >= list.size()) return 0;
    double total = 0;
    for (std::size_t i = 0; i < position.clip; ++i)
        if (const std::optional<double> end = heardEnd(list[i]))
            total += std::max(0.0, *end - list[i].begin);
    return total + std::max(0.0, position.at - list[position.clip].begin);
}

std::optional<Reading::Position> Reading::at(std::size_t section, double seconds) {
    if (section >= sectionCount() || seconds < 0) return std::nullopt;
    const std::vector<Clip>& list = clips(section);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Clip& clip = list[i];
        const std::optional<double> end = heardEnd(clip);
        // A clip that runs to its file's end holds whatever time is left.
        if (!end || seconds < *end - clip.begin) {
            if (clip.audio.empty()) return Position{section, i, clip.begin};
            return Position{section, i, clip.begin + seconds};
        }
        seconds -= std::max(0.0, *end - clip.begin);
    }
    return std::nullopt;
}

bool Reading::playFrom(const Position& position) {
    if (position.section == kNote) return false;
    if (position.section >= sectionCount() || position.clip >= clips(position.section).size())
        return false;
    cancelTimers();
    section_.reset();  // the section is announced, also when it is the current one
    phrase_.clear();
    const Clip& clip = clipAt({position.section, position.clip});
    double at = std::max(position.at, clip.begin);
    if (const std::optional<double> end = heardEnd(clip); end && at >= *end) at = clip.begin;
    startAt({position.section, position.clip}, at);
    return true;
}

std::optional<Reading::Place> Reading::nextClip(const Place& place) {
    if (place.section == kNote) return afterNote_;
    for (Place at = place;;) {
        std::optional<Place> next;
        if (at.clip + 1 < clips(at.section).size()) {
            next = Place{at.section, at.clip + 1};
        } else {
            for (auto section = book_->readOnFrom(at.section); section && !next;
                 section = book_->readOnFrom(*section))
                if (!clips(*section).empty()) next = Place{*section, 0};
        }
        if (!next || !isSkipped(*next)) return next;
        at = *next;
    }
}

std::optional<Reading::Place> Reading::previousClip(const Place& place) {
    if (place.section == kNote) return afterNote_;
    for (Place at = place;;) {
        std::optional<Place> previous;
        if (at.clip > 0) {
            previous = Place{at.section, at.clip - 1};
        } else {
            for (auto section = book_->readBefore(at.section); section && !previous;
                 section = book_->readBefore(*section))
                if (!clips(*section).empty())
                    previous = Place{*section, clips(*section).size() - 1};
        }
        if (!previous || !isSkipped(*previous)) return previous;
        at = *previous;
    }
}

Reading::Place Reading::phraseStart(Place place) {
    const TextLocation text = clipAt(place).text;
    if (text.empty()) return place;
    while (place.clip > 0 && clips(place.section)[place.clip - 1].text == text) --place.clip;
    return place;
}

bool Reading::nextPhrase() {
    if (!place_) return false;
    const TextLocation text = clipAt(*place_).text;
    std::optional<Place> at = nextClip(*place_);
    while (at && !text.empty() && at->section == place_->section && clipAt(*at).text == text)
        at = nextClip(*at);
    if (!at) return false;
    return playFrom({at->section, at->clip, clipAt(*at).begin});
}

bool Reading::previousPhrase() {
    if (!place_) return false;
    const std::optional<Place> before = previousClip(phraseStart(*place_));
    if (!before) return false;
    const Place start = phraseStart(*before);
    return playFrom({start.section, start.clip, clipAt(start).begin});
}

bool Reading::skip(double seconds) {
    if (!place_) return false;
    Place place = *place_;
    double at = timeInClip();
    double left = std::fabs(seconds);
    if (seconds > 0) {
        for (;;) {
            const Clip& clip = clipAt(place);
            const std::optional<double> end = heardEnd(clip);
            // A clip that runs to its file's end: the skip is made in it, and the file's end, if
            // it comes first, ends the clip as usual.
            if (!end || at + left < *end) return playFrom({place.section, place.clip, at + left});
            left -= std::max(0.0, *end - at);
            const std::optional<Place> next = nextClip(place);
            if (!next) return false;
            place = *next;
            at = clipAt(place).begin;
        }
    }
    for (;;) {
        const Clip& clip = clipAt(place);
        if (at - left >= clip.begin) return playFrom({place.section, place.clip, at - left});
        left -= at - clip.begin;
        const std::optional<Place> previous = previousClip(place);
        if (!previous) {
            // Less than that from the start of the book: from its start.
            return playFrom({place.section, place.clip, clip.begin});
        }
        place = *previous;
        const Clip& earlier = clipAt(place);
        at = heardEnd(earlier).value_or(earlier.begin);
    }
}

void Reading::setSkipped(std::set<std::string> kinds) {
    skipped_ = std::move(kinds);
    if (state_ != State::Playing || !place_ || place_->section == kNote) return;
    // What is read now or named to follow may be passed over now: the reading goes on from the
    // first clip it reads, with nothing named ahead of it.
    bool affected = isSkipped(*place_);
    for (const Place& place : run_.places) affected = affected || isSkipped(place);
    for (const Place& place : prepared_) affected = affected || isSkipped(place);
    if (!affected) return;
    if (!isSkipped(*place_)) {
        if (const std::optional<Position> here = position()) playFrom(*here);
        return;
    }
    std::optional<std::size_t> empty;
    const Place from = *place_;
    if (const std::optional<Place> next = after(from, &empty)) {
        cancelTimers();
        startAt(*next);
        return;
    }
    halt(false);
    if (empty) {
        state_ = State::Playing;
        skipSectionWithoutAudio(*empty);
        return;
    }
    finish();
}

std::optional<std::string> Reading::escape() {
    if (!place_ || place_->section == kNote) return std::nullopt;
    const std::vector<std::pair<std::string, std::string>>& chain = clipAt(*place_).structures;
    if (chain.empty()) return std::nullopt;
    const auto [kind, identity] = chain.back();
    const auto inside = [&](const Place& place) {
        for (const auto& structure : clipAt(place).structures)
            if (structure.second == identity) return true;
        return false;
    };
    std::optional<Place> at = nextClip(*place_);
    while (at && inside(*at)) at = nextClip(*at);
    if (!at) return std::string();
    playFrom({at->section, at->clip, clipAt(*at).begin});
    return kind;
}

bool Reading::readNote() {
    if (!place_ || place_->section == kNote) return false;
    // The reference being read, or one a few phrases back in this section: a reference is
    // short, and gone by the time a reader reaches for the key.
    constexpr int kPhrasesBack = 3;
    std::optional<Place> reference;
    int phrases = 0;
    for (Place at = *place_; !reference;) {
        if (!clipAt(at).note.empty()) reference = at;
        if (at.clip == 0) break;
        const Place before{at.section, at.clip - 1};
        if (clipAt(before).text != clipAt(at).text && ++phrases > kPhrasesBack) break;
        at = before;
    }
    if (!reference) return false;
    std::string missing;
    std::vector<Clip> note = readable(clipAt(*reference).note, &missing);
    if (note.empty()) return false;
    // The reading goes on after the reference, past the note where it follows the reference.
    std::set<std::string> noteTexts;
    for (const Clip& clip : note) noteTexts.insert(clip.text.name);
    const TextLocation referenceText = clipAt(*reference).text;
    std::optional<Place> back = *reference;
    while (back &&
           (clipAt(*back).text == referenceText || noteTexts.count(clipAt(*back).text.name) != 0))
        back = nextClip(*back);
    // Reading the note: a section of its own, read under the number kNote.
    cancelTimers();
    clips_[kNote] = std::move(note);
    afterNote_ = back;
    startAt({kNote, 0});
    return true;
}

void Reading::stop() {
    halt(false);
}

void Reading::halt(bool release) {
    const bool spoken = speaking() && state_ != State::Stopped;
    silence();
    cancelTimers();
    stopping_ = true;
    if (release)
        player_.close();
    else
        player_.stop();
    stopping_ = false;
    state_ = State::Stopped;
    restartOnResume_ = false;
    standing_.reset();
    trackEnded_ = false;
    run_ = {};
    prepared_.clear();
    // Speech has no player to report its states.
    if (spoken && !quiet_) StatusChange();
}

}  // namespace orvalle
