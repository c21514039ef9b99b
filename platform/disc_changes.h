// Disc changes: the media in a CD drive changed. Reported with the drive's index among CD drives.
#pragma once

#include "drive_list.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace quillo::platform {

class IDiscChangeSource {
  public:
    using Handler = std::function<void(int driveIndex)>;
    // A removable medium (a USB stick, a memory card) was mounted at `mountPoint`, or unmounted.
    using RemovableHandler = std::function<void(const std::string& mountPoint, bool mounted)>;
    virtual ~IDiscChangeSource() = default;
    // Starts reporting on the GLib main context; reporting stops when the source is destroyed.
    virtual void start(Handler onMediaChange) = 0;
    // Reports removable media coming and going too, from then on. A source that cannot tell
    // reports nothing.
    virtual void watchRemovableMedia(RemovableHandler) {}
};

// The mount points of removable media in a mount table in /proc/self/mounts form: a device
// under /dev mounted below /media or /run/media, and none of `cdNodes` (matched by identity).
std::set<std::string> removableMountsIn(const std::string& mountTable,
                                        const std::vector<std::string>& cdNodes);

// udev `change` events of CD drives (a medium inserted or removed) and the mount table gaining
// or losing a mount of a CD drive (a desktop mounts a data disc a moment after insertion).
// Where udevd is not running only the mount table speaks. Removable media are the mounts of
// devices below /media or /run/media (where desktops mount sticks and cards) that are not CD
// drives.
class SystemDiscChanges final : public IDiscChangeSource {
  public:
    using DriveListFactory = std::function<std::unique_ptr<IDriveList>()>;
    // The mounts of CD drives: device node -> mount point.
    using CdMounts = std::function<std::map<std::string, std::string>()>;
    // The mount points of removable media.
    using RemovableMounts = std::function<std::set<std::string>()>;
    // `cdMounts` and `removableMounts` read the machine's mount table unless a test gives its own.
    explicit SystemDiscChanges(DriveListFactory driveList, CdMounts cdMounts = {},
                               RemovableMounts removableMounts = {});
    ~SystemDiscChanges() override;
    void start(Handler onMediaChange) override;
    void watchRemovableMedia(RemovableHandler handler) override;
    // Whether udev's monitor was started (it needs a netlink socket); the mount monitor always is.
    bool watchesUdev() const { return udev_ != nullptr; }

  private:
    struct Udev;
    struct MountWatch;
    void onUdevEvent();
    void onMountsChanged();
    void report(const std::string& deviceNode);

    DriveListFactory driveList_;
    CdMounts cdMounts_;
    RemovableMounts removableMounts_;
    Handler handler_;
    RemovableHandler removableHandler_;
    std::set<std::string> removable_;  // mount points of removable media
    std::unique_ptr<Udev> udev_;
    std::unique_ptr<MountWatch> mountWatch_;
    std::map<std::string, std::string> mounts_;  // CD device node -> mount point
};

// What a udev event says about a CD drive: does it announce a media change? `hadMedia` is what
// was last known of ID_CDROM_MEDIA for that drive.
bool isMediaChange(const std::string& action, bool isCdrom, bool diskMediaChange, bool hasMedia,
                   bool hadMedia);

}  // namespace quillo::platform
