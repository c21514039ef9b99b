// Disc changes: the media in a CD drive changed. Reported with the drive's index among CD drives.
#pragma once

#include "drive_list.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace quillo::platform {

class IDiscChangeSource {
public:
    using Handler = std::function<void(int driveIndex)>;
    virtual ~IDiscChangeSource() = default;
    // Starts reporting on the GLib main context; reporting stops when the source is destroyed.
    virtual void start(Handler onMediaChange) = 0;
};

// udev `change` events of CD drives (a medium inserted or removed) and the mount table gaining
// or losing a mount of a CD drive (a desktop mounts a data disc a moment after insertion).
// Where udevd is not running only the mount table speaks.
class SystemDiscChanges final : public IDiscChangeSource {
public:
    using DriveListFactory = std::function<std::unique_ptr<IDriveList>()>;
    // The mounts of CD drives: device node -> mount point.
    using CdMounts = std::function<std::map<std::string, std::string>()>;
    // `cdMounts` reads the machine's mount table unless a test gives its own.
    explicit SystemDiscChanges(DriveListFactory driveList, CdMounts cdMounts = {});
    ~SystemDiscChanges() override;
    void start(Handler onMediaChange) override;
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
    Handler handler_;
    std::unique_ptr<Udev> udev_;
    std::unique_ptr<MountWatch> mountWatch_;
    std::map<std::string, std::string> mounts_;  // CD device node -> mount point
};

// What a udev event says about a CD drive: does it announce a media change? `hadMedia` is what
// was last known of ID_CDROM_MEDIA for that drive.
bool isMediaChange(const std::string& action, bool isCdrom, bool diskMediaChange, bool hasMedia,
                   bool hadMedia);

}  // namespace quillo::platform
