// One owner for each libudev resource.
#pragma once

#include <libudev.h>

#include <memory>

namespace quillo::platform {

// Each overload gives back one reference through libudev's matching unref call, so a UdevPtr must
// be handed a reference of its own, never a borrowed pointer.
struct UdevDeleter {
    void operator()(udev* context) const { udev_unref(context); }
    void operator()(udev_enumerate* enumerate) const { udev_enumerate_unref(enumerate); }
    void operator()(udev_device* device) const { udev_device_unref(device); }
    void operator()(udev_monitor* monitor) const { udev_monitor_unref(monitor); }
};
template <class T>
using UdevPtr = std::unique_ptr<T, UdevDeleter>;

}  // namespace quillo::platform
