#include "speechd_engine.h"

#include "speech_text.h"

#include <glib.h>
#include <libspeechd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace quillo::platform {

namespace {

// libspeechd calls back on a thread of its own, with no pointer of ours: the one engine that is
// speaking is found here, and each report is carried to the main context with the number of the
// message it is about, so that the end of a message already replaced is passed over.
std::mutex engineLock;
SpeechdEngine* speakingEngine = nullptr;

}  // namespace

struct SpeechdEngine::Connection {
    SPDConnection* spd = nullptr;
    std::atomic<std::size_t> message{0};  // the message being spoken; 0: none
    std::string language;
    // What it says, in parts spoken one after another; the part being spoken is said again
    // when something else cut it off.
    std::vector<std::string> parts;
    std::size_t part = 0;
    int retries = 0;
    ~Connection() {
        if (spd != nullptr) spd_close(spd);
    }
};

namespace {

void onSpeechEvent(std::size_t message, std::size_t, SPDNotificationType type) {
    if (type != SPD_EVENT_END && type != SPD_EVENT_CANCEL) return;
    std::lock_guard<std::mutex> hold(engineLock);
    if (speakingEngine == nullptr) return;
    // The report travels in the pointer itself: nothing to free if the loop never runs it.
    const std::size_t report = message << 1 | (type == SPD_EVENT_CANCEL ? 1 : 0);
    g_idle_add(
        [](gpointer data) -> gboolean {
            const std::size_t report = GPOINTER_TO_SIZE(data);
            std::unique_lock<std::mutex> hold(engineLock);
            SpeechdEngine* engine = speakingEngine;
            hold.unlock();
            if (engine != nullptr) engine->messageEnded(report >> 1, (report & 1) != 0);
            return G_SOURCE_REMOVE;
        },
        GSIZE_TO_POINTER(report));
}

}  // namespace

SpeechdEngine::SpeechdEngine() = default;

SpeechdEngine::~SpeechdEngine() {
    std::lock_guard<std::mutex> hold(engineLock);
    if (speakingEngine == this) speakingEngine = nullptr;
    connection_.reset();
}

int SpeechdEngine::voiceRate(double speed, int base) {
    // Faster goes from the reader's rate up to the voice's fastest at speed 3 (past it speech
    // stays at its fastest, as fast as the voice allows), slower down to the slowest at speed
    // 0.5.
    const double from = std::clamp(base, -100, 100);
    const double rate = speed >= 1.0 ? from + (speed - 1.0) / 2.0 * (100.0 - from)
                                     : from + (speed - 1.0) * 2.0 * (from + 100.0);
    return std::clamp(static_cast<int>(rate + (rate < 0 ? -0.5 : 0.5)), -100, 100);
}

bool SpeechdEngine::connect() {
    if (connection_) return true;
    if (!problem_.empty()) return false;
    char* error = nullptr;
    SPDConnection* spd =
        spd_open2("OrvalleDaisy", "reading", nullptr, SPD_MODE_THREADED, nullptr, 1, &error);
    if (spd == nullptr) {
        problem_ =
            error != nullptr && *error != '\0' ? error : "speech-dispatcher cannot be reached";
        free(error);
        return false;
    }
    connection_ = std::make_unique<Connection>();
    connection_->spd = spd;
    spd->callback_end = onSpeechEvent;
    spd->callback_cancel = onSpeechEvent;
    spd_set_notification_on(spd, SPD_END);
    spd_set_notification_on(spd, SPD_CANCEL);
    applySettings();
    std::lock_guard<std::mutex> hold(engineLock);
    speakingEngine = this;
    return true;
}

