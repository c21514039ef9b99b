// Speech at its seam: records what the window has spoken and lets a test say when a phrase has
// been spoken to its end, or that speech cannot be had.
#pragma once

#include "speech_engine.h"

#include <string>
#include <vector>

namespace quillo::test {

class FakeSpeechEngine final : public platform::ISpeechEngine {
  public:
    std::vector<std::string> said;  // each text given to speak, in order
    std::vector<std::string> languages;
    int cancels = 0;
    double rate = 1.0;
    bool speaking = false;
    std::string unavailable;  // when set, speaking fails with this

    void speak(const std::string& text, const std::string& language) override {
        if (!unavailable.empty()) {
            Failed(unavailable);
            return;
        }
        said.push_back(text);
        languages.push_back(language);
        speaking = true;
    }
    void cancel() override {
        ++cancels;
        speaking = false;
    }
    void setRate(double value) override { rate = value; }
    Settings settings;
    void setSettings(const Settings& value) override { settings = value; }
    std::vector<Voice> offered;  // the voices the server says it has
    std::vector<Voice> voices() override { return offered; }

    // The phrase being spoken has been said to its end.
    void finish() {
        if (!speaking) return;
        speaking = false;
        Finished();
    }
};

}  // namespace quillo::test
