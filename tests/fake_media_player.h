// The media player at its seam: records what the window asks of it and lets a test say what
// the player reports.
#pragma once

#include "media_player.h"

#include <string>
#include <vector>

namespace quillo::test {

class FakeMediaPlayer final : public platform::IMediaPlayer {
public:
    std::vector<std::string> calls;  // "url:<location>", "play", "pause", "stop", "close"

    void setURL(const std::string& location) override {
        url_ = location;
        calls.push_back("url:" + location);
    }
    std::string URL() const override { return url_; }
    void play() override {
        calls.push_back("play");
        report(platform::psPlaying, "Playing");
    }
    void pause() override {
        calls.push_back("pause");
        report(platform::psPaused, "Paused");
    }
    void stop() override {
        calls.push_back("stop");
        report(platform::psStopped, "Stopped");
    }
    std::string status() const override { return status_; }
    platform::PlayState playState() const override { return state_; }
    int volume() const override { return volume_; }
    void setVolume(int volume) override { volume_ = volume; }
    void close() override { calls.push_back("close"); }

    // The media played to its end.
    void end() { report(platform::psMediaEnded, "Finished"); }
    void report(platform::PlayState state, const std::string& status) {
        state_ = state;
        status_ = status;
        if (PlayStateChange) PlayStateChange(state);
        if (StatusChange) StatusChange();
    }
    int count(const std::string& call) const {
        int n = 0;
        for (const auto& c : calls) n += c == call;
        return n;
    }

private:
    std::string url_;
    std::string status_;
    platform::PlayState state_ = platform::psUndefined;
    int volume_ = 50;
};

}  // namespace quillo::test
