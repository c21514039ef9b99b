/*
 * Follows audio sinks through a GStreamer device monitor and reports those that play through a
 * pulsesink. The constructor puts a watch on the monitor's bus, and the messages it delivers
 * become the owner's Removed and Changed signals. Listing asks the monitor afresh on each call, so
 * nothing is cached between signals. Both paths take a device's id from the same helper, so a
 * removed id can be matched against a listed one.
 */
#include "audio_outputs.h"

#include <gst/gst.h>

#include <algorithm>
#include <cstring>

namespace quillo::platform {

namespace {

// The sound server's name for a device: the `device` its sink element (the server's own) is
// made with. Empty for a device that is not the sound server's (a sound card itself).
std::string idOf(GstDevice* device) {
    GstElement* sink = gst_device_create_element(device, nullptr);
    if (sink == nullptr) return {};
    // The new element comes with a floating reference; sinking it makes it ours, so the unref
    // below frees it.
    gst_object_ref_sink(sink);
    std::string id;
    GstElementFactory* factory = gst_element_get_factory(sink);
    // Other sinks, such as alsasink, also have a device property, but theirs names a card.
    if (factory != nullptr &&
        std::strcmp(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "pulsesink") == 0) {
        gchar* name = nullptr;
        g_object_get(sink, "device", &name, nullptr);
        if (name != nullptr) id = name;
        g_free(name);
    }
    gst_object_unref(sink);
    return id;
}

}  // namespace

struct AudioOutputs::Monitor {
    AudioOutputs* owner = nullptr;
    GstDeviceMonitor* monitor = nullptr;
    guint busWatch = 0;

    ~Monitor() {
        // The watch holds a raw pointer to this object, so it goes first.
        if (busWatch != 0) g_source_remove(busWatch);
        if (monitor != nullptr) {
            gst_device_monitor_stop(monitor);
            gst_object_unref(monitor);
        }
    }

    static gboolean onMessage(GstBus*, GstMessage* message, gpointer self) {
        auto* monitor = static_cast<Monitor*>(self);
        GstDevice* device = nullptr;
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_DEVICE_REMOVED) {
            gst_message_parse_device_removed(message, &device);
            // The id is read while the message's device reference is still held. Without an id,
            // only Changed is raised.
            const std::string id = device != nullptr ? idOf(device) : std::string();
            if (device != nullptr) gst_object_unref(device);
            if (!id.empty()) monitor->owner->Removed(id);
            monitor->owner->Changed();
        } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_DEVICE_ADDED) {
            monitor->owner->Changed();
        }
        return G_SOURCE_CONTINUE;
    }
};

AudioOutputs::AudioOutputs() : monitor_(std::make_unique<Monitor>()) {
    monitor_->owner = this;
    if (!gst_is_initialized() && !gst_init_check(nullptr, nullptr, nullptr)) return;
    monitor_->monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor_->monitor, "Audio/Sink", nullptr);
    GstBus* bus = gst_device_monitor_get_bus(monitor_->monitor);
    monitor_->busWatch = gst_bus_add_watch(bus, &Monitor::onMessage, monitor_.get());
    gst_object_unref(bus);
    // Undone and reset here, so the destructor neither removes the watch twice nor stops a monitor
    // that never started; list() then returns nothing.
    if (!gst_device_monitor_start(monitor_->monitor)) {
        g_source_remove(monitor_->busWatch);
        monitor_->busWatch = 0;
        gst_object_unref(monitor_->monitor);
        monitor_->monitor = nullptr;
    }
}

// Defaulted here because unique_ptr needs the complete Monitor to delete it.
AudioOutputs::~AudioOutputs() = default;

std::vector<AudioOutputs::Output> AudioOutputs::list() const {
    std::vector<Output> outputs;
    if (monitor_->monitor == nullptr) return outputs;
    GList* devices = gst_device_monitor_get_devices(monitor_->monitor);
    for (GList* item = devices; item != nullptr; item = item->next) {
        auto* device = static_cast<GstDevice*>(item->data);
        Output output;
        output.id = idOf(device);
        if (output.id.empty()) continue;
        gchar* name = gst_device_get_display_name(device);
        output.name = name != nullptr && *name != '\0' ? name : output.id;
        g_free(name);
        if (GstStructure* properties = gst_device_get_properties(device)) {
            gboolean isDefault = FALSE;
            if (gst_structure_get_boolean(properties, "is-default", &isDefault))
                output.isDefault = isDefault != FALSE;
            gst_structure_free(properties);
        }
        // The first device with an id wins: ids a, b, a give two outputs.
        if (std::none_of(outputs.begin(), outputs.end(),
                         [&](const Output& known) { return known.id == output.id; }))
            outputs.push_back(std::move(output));
    }
    g_list_free_full(devices, gst_object_unref);
    // Equal names fall back to the id, keeping the order the same between calls.
    std::sort(outputs.begin(), outputs.end(), [](const Output& a, const Output& b) {
        return a.name != b.name ? a.name < b.name : a.id < b.id;
    });
    return outputs;
}

}  // namespace quillo::platform
