// The media component's playback side on GStreamer: playbin, audio only.
#pragma once

#include "media_player.h"

#include <memory>

struct _GstMessage;

namespace quillo::platform {

class GstMediaPlayer final : public IMediaPlayer {
public:
    // The audio sink is GStreamer's default, or the bin that QUILLO_AUDIO_SINK describes
    // (tests use "fakesink sync=true").
    GstMediaPlayer();
    ~GstMediaPlayer() override;
    GstMediaPlayer(const GstMediaPlayer&) = delete;
    GstMediaPlayer& operator=(const GstMediaPlayer&) = delete;

    void setURL(const std::string& location) override;
    std::string URL() const override { return url_; }
    void playClip(const std::string& location, double begin, std::optional<double> end) override;
    void prepareClip(const std::string& location, double begin, std::optional<double> end) override;
    double position() const override;
    void setRate(double rate) override;
    double rate() const override { return rate_; }
    void play() override;
    void pause() override;
    void stop() override;
    std::string status() const override { return status_; }
    PlayState playState() const override { return state_; }
    int volume() const override { return volume_; }
    void setVolume(int volume) override;
    void close() override;

    // Whether playbin could be made at all (GStreamer and its base plugins are there).
    bool valid() const;

private:
    struct Pipeline;
    enum class Intent { None, Play, Pause, Stop };
    // A clip: where it begins and ends in its media.
    struct Clip {
        double begin;
        std::optional<double> end;
        bool operator==(const Clip& other) const { return begin == other.begin && end == other.end; }
    };
    std::unique_ptr<Pipeline> makePipeline();
    void handle(_GstMessage* message, Pipeline& from);
    void report(PlayState state, const std::string& status);
    void open(Pipeline& pipeline, const std::string& location);
    void seekTo(Pipeline& pipeline, Clip clip);
    void forgetQueuedMessages(Pipeline& pipeline);
    // Silences a pipeline and has it forget its media and everything it was to do with it.
    void letGo(Pipeline& pipeline);

    // The pipeline that plays, and a second one that holds the next clip ready (prerolled at
    // its begin), so that a change of file starts at once.
    std::unique_ptr<Pipeline> pipeline_;
    std::unique_ptr<Pipeline> spare_;
    std::string url_;
    std::string status_;
    PlayState state_ = psUndefined;
    double rate_ = 1.0;
    Intent intent_ = Intent::None;
    int volume_ = 50;
};

// The URI GStreamer plays for a location: file paths become file:// URIs, URIs stay as they are.
std::string playbackUri(const std::string& location);

}  // namespace quillo::platform
