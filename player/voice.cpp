/*
 * Carries the reader's speech choices to the speech engine and to the Reading, and lets the sleep
 * timer fade both. Choices are stored through ReaderChoices, and the engine's settings are built
 * from them anew whenever they are sent, so no second copy has to be kept in step. What the user
 * should hear or see goes out by the said signal, and a change of state by changed. The engine may
 * be null, and each use of it is guarded.
 */
#include "voice.h"

#include "choices.h"
#include "session.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace orvalle {

namespace platform = quillo::platform;

namespace {
// A length is an index into this list, 0 to 2, and the name is what gets stored; the loop in
// applyChoices and the sentences in setPauseLength rely on the same order and count.
constexpr const char* kPauseLengths[] = {"none", "short", "long"};
}  // namespace

// The timer keeps a reference to the session through the lambda, so the session must outlive this
// object, as must the other references.
Voice::Voice(platform::ISpeechEngine* speech, Reading& reading, Session& session,
             ReaderChoices& choices, QObject* parent)
    : QObject(parent),
      speech_(speech),
      reading_(reading),
      session_(session),
      choices_(choices),
      sleep_(reading, [&session] { return session.speed(); }) {
    connect(&sleep_, &SleepTimer::said, this, &Voice::said);
    connect(&sleep_, &SleepTimer::ended, this, &Voice::changed);
    // The fade: of the reader's volume, and of the voice.
    connect(&sleep_, &SleepTimer::soundFaded, this, [this] {
        // The share is taken of the session's volume, not of the one last set, so repeated signals
        // do not compound: 80 at a share of 0.5 is 40 however often it is sent. A share above 1
        // cannot raise the volume.
        reading_.setVolume(
            static_cast<int>(std::lround(session_.volume() * std::min(1.0, sleep_.soundShare()))));
    });
    connect(&sleep_, &SleepTimer::voiceFaded, this, [this] {
        if (speech_) speech_->setSettings(settings());
    });
}

void Voice::applyChoices() {
    const QString pauses = choices_.speech(QStringLiteral("pauses")).toString();
    // A missing or unknown name leaves 1, the short pauses.
    pauseLength_ = 1;
    for (int i = 0; i < 3; ++i)
        if (pauses == QLatin1String(kPauseLengths[i])) pauseLength_ = i;
    reading_.setPauseLength(pauseLength_);
    reading_.setSpeaksText(speech_ && choices_.speech(QStringLiteral("readText")).toBool());
    if (speech_) speech_->setSettings(settings());
    emit changed();
}

platform::ISpeechEngine::Settings Voice::settings(bool faded) const {
    platform::ISpeechEngine::Settings settings;
    settings.voice = choices_.speech(QStringLiteral("voice")).toString().toStdString();
    const auto number = [this](const char* name) {
        // The range holds for the stored number; the sleep timer's part of the volume is added
        // after it.
        return std::clamp(choices_.speech(QLatin1String(name)).toInt(), -100, 100);
    };
    settings.rate = number("rate");
    settings.pitch = number("pitch");
    settings.volume = number("volume") + (faded ? sleep_.speechVolume() : 0);
    return settings;
}

// A choice that cannot be stored is reported by said and does not reach the engine. After a
// success all settings are sent, whichever one changed.
bool Voice::setChoice(const QString& name, const QJsonValue& value) {
    QString error;
    if (!choices_.setSpeech(name, value, &error)) {
        emit said(error);
        return false;
    }
    if (speech_) speech_->setSettings(settings());
    return true;
}

bool Voice::forgetVoice() {
    QString error;
    if (!choices_.forgetVoice(&error)) {
        emit said(error);
        return false;
    }
    if (speech_) speech_->setSettings(settings());
    emit said(tr("The voice is the speech server's own again."));
    return true;
}

void Voice::tryVoice(const std::string& language) {
    if (!speech_) return;
    // The book's own reading aloud is the voice heard: nothing is said over it.
    if (reading_.state() == Reading::State::Playing && reading_.speaking())
        return emit said(tr("The book is being read in this voice."));
    speech_->speak(tr("This is how the book's text is read.").toStdString(), language);
}

void Voice::readAloud(const QString& text, const std::string& language) {
    if (!speech_) return emit said(tr("Speech is not available."));
    // pauseOrResume is a toggle, so it is called only while playing; otherwise it would start a
    // paused book. The book is not resumed here afterwards.
    if (reading_.state() == Reading::State::Playing) reading_.pauseOrResume();
    speech_->speak(text.simplified().toStdString(), language);
}

bool Voice::readsText() const {
    return reading_.speaksText();
}

void Voice::setReadsText(bool on) {
    if (!speech_) {
        // Nothing has changed, but the signal lets a control that was just switched read the true
        // state again.
        emit changed();
        return emit said(tr("Speech is not available."));
    }
    setChoice(QStringLiteral("readText"), on ? QJsonValue(true) : QJsonValue::Undefined);
    reading_.setSpeaksText(on);
    emit changed();
    emit said(on ? tr("The text is read with synthetic speech.")
                 : tr("The recordings are played."));
}

void Voice::setPauseLength(int length) {
    // Keeps the value usable as an index below: -1 becomes 0, and 7 becomes 2.
    pauseLength_ = std::clamp(length, 0, 2);
    reading_.setPauseLength(pauseLength_);
    emit changed();
    // The short length is passed as Undefined instead of by name, since applyChoices falls back to
    // it when no name matches.
    setChoice(QStringLiteral("pauses"), pauseLength_ == 1
                                            ? QJsonValue(QJsonValue::Undefined)
                                            : QJsonValue(kPauseLengths[pauseLength_]));
    const QString words[] = {tr("No pauses after headings and paragraphs."),
                             tr("Short pauses after headings and paragraphs."),
                             tr("Long pauses after headings and paragraphs.")};
    emit said(words[pauseLength_]);
}

// nullopt turns the timer off, as nextSleepChoice does after the last choice.
void Voice::setSleepTimer(std::optional<int> minutes) {
    sleep_.set(minutes, session_.currentSection());
    emit changed();
}

void Voice::nextSleepChoice() {
    // One key goes through the choices, as on a player in the hand.
    const int* const first = std::begin(kSleepMinutes);
    const int* const last = std::end(kSleepMinutes);
    // From off, the first length; then each next one in kSleepMinutes; after the last, off again.
    if (!sleep_.minutes()) return setSleepTimer(*first);
    const int* at = std::find(first, last, *sleep_.minutes());
    if (at + 1 < last) return setSleepTimer(*(at + 1));
    setSleepTimer(std::nullopt);
}

}  // namespace orvalle
