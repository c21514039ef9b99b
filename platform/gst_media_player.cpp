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

// A reference to a GStreamer object (an element, a bus, a plugin feature).
struct GstObjectDeleter {
    void operator()(gpointer object) const { gst_object_unref(object); }
};
template <class T>
using GstPtr = std::unique_ptr<T, GstObjectDeleter>;

// cdiocddasrc reads CD images as well as drives; cdparanoiasrc, which playbin would otherwise
// pick for cdda:// locations, reads drives only.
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

// Owns a playbin and its bus watch; torn down in one place: the watch goes, then the pipeline
// is set to NULL before its last reference is dropped.
struct GstMediaPlayer::Pipeline {
    GstMediaPlayer* player = nullptr;
    GstPtr<GstElement> owner;
    GstElement* playbin = nullptr;  // owner.get()
    guint busWatch = 0;
    std::string location;         // what is open in it
    std::optional<Clip> pending;  // a clip to seek to once the media is ready
    std::optional<Clip> held;     // the spare: the clip it holds ready
    std::optional<double> end;    // where what plays stops, when not at the media's end
    // Where a seek under way goes: until it is done the pipeline reports no position worth
    // having (0 while it flushes).
    std::optional<double> seekingTo;
    // An error was reported for the media: the errors that follow from it (a failed state
    // change after a missing file) would only hide the reason given first.
    bool failed = false;

    ~Pipeline() {
        if (busWatch != 0) g_source_remove(busWatch);
        if (playbin != nullptr) gst_element_set_state(playbin, GST_STATE_NULL);
    }

    // The bus watch runs on the GLib main context, so every message arrives on the
    // user-interface thread.
    static gboolean onBusMessage(GstBus*, GstMessage* message, gpointer self) {
        auto* pipeline = static_cast<Pipeline*>(self);
        pipeline->player->handle(message, *pipeline);
        return G_SOURCE_CONTINUE;
    }
};

std::unique_ptr<GstMediaPlayer::Pipeline> GstMediaPlayer::makePipeline() {
    auto pipeline = std::make_unique<Pipeline>();
    pipeline->player = this;
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    if (playbin == nullptr) return pipeline;
    pipeline->owner.reset(GST_ELEMENT(gst_object_ref_sink(playbin)));
    pipeline->playbin = playbin;
    g_object_set(playbin, "flags", kPlayFlagAudio | kPlayFlagSoftVolume, "volume", volume_ / 100.0, nullptr);
    // Faster or slower without the voice going higher or lower.
    if (GstElement* tempo = gst_element_factory_make("scaletempo", nullptr); tempo != nullptr)
        g_object_set(playbin, "audio-filter", tempo, nullptr);
    if (const char* sink = std::getenv("QUILLO_AUDIO_SINK"); sink != nullptr && *sink != '\0') {
        GstElement* bin = gst_parse_bin_from_description(sink, TRUE, nullptr);
        if (bin != nullptr) g_object_set(playbin, "audio-sink", bin, nullptr);
    }
    const GstPtr<GstBus> bus(gst_element_get_bus(playbin));
    pipeline->busWatch = gst_bus_add_watch(bus.get(), &Pipeline::onBusMessage, pipeline.get());
    return pipeline;
}

GstMediaPlayer::GstMediaPlayer() {
    if (!gst_is_initialized() && !gst_init_check(nullptr, nullptr, nullptr)) {
        pipeline_ = std::make_unique<Pipeline>();
        return;
    }
    preferCdioForCdTracks();
    pipeline_ = makePipeline();
}

GstMediaPlayer::~GstMediaPlayer() = default;

bool GstMediaPlayer::valid() const { return pipeline_->playbin != nullptr; }

void GstMediaPlayer::forgetQueuedMessages(Pipeline& pipeline) {
    // Messages still queued came from the media being left: an end of stream or an error of
    // the earlier media must never act on the new one.
    const GstPtr<GstBus> bus(gst_element_get_bus(pipeline.playbin));
    gst_bus_set_flushing(bus.get(), TRUE);
    gst_bus_set_flushing(bus.get(), FALSE);
}

void GstMediaPlayer::letGo(Pipeline& pipeline) {
    gst_element_set_state(pipeline.playbin, GST_STATE_READY);
    forgetQueuedMessages(pipeline);
    pipeline.location.clear();
    pipeline.held.reset();
    pipeline.pending.reset();
    pipeline.seekingTo.reset();
}

