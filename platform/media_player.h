// The playback side of the media component: opens a location (an audio file or a CD track),
// plays, pauses and stops it, reports its state and a short status text, and sets the volume.
// Events arrive on the GLib main context, that is on the user-interface thread.
#pragma once

#include "notification.h"

#include <optional>
#include <string>

namespace quillo::platform {

// Play states, numbered as the component numbers them.
enum PlayState : int {
    psUndefined = 0,
    psStopped = 1,
    psPaused = 2,
    psPlaying = 3,
    psMediaEnded = 8,
    psTransitioning = 9,
    psReady = 10,
};

class IMediaPlayer {
  public:
    virtual ~IMediaPlayer() = default;

    // Opens a location: a file path, or a CD track's cdda:// location. Playback starts as soon as
    // a location is set. An empty location plays nothing.
    virtual void setURL(const std::string& location) = 0;
    virtual std::string URL() const = 0;
    // Plays `location` from `begin` seconds up to `end` (none: to its end) as one stream, and
    // reports psMediaEnded there. The location already open is sought in place; another one is
    // opened first. Nothing that the earlier media still had to say is reported after this.
    virtual void playClip(const std::string& location, double begin, std::optional<double> end) = 0;
    // Names the clip that will be played next, so that playClip (or setURL, for a whole media)
    // with the same arguments goes on from the end of what plays without a gap. Only a hint: a
    // player may do nothing. A clip in another media than the one that plays follows without a
    // gap when it starts where its media starts.
    virtual void prepareClip(const std::string& location, double begin, std::optional<double> end) {
        (void)location, (void)begin, (void)end;
    }
    // Whether a location is there to be played: a file that exists and is a regular file (not a
    // folder, a device or a pipe, which would never open or never end), or a URI.
    virtual bool playable(const std::string& location) const {
        (void)location;
        return true;
    }
    // The speed of playback, 1 for normal; the voice keeps its pitch. Applies at once to what
    // plays, from where it is, and to every clip played after.
    virtual void setRate(double rate) = 0;
    virtual double rate() const = 0;
    // Where playback is in the open media, in seconds; 0 when that is not known.
    virtual double position() const = 0;
    // The length of a media this player has opened, in seconds, as the media itself says;
    // nothing for one not opened yet. A clip a book ends past it is heard only to it.
    virtual std::optional<double> mediaLength(const std::string& location) const {
        (void)location;
        return std::nullopt;
    }
    // controls.play / pause / stop.
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    // One line of status, exactly "Paused" while paused.
    virtual std::string status() const = 0;
    virtual PlayState playState() const = 0;
    // settings.volume, 0 (silent) to 100 (full: the recording's own loudness), and past it up to
    // kMaxVolume (+12 dB) for a quiet recording, limited so that its peaks never clip.
    static constexpr int kMaxVolume = 400;
    virtual int volume() const = 0;
    virtual void setVolume(int volume) = 0;
    // Stops and releases the media.
    virtual void close() = 0;
    // The sound server's output to play through (an AudioOutputs id), from now on and for what
    // plays now; empty: the desktop's default, which what plays now moves to as `defaultNow`.
    virtual void setOutput(const std::string& output, const std::string& defaultNow) {
        (void)output, (void)defaultNow;
    }

    // Events, on the GLib main context. PlayStateChange carries the new play state.
    Signal<int> PlayStateChange;
    Signal<> StatusChange;
    // What plays (or the clip prepared to follow it) has been read to its end and no clip is
    // prepared after it: a prepareClip from the handler still follows without a gap.
    Signal<> NextClipWanted;
};

}  // namespace quillo::platform
