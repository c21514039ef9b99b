// Speech synthesis for text that has no recording: the reader's own voice, rate, pitch and
// language settings apply. Events arrive on the GLib main context, that is on the
// user-interface thread.
#pragma once

#include "notification.h"

#include <string>
#include <vector>

namespace quillo::platform {

class ISpeechEngine {
  public:
    virtual ~ISpeechEngine() = default;

    // Speaks `text`, replacing anything still being spoken, in `language` (a code such as "en"
    // or "fr-CA"; empty: the reader's default). Finished follows once it has been spoken; when
    // speech cannot be had, Failed follows instead, with why in words.
    virtual void speak(const std::string& text, const std::string& language) = 0;
    // Stops speaking at once; nothing more is reported of what was being spoken.
    virtual void cancel() = 0;
    // The speed, 1 for the reader's own rate; 0.5 to 3.
    virtual void setRate(double rate) = 0;

    // A voice of the speech server: its name, its language, and its kind (male, female, a
    // dialect) where the server says.
    struct Voice {
        std::string name;
        std::string language;
        std::string variant;
    };
    // The voices the server offers (none where speech cannot be had).
    virtual std::vector<Voice> voices() { return {}; }
    // The reader's settings, applied from what is spoken next on: a voice by name (empty: the one
    // the text's language chooses), and the rate, pitch and volume, each -100 to 100 with 0 the
    // server's own. The rate is that of speed 1; a faster or slower speed goes from there.
    struct Settings {
        std::string voice;
        int rate = 0;
        int pitch = 0;
        int volume = 0;
        bool operator==(const Settings&) const = default;
    };
    virtual void setSettings(const Settings&) {}

    Signal<> Finished;
    Signal<std::string> Failed;
};

}  // namespace quillo::platform
