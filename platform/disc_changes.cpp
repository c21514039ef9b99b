#include "disc_changes.h"

#include <gio/gunixmounts.h>
#include <glib-unix.h>
#include <libudev.h>

#include <cstring>
#include <set>

namespace quillo::platform {

struct SystemDiscChanges::Udev {
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
    guint watch = 0;
    std::map<std::string, bool> media;  // device node -> ID_CDROM_MEDIA last seen

    ~Udev() {
        if (watch != 0) g_source_remove(watch);
        if (monitor != nullptr) udev_monitor_unref(monitor);
        if (context != nullptr) udev_unref(context);
    }
};

bool isMediaChange(const std::string& action, bool isCdrom, bool diskMediaChange, bool hasMedia,
                   bool hadMedia) {
    if (!isCdrom || action != "change") return false;
    return diskMediaChange || hasMedia != hadMedia;
}

namespace {

std::map<std::string, std::string> machineCdMounts() {
    std::map<std::string, std::string> result;
    const std::string table = readMountTable();
    for (const std::string& node : opticalDeviceNodes()) {
        const std::string point = mountPointIn(table, node);
        if (!point.empty()) result[node] = point;
    }
    return result;
}

}  // namespace

SystemDiscChanges::SystemDiscChanges(DriveListFactory driveList, CdMounts cdMounts)
    : driveList_(std::move(driveList)), cdMounts_(cdMounts ? std::move(cdMounts) : CdMounts(&machineCdMounts)) {}

SystemDiscChanges::~SystemDiscChanges() {
    if (mountMonitor_ != nullptr) {
        g_signal_handler_disconnect(mountMonitor_, mountSignal_);
        g_object_unref(mountMonitor_);
    }
}

void SystemDiscChanges::start(Handler onMediaChange) {
    handler_ = std::move(onMediaChange);

    auto state = std::make_unique<Udev>();
    state->context = udev_new();
    if (state->context != nullptr)
        state->monitor = udev_monitor_new_from_netlink(state->context, "udev");
    if (state->monitor != nullptr &&
        udev_monitor_filter_add_match_subsystem_devtype(state->monitor, "block", "disk") >= 0 &&
        udev_monitor_enable_receiving(state->monitor) >= 0) {
        state->watch = g_unix_fd_add(
            udev_monitor_get_fd(state->monitor), G_IO_IN,
            [](gint, GIOCondition, gpointer self) -> gboolean {
                static_cast<SystemDiscChanges*>(self)->onUdevEvent();
                return G_SOURCE_CONTINUE;
            },
            this);
        udev_ = std::move(state);
    }

    mounts_ = cdMounts_();
    GUnixMountMonitor* monitor = g_unix_mount_monitor_get();
    mountMonitor_ = monitor;
    mountSignal_ = g_signal_connect_swapped(
        monitor, "mounts-changed",
        G_CALLBACK(+[](SystemDiscChanges* self) { self->onMountsChanged(); }), this);
}

void SystemDiscChanges::onUdevEvent() {
    udev_device* device = udev_monitor_receive_device(udev_->monitor);
    if (device == nullptr) return;
    auto property = [device](const char* name) {
        const char* value = udev_device_get_property_value(device, name);
        return value != nullptr && std::strcmp(value, "1") == 0;
    };
    const char* action = udev_device_get_action(device);
    const char* node = udev_device_get_devnode(device);
    if (action != nullptr && node != nullptr) {
        const bool hasMedia = property("ID_CDROM_MEDIA");
        bool& hadMedia = udev_->media[node];
        const bool change = isMediaChange(action, property("ID_CDROM"),
                                          property("DISK_MEDIA_CHANGE"), hasMedia, hadMedia);
        hadMedia = hasMedia;
        if (change) report(node);
    }
    udev_device_unref(device);
}

void SystemDiscChanges::onMountsChanged() {
    std::map<std::string, std::string> now = cdMounts_();
    std::set<std::string> changed;
    for (const auto& [node, point] : now) {
        auto before = mounts_.find(node);
        if (before == mounts_.end() || before->second != point) changed.insert(node);
    }
    for (const auto& [node, point] : mounts_)
        if (now.find(node) == now.end()) changed.insert(node);
    mounts_ = std::move(now);
    for (const std::string& node : changed) report(node);
}

void SystemDiscChanges::report(const std::string& deviceNode) {
    if (!handler_ || !driveList_) return;
    std::unique_ptr<IDriveList> list = driveList_();
    if (!list) return;
    const auto drives = list->cdDrives();
    if (!drives) return;
    for (std::size_t i = 0; i < drives->size(); ++i) {
        if ((*drives)[i].id == deviceNode) {
            handler_(static_cast<int>(i));
            return;
        }
    }
}

}  // namespace quillo::platform