void GstMediaPlayer::open(Pipeline& pipeline, const std::string& location) {
    pipeline.location = location;
    pipeline.pending.reset();
    pipeline.held.reset();
    pipeline.seekingTo.reset();
    pipeline.failed = false;
    gst_element_set_state(pipeline.playbin, GST_STATE_READY);
    forgetQueuedMessages(pipeline);
    const std::string uri = playbackUri(location);
    g_object_set(pipeline.playbin, "uri", uri.empty() ? nullptr : uri.c_str(), nullptr);
}

void GstMediaPlayer::setURL(const std::string& location) {
    url_ = location;
    if (!valid()) return;
    open(*pipeline_, location);
    if (!url_.empty()) play();  // the component starts as soon as a location is set
}

void GstMediaPlayer::playClip(const std::string& location, double begin, std::optional<double> end) {
    url_ = location;
    if (!valid()) return;
    const Clip clip{begin, end};
    intent_ = Intent::Play;
    if (spare_ && spare_->held && *spare_->held == clip && spare_->location == location && !location.empty()) {
        // Held ready: it only has to start. The pipeline left is silenced and forgets its media.
        std::swap(pipeline_, spare_);
        letGo(*spare_);
        pipeline_->held.reset();
        if (state_ != psPlaying) report(psTransitioning, status_);
        // Still being sought: the seek's end starts it (ASYNC_DONE, below).
        if (!pipeline_->pending) gst_element_set_state(pipeline_->playbin, GST_STATE_PLAYING);
        return;
    }
    GstState current = GST_STATE_NULL;
    gst_element_get_state(pipeline_->playbin, &current, nullptr, 0);
    if (location == pipeline_->location && !location.empty() && current >= GST_STATE_PAUSED && !pipeline_->pending) {
        forgetQueuedMessages(*pipeline_);
        seekTo(*pipeline_, clip);
        play();
        return;
    }
    open(*pipeline_, location);
    if (location.empty()) return;
    // The media is sought once it is ready (prerolled); it plays from there.
    pipeline_->pending = clip;
    if (state_ != psPlaying) report(psTransitioning, status_);
    gst_element_set_state(pipeline_->playbin, GST_STATE_PAUSED);
}

void GstMediaPlayer::prepareClip(const std::string& location, double begin, std::optional<double> end) {
    if (!valid() || location.empty()) return;
    if (!spare_) spare_ = makePipeline();
    if (spare_->playbin == nullptr) return;
    const Clip clip{begin, end};
    if (spare_->location == location && spare_->held && *spare_->held == clip) return;
    open(*spare_, location);
    spare_->pending = clip;
    spare_->held = clip;
    gst_element_set_state(spare_->playbin, GST_STATE_PAUSED);
}

void GstMediaPlayer::seekTo(Pipeline& pipeline, Clip clip) {
    if (clip.begin <= 0 && !clip.end && rate_ == 1.0) {  // the whole media, from its start
        pipeline.end.reset();
        return;
    }
    // An end within a moment of the media's own end is its end: clip times written by
    // production tools fall a little short of the audio, and stopping there would cut the
    // last syllable and gain nothing.
    gint64 duration = 0;
    if (clip.end && gst_element_query_duration(pipeline.playbin, GST_FORMAT_TIME, &duration) && duration > 0 &&
        *clip.end * GST_SECOND >= static_cast<double>(duration) - 0.3 * GST_SECOND)
        clip.end.reset();
    const auto nanoseconds = [](double seconds) { return static_cast<gint64>(seconds * GST_SECOND); };
    pipeline.end = clip.end;
    pipeline.seekingTo = clip.begin;
    if (!gst_element_seek(pipeline.playbin, rate_, GST_FORMAT_TIME,
                          static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), GST_SEEK_TYPE_SET,
                          nanoseconds(clip.begin), clip.end ? GST_SEEK_TYPE_SET : GST_SEEK_TYPE_NONE,
                          clip.end ? nanoseconds(*clip.end) : GST_CLOCK_TIME_NONE))
        pipeline.seekingTo.reset();
}

