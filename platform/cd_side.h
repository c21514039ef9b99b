// The CD side of the media component: a drive's CD playlist (one entry per audio track, in track
// order) and the locations the playback side plays.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillo::platform {

class ICdSide {
  public:
    virtual ~ICdSide() = default;
    // The playlist of the drive with identity `driveId` (a device node, an image, a folder).
    // Empty for a drive without a medium, a data disc or a folder; nullopt only when the drive
    // cannot be reached at all.
    virtual std::optional<std::vector<std::string>> playlist(const std::string& driveId) = 0;
    // Stops and releases whatever the component holds.
    virtual void close() = 0;
};

// libcdio: device nodes and .cue/.bin images alike.
class CdioCdSide final : public ICdSide {
  public:
    CdioCdSide();
    std::optional<std::vector<std::string>> playlist(const std::string& driveId) override;
    void close() override {}
};

// cdda://DEVICE#TRACK, the device escaped where a URI needs it (cdda:///dev/sr0#3).
std::string cdTrackLocation(const std::string& device, int track);

}  // namespace quillo::platform
