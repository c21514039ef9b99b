// The media player at its seam: records what the window asks of it and lets a test say what
// the player reports.
#pragma once

#include "media_player.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quillo::test {

class FakeMediaPlayer final : public platform::IMediaPlayer {
  public:
    std::vector<std::string>
        calls;  // "url:<location>", "clip:...", "play", "pause", "stop", "close"
    std::function<void(const std::string& call)> onCall;  // told of each call as it is made

    void setURL(const std::string& location) override {
        url_ = location;
        record("url:" + location);
    }
    std::string URL() const override { return url_; }
    // Files the test says are not there (by name, without the folder).
    std::vector<std::string> missing;
    bool playable(const std::string& location) const override {
        const std::string name = location.substr(location.rfind('/') + 1);
        for (const std::string& gone : missing)
            if (gone == name) return false;
        return true;
    }
    // Recorded as "clip:<location>@<begin>-<end>" (end "end" when none), times in milliseconds.
    void playClip(const std::string& location, double begin, std::optional<double> end) override {
        url_ = location;
        position_ = begin;
        record("clip:" + location + "@" + std::to_string(long(begin * 1000 + 0.5)) + "-" +
               (end ? std::to_string(long(*end * 1000 + 0.5)) : std::string("end")));
        report(platform::psPlaying, "Playing");
    }
    // Each location named to follow what plays, in order (not among `calls`).
    std::vector<std::string> prepared;
    void prepareClip(const std::string& location, double, std::optional<double>) override {
        prepared.push_back(location);
    }
    double position() const override { return position_; }
    // The lengths of media the test says the player has opened, by location.
    std::map<std::string, double> lengths;
    std::optional<double> mediaLength(const std::string& location) const override {
        const auto found = lengths.find(location);
        if (found == lengths.end()) return std::nullopt;
        return found->second;
    }
    // Recorded as "rate:<rate>".
    void setRate(double rate) override {
        rate_ = rate;
        record("rate:" + std::to_string(rate).substr(0, 4));
    }
    double rate() const override { return rate_; }
    // Where the test says playback is now.
    void setPosition(double seconds) { position_ = seconds; }
    void play() override {
        record("play");
        report(platform::psPlaying, "Playing");
    }
    void pause() override {
        record("pause");
        report(platform::psPaused, "Paused");
    }
    void stop() override {
        record("stop");
        report(platform::psStopped, "Stopped");
    }
    std::string status() const override { return status_; }
    platform::PlayState playState() const override { return state_; }
    int volume() const override { return volume_; }
    void setVolume(int volume) override { volume_ = volume; }
    void close() override {
        record("close");
        report(platform::psStopped, "Stopped");
    }

    // The media played to its end.
    void end() { report(platform::psMediaEnded, "Finished"); }
    // Like the real player, only what changed is reported: playing on while already playing
    // says nothing.
    void report(platform::PlayState state, const std::string& status) {
        const bool stateChanged = state != state_;
        const bool statusChanged = status != status_;
        state_ = state;
        status_ = status;
        if (stateChanged) PlayStateChange(state);
        if (statusChanged) StatusChange();
    }
    int count(const std::string& call) const {
        int n = 0;
        for (const auto& c : calls) n += c == call;
        return n;
    }

  private:
    void record(const std::string& call) {
        calls.push_back(call);
        if (onCall) onCall(call);
    }

    std::string url_;
    double position_ = 0;
    double rate_ = 1.0;
    std::string status_;
    platform::PlayState state_ = platform::psUndefined;
    int volume_ = 50;
};

}  // namespace quillo::test
