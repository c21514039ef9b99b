// The CD side of the media component: a drive's CD playlist (one entry per audio track, in track
// order) and the locations the playback side plays.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillo::platform {

// What a disc says of itself (CD-Text, or a .cue sheet's TITLE and PERFORMER), in UTF-8 without
// control characters; empty where it says nothing.
struct CdText {
    std::string title;
    std::string performer;
    // One of each for every entry of the playlist, in its order.
    std::vector<std::string> trackTitles;
    std::vector<std::string> trackPerformers;
};

class ICdSide {
  public:
    virtual ~ICdSide() = default;
    // The playlist of the drive with identity `driveId` (a device node, an image, a folder).
    // Empty for a drive without a medium, a data disc or a folder; nullopt only when the drive
    // cannot be reached at all.
    virtual std::optional<std::vector<std::string>> playlist(const std::string& driveId) = 0;
    // The titles and performers the disc in that drive names; empty for one that names none.
    virtual CdText cdText(const std::string& driveId) {
        (void)driveId;
        return {};
    }
    // Stops and releases whatever the component holds.
    virtual void close() = 0;
};

// libcdio: device nodes and .cue/.bin images alike.
class CdioCdSide final : public ICdSide {
  public:
    CdioCdSide();
    std::optional<std::vector<std::string>> playlist(const std::string& driveId) override;
    CdText cdText(const std::string& driveId) override;
    void close() override {}
};

// A text a disc holds as readable UTF-8: bytes that are not UTF-8 are taken for Latin-1, text
// that was UTF-8 read as Latin-1 (as libcdio reads every .cue sheet) is given back its own
// characters, and control characters become spaces, trimmed.
std::string readableDiscText(const std::string& text);

// cdda://DEVICE#TRACK, the device escaped where a URI needs it (cdda:///dev/sr0#3).
std::string cdTrackLocation(const std::string& device, int track);

}  // namespace quillo::platform
