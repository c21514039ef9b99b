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

void GstMediaPlayer::forgetQueuedMessages() {
    // Messages still queued came from the media being left: an end of stream or an error of
    // the earlier media must never act on the new one.
    const GstPtr<GstBus> bus(gst_element_get_bus(pipeline_->playbin));
    gst_bus_set_flushing(bus.get(), TRUE);
    gst_bus_set_flushing(bus.get(), FALSE);
}

void GstMediaPlayer::open(const std::string& location) {
    url_ = location;
    pendingClip_.reset();
    gst_element_set_state(pipeline_->playbin, GST_STATE_READY);
    forgetQueuedMessages();
    const std::string uri = playbackUri(location);
    g_object_set(pipeline_->playbin, "uri", uri.empty() ? nullptr : uri.c_str(), nullptr);
}

void GstMediaPlayer::setURL(const std::string& location) {
    if (!valid()) {
        url_ = location;
        return;
    }
    open(location);
    if (!url_.empty()) play();  // the component starts as soon as a location is set
}

void GstMediaPlayer::playClip(const std::string& location, double begin, std::optional<double> end) {
    if (!valid()) {
        url_ = location;
        return;
    }
    GstState current = GST_STATE_NULL;
    gst_element_get_state(pipeline_->playbin, &current, nullptr, 0);
    const bool ready = location == url_ && !url_.empty() && current >= GST_STATE_PAUSED && !pendingClip_;
    if (ready) {
        forgetQueuedMessages();
        seekTo(begin, end);
        play();
        return;
    }
    open(location);
    if (url_.empty()) return;
    // The media is sought once it is ready (prerolled); it plays from there.
    pendingClip_ = Clip{begin, end};
    intent_ = Intent::Play;
    if (state_ != psPlaying) report(psTransitioning, status_);
    gst_element_set_state(pipeline_->playbin, GST_STATE_PAUSED);
}

void GstMediaPlayer::seekTo(double begin, std::optional<double> end) {
    // An end within a moment of the media's own end is its end: clip times written by
    // production tools fall a little short of the audio, and stopping there would cut the
    // last syllable and gain nothing.
    gint64 duration = 0;
    if (end && gst_element_query_duration(pipeline_->playbin, GST_FORMAT_TIME, &duration) && duration > 0 &&
        *end * GST_SECOND >= static_cast<double>(duration) - 0.3 * GST_SECOND)
        end.reset();
    const auto nanoseconds = [](double seconds) { return static_cast<gint64>(seconds * GST_SECOND); };
    gst_element_seek(pipeline_->playbin, 1.0, GST_FORMAT_TIME,
                     static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), GST_SEEK_TYPE_SET,
                     nanoseconds(begin), end ? GST_SEEK_TYPE_SET : GST_SEEK_TYPE_NONE,
                     end ? nanoseconds(*end) : GST_CLOCK_TIME_NONE);
}

double GstMediaPlayer::position() const {
    gint64 at = 0;
    if (!valid() || !gst_element_query_position(pipeline_->playbin, GST_FORMAT_TIME, &at) || at < 0) return 0;
    return static_cast<double>(at) / GST_SECOND;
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
    pendingClip_.reset();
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
        case GST_MESSAGE_ASYNC_DONE:
            // Ready: a clip waiting for this is sought now, and played.
            if (pendingClip_ && GST_MESSAGE_SRC(message) == GST_OBJECT(pipeline_->playbin)) {
                const Clip clip = *pendingClip_;
                pendingClip_.reset();
                if (clip.begin > 0 || clip.end) seekTo(clip.begin, clip.end);
                if (intent_ == Intent::Play) gst_element_set_state(pipeline_->playbin, GST_STATE_PLAYING);
            }
            break;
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
            pendingClip_.reset();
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