void SpeechdEngine::speak(const std::string& text, const std::string& language) {
    if (!connect()) {
        Failed("Speech is not available: " + problem_ + ".");
        return;
    }
    // Only a well-formed tag reaches the server: anything else in a book's language could be
    // read as a command of its own, for every client of the server.
    if (const std::string tag = speechLanguage(language); tag != connection_->language) {
        connection_->language = tag;
        if (!tag.empty()) spd_set_language(connection_->spd, tag.c_str());
        // A language chooses its voice: the reader's own voice, when fixed, is chosen again.
        if (!settings_.voice.empty())
            spd_set_synthesis_voice(connection_->spd, settings_.voice.c_str());
    }
    connection_->message = 0;
    spd_cancel(connection_->spd);
    connection_->parts = speechParts(text);
    if (connection_->parts.empty()) connection_->parts.emplace_back();
    connection_->part = 0;
    connection_->retries = 0;
    say();
}

void SpeechdEngine::say() {
    // Text priority: the screen reader's own messages come first, and the book's text waits or
    // is cut off by them (and then said again, below).
    const int message =
        spd_say(connection_->spd, SPD_TEXT, connection_->parts[connection_->part].c_str());
    if (message < 0) {
        Failed("Speech is not available: speech-dispatcher did not take the text.");
        return;
    }
    connection_->message = static_cast<std::size_t>(message);
}

void SpeechdEngine::messageEnded(std::size_t message, bool cancelled) {
    if (!connection_ || message == 0 || message != connection_->message) return;
    connection_->message = 0;
    // Cut off by another message (this engine's own cancels forget the message first): said
    // again, a few times at most, so that a phrase is not skipped under an announcement.
    if (cancelled && connection_->retries++ < 3) {
        say();
        return;
    }
    if (!cancelled && ++connection_->part < connection_->parts.size()) {
        connection_->retries = 0;
        say();
        return;
    }
    Finished();
}

void SpeechdEngine::cancel() {
    if (!connection_) return;
    connection_->message = 0;
    spd_cancel(connection_->spd);
}

void SpeechdEngine::setRate(double rate) {
    rate_ = rate;
    if (connection_) spd_set_voice_rate(connection_->spd, voiceRate(rate_, settings_.rate));
}

void SpeechdEngine::applySettings() {
    SPDConnection* spd = connection_->spd;
    spd_set_voice_rate(spd, voiceRate(rate_, settings_.rate));
    spd_set_voice_pitch(spd, std::clamp(settings_.pitch, -100, 100));
    spd_set_volume(spd, std::clamp(settings_.volume, -100, 100));
    if (!settings_.voice.empty()) {
        spd_set_synthesis_voice(spd, settings_.voice.c_str());
    } else if (!connection_->language.empty()) {
        // Back to the voice the language chooses.
        spd_set_language(spd, connection_->language.c_str());
    }
}

void SpeechdEngine::setSettings(const Settings& settings) {
    Settings given = settings;
    // A name goes to the server within a command line of its own: one that could end the line
    // (from a changed choices file) is no voice.
    if (std::any_of(given.voice.begin(), given.voice.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        given.voice.clear();
    const bool voiceLeft = !settings_.voice.empty() && given.voice.empty();
    settings_ = std::move(given);
    if (!connection_) return;
    // A voice no longer fixed: the server's default voice type again, then the language's.
    if (voiceLeft) spd_set_voice_type(connection_->spd, SPD_MALE1);
    applySettings();
}

std::vector<ISpeechEngine::Voice> SpeechdEngine::voices() {
    std::vector<Voice> list;
    if (!connect()) return list;
    SPDVoice** found = spd_list_synthesis_voices(connection_->spd);
    if (found == nullptr) return list;
    for (SPDVoice** voice = found; *voice != nullptr; ++voice) {
        if ((*voice)->name == nullptr) continue;
        list.push_back({(*voice)->name, (*voice)->language ? (*voice)->language : "",
                        (*voice)->variant && std::string((*voice)->variant) != "none"
                            ? (*voice)->variant
                            : ""});
    }
    free_spd_voices(found);
    return list;
}

}  // namespace quillo::platform
