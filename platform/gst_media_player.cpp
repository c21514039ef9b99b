#include "gst_media_player.h"

#include "glib_ptr.h"

#include <gst/gst.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>

namespace quillo::platform {

namespace {

// playbin's flags: audio only, with software volume (without it `volume` changes nothing).
constexpr guint kPlayFlagAudio = 1 << 1;
constexpr guint kPlayFlagSoftVolume = 1 << 4;

// cdiocddasrc reads CD images as well as drives; cdparanoiasrc, which playbin would otherwise
// pick for cdda:// locations, reads drives only.
// A reference to a GStreamer object (an element, a bus, a plugin feature).
struct GstObjectDeleter {
    void operator()(gpointer object) const { gst_object_unref(object); }
};
template <class T>
using GstPtr = std::unique_ptr<T, GstObjectDeleter>;

void preferCdioForCdTracks() {
    const GstPtr<GstPluginFeature> feature(gst_registry_lookup_feature(gst_registry_get(), "cdiocddasrc"));
    if (feature) gst_plugin_feature_set_rank(feature.get(), GST_RANK_PRIMARY + 1);
}

bool hasScheme(const std::string& location) {
    const auto colon = location.find(':');
    if (colon == std::string::npos || colon < 2) return false;  // "C:" is no scheme
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = location[i];
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'))
            return false;
    }
    return true;
}

}  // namespace

std::string playbackUri(const std::string& location) {
    if (location.empty() || hasScheme(location)) return location;
    const std::string absolute = std::filesystem::absolute(location).lexically_normal().string();
    const GCharPtr uri(gst_filename_to_uri(absolute.c_str(), nullptr));
    return uri ? std::string(uri.get()) : std::string();
}

// Owns playbin and its bus watch; torn down in one place: the watch goes, then the pipeline
// is set to NULL before its last reference is dropped.
struct GstMediaPlayer::Pipeline {
    GstPtr<GstElement> owner;
    GstElement* playbin = nullptr;  // owner.get()
    guint busWatch = 0;

    ~Pipeline() {
        if (busWatch != 0) g_source_remove(busWatch);
        if (playbin != nullptr) gst_element_set_state(playbin, GST_STATE_NULL);
    }

    // The bus watch runs on the GLib main context, so every message arrives on the
    // user-interface thread.
    static gboolean onBusMessage(GstBus*, GstMessage* message, gpointer player) {
        static_cast<GstMediaPlayer*>(player)->handle(message);
        return G_SOURCE_CONTINUE;
    }
};

GstMediaPlayer::GstMediaPlayer() : pipeline_(std::make_unique<Pipeline>()) {
    if (!gst_is_initialized() && !gst_init_check(nullptr, nullptr, nullptr)) return;
    preferCdioForCdTracks();
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    if (playbin == nullptr) return;
    pipeline_->owner.reset(GST_ELEMENT(gst_object_ref_sink(playbin)));
    pipeline_->playbin = playbin;
    g_object_set(pipeline_->playbin, "flags", kPlayFlagAudio | kPlayFlagSoftVolume, nullptr);
    if (const char* sink = std::getenv("QUILLO_AUDIO_SINK"); sink != nullptr && *sink != '\0') {
        GstElement* bin = gst_parse_bin_from_description(sink, TRUE, nullptr);
        if (bin != nullptr) g_object_set(pipeline_->playbin, "audio-sink", bin, nullptr);
    }
    setVolume(volume_);
    const GstPtr<GstBus> bus(gst_element_get_bus(pipeline_->playbin));
    pipeline_->busWatch = gst_bus_add_watch(bus.get(), &Pipeline::onBusMessage, this);
}

GstMediaPlayer::~GstMediaPlayer() = default;

bool GstMediaPlayer::valid() const { return pipeline_->playbin != nullptr; }

void GstMediaPlayer::setURL(const std::string& location) {
    url_ = location;
    if (!valid()) return;
    gst_element_set_state(pipeline_->playbin, GST_STATE_READY);
    const std::string uri = playbackUri(location);
    g_object_set(pipeline_->playbin, "uri", uri.empty() ? nullptr : uri.c_str(), nullptr);
    if (!uri.empty()) play();  // the component starts as soon as a location is set
}

void GstMediaPlayer::play() {
    if (!valid() || url_.empty()) return;
    intent_ = Intent::Play;
    if (state_ != psPlaying) report(psTransitioning, status_);
    gst_element_set_state(pipeline_->playbin, GST_STATE_PLAYING);
}

void GstMediaPlayer::pause() {
    if (!valid() || url_.empty()) return;
    intent_ = Intent::Pause;
    gst_element_set_state(pipeline_->playbin, GST_STATE_PAUSED);
}

void GstMediaPlayer::stop() {
    if (!valid()) return;
    intent_ = Intent::Stop;
    gst_element_set_state(pipeline_->playbin, GST_STATE_READY);
    report(psStopped, "Stopped");
}

void GstMediaPlayer::close() {
    stop();
    url_.clear();
    if (valid()) {
        gst_element_set_state(pipeline_->playbin, GST_STATE_NULL);
        g_object_set(pipeline_->playbin, "uri", nullptr, nullptr);
    }
}

void GstMediaPlayer::setVolume(int volume) {
    volume_ = volume < 0 ? 0 : volume > 100 ? 100 : volume;
    if (valid()) g_object_set(pipeline_->playbin, "volume", volume_ / 100.0, nullptr);
}

void GstMediaPlayer::handle(GstMessage* message) {
    switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_STATE_CHANGED: {
            if (GST_MESSAGE_SRC(message) != GST_OBJECT(pipeline_->playbin)) break;
            GstState from, to;
            gst_message_parse_state_changed(message, &from, &to, nullptr);
            // Transitions that a later command overtook are passed over.
            if (to == GST_STATE_PLAYING && intent_ == Intent::Play) report(psPlaying, "Playing");
            else if (to == GST_STATE_PAUSED && intent_ == Intent::Pause) report(psPaused, "Paused");
            break;
        }
        case GST_MESSAGE_EOS:
            intent_ = Intent::None;
            gst_element_set_state(pipeline_->playbin, GST_STATE_READY);
            report(psMediaEnded, "Finished");
            break;
        case GST_MESSAGE_ERROR: {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            const std::string text = error != nullptr && error->message != nullptr
                                         ? error->message
                                         : "the media could not be played";
            g_clear_error(&error);
            intent_ = Intent::None;
            gst_element_set_state(pipeline_->playbin, GST_STATE_READY);
            report(psStopped, "Error: " + text);
            break;
        }
        default:
            break;
    }
}

void GstMediaPlayer::report(PlayState state, const std::string& status) {
    const bool stateChanged = state != state_;
    const bool statusChanged = status != status_;
    state_ = state;
    status_ = status;
    // The handlers may call back into this object (Next stops, then plays).
    if (stateChanged) PlayStateChange(state);
    if (statusChanged) StatusChange();
}

}  // namespace quillo::platform
