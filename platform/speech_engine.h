// Speech synthesis for text that has no recording: the reader's own voice, rate, pitch and
// language settings apply. Events arrive on the GLib main context, that is on the
// user-interface thread.
#pragma once

#include "notification.h"

#include <string>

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

    Signal<> Finished;
    Signal<std::string> Failed;
};

}  // namespace quillo::platform