void GstMediaPlayer::setRate(double rate) {
    rate_ = rate < 0.5 ? 0.5 : rate > 3.0 ? 3.0 : rate;
    if (!valid()) return;
    // A clip held ready was sought at the old speed: it is let go, and opened when it is due.
    if (spare_ && spare_->playbin != nullptr) letGo(*spare_);
    GstState current = GST_STATE_NULL;
    gst_element_get_state(pipeline_->playbin, &current, nullptr, 0);
    if (current < GST_STATE_PAUSED || pipeline_->pending) return;  // its seek, when it comes, has the speed
    // What plays goes on from where it is, at the new speed, up to the same end.
    gint64 at = 0;
    if (!gst_element_query_position(pipeline_->playbin, GST_FORMAT_TIME, &at) || at < 0) return;
    const bool wasSeeking = pipeline_->seekingTo.has_value();
    if (!wasSeeking) pipeline_->seekingTo = static_cast<double>(at) / GST_SECOND;
    if (!gst_element_seek(pipeline_->playbin, rate_, GST_FORMAT_TIME,
                          static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), GST_SEEK_TYPE_SET,
                          at, pipeline_->end ? GST_SEEK_TYPE_SET : GST_SEEK_TYPE_NONE,
                          pipeline_->end ? static_cast<gint64>(*pipeline_->end * GST_SECOND) : GST_CLOCK_TIME_NONE) &&
        !wasSeeking)
        pipeline_->seekingTo.reset();
}

double GstMediaPlayer::position() const {
    if (valid() && pipeline_->seekingTo) return *pipeline_->seekingTo;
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
    pipeline_->pending.reset();
    pipeline_->seekingTo.reset();
    gst_element_set_state(pipeline_->playbin, GST_STATE_READY);
    report(psStopped, "Stopped");
}

void GstMediaPlayer::close() {
    stop();
    url_.clear();
    for (Pipeline* pipeline : {pipeline_.get(), spare_.get()}) {
        if (pipeline == nullptr || pipeline->playbin == nullptr) continue;
        gst_element_set_state(pipeline->playbin, GST_STATE_NULL);
        g_object_set(pipeline->playbin, "uri", nullptr, nullptr);
        pipeline->location.clear();
        pipeline->held.reset();
        pipeline->pending.reset();
    }
}

void GstMediaPlayer::setVolume(int volume) {
    volume_ = volume < 0 ? 0 : volume > 100 ? 100 : volume;
    for (Pipeline* pipeline : {pipeline_.get(), spare_.get()})
        if (pipeline != nullptr && pipeline->playbin != nullptr)
            g_object_set(pipeline->playbin, "volume", volume_ / 100.0, nullptr);
}

void GstMediaPlayer::handle(GstMessage* message, Pipeline& from) {
    if (&from != pipeline_.get()) {
        // The spare only gets its clip ready: sought once prerolled; an error lets it go.
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ASYNC_DONE && GST_MESSAGE_SRC(message) == GST_OBJECT(from.playbin))
            from.seekingTo.reset();
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ASYNC_DONE && from.pending &&
            GST_MESSAGE_SRC(message) == GST_OBJECT(from.playbin)) {
            const Clip clip = *from.pending;
            from.pending.reset();
            seekTo(from, clip);
        } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            from.held.reset();
            from.pending.reset();
            from.location.clear();
            gst_element_set_state(from.playbin, GST_STATE_READY);
        }
        return;
    }
    switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_STATE_CHANGED: {
            if (GST_MESSAGE_SRC(message) != GST_OBJECT(from.playbin)) break;
            GstState previous, to;
            gst_message_parse_state_changed(message, &previous, &to, nullptr);
            // Transitions that a later command overtook are passed over.
            if (to == GST_STATE_PLAYING && intent_ == Intent::Play) report(psPlaying, "Playing");
            else if (to == GST_STATE_PAUSED && intent_ == Intent::Pause) report(psPaused, "Paused");
            break;
        }
        case GST_MESSAGE_ASYNC_DONE:
            // A seek is done when the pipeline is ready again.
            if (GST_MESSAGE_SRC(message) == GST_OBJECT(from.playbin)) from.seekingTo.reset();
            // Ready: a clip waiting for this is sought now, and played.
            if (from.pending && GST_MESSAGE_SRC(message) == GST_OBJECT(from.playbin)) {
                const Clip clip = *from.pending;
                from.pending.reset();
                seekTo(from, clip);
                if (intent_ == Intent::Play) gst_element_set_state(from.playbin, GST_STATE_PLAYING);
            }
            break;
        case GST_MESSAGE_EOS:
            intent_ = Intent::None;
            gst_element_set_state(from.playbin, GST_STATE_READY);
            report(psMediaEnded, "Finished");
            break;
        case GST_MESSAGE_ERROR: {
            if (from.failed) break;
            from.failed = true;
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            const std::string text = error != nullptr && error->message != nullptr
                                         ? error->message
                                         : "the media could not be played";
            g_clear_error(&error);
            intent_ = Intent::None;
            from.pending.reset();
            from.seekingTo.reset();
            gst_element_set_state(from.playbin, GST_STATE_READY);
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
