// The sound server's outputs (a headset, speakers, HDMI), as GStreamer's device monitor sees
// them, followed as they come and go. Events arrive on the GLib main context.
#pragma once

#include "notification.h"

#include <memory>
#include <string>
#include <vector>

namespace quillo::platform {

class AudioOutputs {
  public:
    struct Output {
        std::string id;    // what IMediaPlayer::setOutput takes: the sound server's name for it
        std::string name;  // as the desktop shows it
        bool isDefault = false;
    };

    // Starts following the outputs; none where GStreamer cannot list them.
    AudioOutputs();
    ~AudioOutputs();
    AudioOutputs(const AudioOutputs&) = delete;
    AudioOutputs& operator=(const AudioOutputs&) = delete;

    // The outputs there are now, by name.
    std::vector<Output> list() const;

    Signal<> Changed;             // an output came or went
    Signal<std::string> Removed;  // this output went (its id)

  private:
    struct Monitor;
    std::unique_ptr<Monitor> monitor_;
};

}  // namespace quillo::platform
