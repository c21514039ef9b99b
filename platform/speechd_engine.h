// Speech through speech-dispatcher (libspeechd): the connection is opened the first time there
// is something to say, so a player that reads only recordings never starts the speech server.
#pragma once

#include "speech_engine.h"

#include <cstddef>
#include <memory>

namespace quillo::platform {

class SpeechdEngine final : public ISpeechEngine {
  public:
    SpeechdEngine();
    ~SpeechdEngine() override;
    SpeechdEngine(const SpeechdEngine&) = delete;
    SpeechdEngine& operator=(const SpeechdEngine&) = delete;

    void speak(const std::string& text, const std::string& language) override;
    void cancel() override;
    void setRate(double rate) override;
    std::vector<Voice> voices() override;
    void setSettings(const Settings& settings) override;

    // speech-dispatcher's voice rate (-100 to 100) for a speed (0.5 to 3; 1 is `base`).
    static int voiceRate(double speed, int base = 0);
    // On the main context: the server has spoken `message` to its end, or cut it off.
    void messageEnded(std::size_t message, bool cancelled);

  private:
    struct Connection;
    bool connect();
    void applySettings();
    void say();
    std::unique_ptr<Connection> connection_;
    std::string problem_;  // why there is no connection, once it failed
    double rate_ = 1.0;
    Settings settings_;
};

}  // namespace quillo::platform
