// The media component's playback side on GStreamer: playbin, audio only.
#pragma once

#include "media_player.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

struct _GstMessage;
struct _GstBin;
struct _GstElement;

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
    std::optional<double> mediaLength(const std::string& location) const override;
    bool playable(const std::string& location) const override;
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
    void setOutput(const std::string& output, const std::string& defaultNow) override;

    // Whether playbin could be made at all (GStreamer and its base plugins are there).
    bool valid() const;

  private:
    struct Pipeline;
    void applyVolume(Pipeline& pipeline) const;
    static void onElementAdded(_GstBin* bin, _GstBin* child, _GstElement* element, void* self);
    enum class Intent { None, Play, Pause, Stop };
    // A clip: where it begins and ends in its media.
    struct Clip {
        double begin;
        std::optional<double> end;
        bool operator==(const Clip& other) const {
            return begin == other.begin && end == other.end;
        }
    };
    // A clip in a given media.
    struct MediaClip {
        std::string location;
        Clip clip;
        bool operator==(const MediaClip& other) const {
            return location == other.location && clip == other.clip;
        }
    };
    std::unique_ptr<Pipeline> makePipeline();
    void handle(_GstMessage* message, Pipeline& from);
    void report(PlayState state, const std::string& status);
    // The media has been played to its end.
    void ended(Pipeline& pipeline);
    // What was known of the sink's end of the stream no longer holds (stopped, opened anew).
    void forgetEnd(Pipeline& pipeline);
    // Looked at twice a second: a reading whose position stands still while it plays, short of
    // its end, is one the sound server no longer takes; its stream is made again where it stood.
    void watchStanding(Pipeline& pipeline);
    // Opens what plays again in a new server stream, from `position` up to the same end.
    void reopenAt(Pipeline& pipeline, double position);
    void open(Pipeline& pipeline, const std::string& location);
    void seekTo(Pipeline& pipeline, Clip clip);
    void forgetQueuedMessages(Pipeline& pipeline);
    // Called on a streaming thread when the media that plays has been read to its end: the
    // clip prepared next, when it starts where its media starts, follows in the same stream.
    void chainNext(Pipeline& pipeline);
    // The chained media has started where the one before ended: what played has ended.
    void chainedStarted(Pipeline& pipeline);
    // A clip played as a segment has reached its end (on the main thread, while the sink still
    // plays what it holds): the clip prepared next, when it is in the same media, goes on at once
    // with a seek that flushes nothing; otherwise the media ends there, so that another media
    // can be chained to it.
    void segmentDone(Pipeline& pipeline);
    // Whether `next` is the chained media that already plays on from where the last ended.
    bool playsOnChained(const MediaClip& next);
    // Forgets the clip prepared next and one chained but not yet heard; a streaming thread
    // waiting for a next clip gives up, so that a state change or a seek never waits for it.
    void forgetChained();
    void releaseChainWait();

    // One pipeline plays everything, so that one stream reaches the sound server from the first
    // clip to the last: a file that follows another is chained into it (about-to-finish), a
    // clip later in the same file follows at the end of a segment seek, and a clip elsewhere is
    // sought in place or opened.
    std::unique_ptr<Pipeline> pipeline_;
    std::string url_;
    std::string status_;
    PlayState state_ = psUndefined;
    // The speed, also read on the streaming thread that gives a chained stream its speed.
    std::atomic<double> rate_{1.0};
    Intent intent_ = Intent::None;
    int volume_ = 50;

    // The lengths of the media opened, as each said it, for the reading on the main thread;
    // found also on the streaming thread that starts a chained media.
    mutable std::mutex lengthsMutex_;
    std::unordered_map<std::string, double> lengths_;
    bool queryDuration(Pipeline& pipeline, std::int64_t* nanoseconds);

    // Shared with the streaming thread that asks for the next media.
    std::mutex chainMutex_;
    // The output chosen (empty: the default), also read on the thread that makes the sink.
    std::mutex outputMutex_;
    std::string output_;
    std::optional<MediaClip> next_;  // prepared to follow what plays
    std::deque<MediaClip> chained_;  // handed to playbin, each to start when the one before ends
    // A streaming thread waits here a moment for the next clip, which the main thread is asked
    // for; `chainWaits_` counts the waits that were given up.
    std::condition_variable nextPrepared_;
    unsigned chainWaits_ = 0;
    // The chained media that now plays, until the reading asks for it (playClip, setURL).
    std::optional<MediaClip> goingOn_;
};

// The URI GStreamer plays for a location: file paths become file:// URIs, URIs stay as they are.
std::string playbackUri(const std::string& location);

}  // namespace quillo::platform
