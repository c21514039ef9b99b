#include "gst_media_player.h"

#include "glib_ptr.h"

#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

namespace quillo::platform {

namespace {

// playbin's flags: audio only, with software volume (without it `volume` changes nothing).
constexpr guint kPlayFlagAudio = 1 << 1;
constexpr guint kPlayFlagSoftVolume = 1 << 4;
// A clip that begins this close to its media's start (seconds) is played from the start when it
// is chained to the media before it: a chained stream is not sought.
constexpr double kChainableStart = 0.05;
// How long a streaming thread that has read its media waits for the next clip to be named.
constexpr std::chrono::milliseconds kNextClipWait{500};
// The loudest a sample leaves the limiter: 1 dB below full scale.
constexpr float kLimiterCeiling = 0.891f;
// How long the limiter's gain takes to come back most of the way after a peak, in seconds:
// long enough that it does not follow the waveform, which would distort it.
constexpr double kLimiterRelease = 0.2;

// The message that asks the main context for the next clip.
constexpr const char* kNextClipWanted = "quillo-next-clip-wanted";
// The message that tells the main context that the sound server's sink has all of the media
// and waits for its clock to reach the last sample.
constexpr const char* kSinkAtEnd = "quillo-sink-at-end";
// How often the position is read while the sink plays out what it holds at the end, and how
// many looks in a row must find it where it was: the server's clock may stand for a moment.
constexpr guint kEndWatchMilliseconds = 500;
constexpr int kEndWatchStillLooks = 3;
// How long a stream that has ended is kept for the sound server to play out what it holds: its
// clock may run ahead of what is heard by a tenth of a second or more (pipewire-pulse after a
// pause), and a stream taken down at its end loses that much.
constexpr guint kPlayOutMilliseconds = 400;
// How often the position of what plays is read, and how many looks in a row must find it where
// it was before the stream is made again: a flush while the server starts a stream (a change of
// speed just after a pause) can leave pulsesink waiting for room that the server, having
// dropped what overflowed, never gives; the reader would hear nothing from then on.
constexpr guint kStandWatchMilliseconds = 500;
constexpr int kStandStillLooks = 4;

// A reference to a GStreamer object (an element, a bus, a plugin feature).
struct GstObjectDeleter {
    void operator()(gpointer object) const { gst_object_unref(object); }
};
template <class T>
using GstPtr = std::unique_ptr<T, GstObjectDeleter>;

// Elements playbin is to choose before others of the same use:
// - cdiocddasrc reads CD images as well as drives; cdparanoiasrc, which playbin would otherwise
//   pick for cdda:// locations, reads drives only;
// - mpg123audiodec decodes MP3 alone; avdec_mp3, of the same rank and first by name, would load
//   the whole of FFmpeg (tens of megabytes, a tenth of a second) for every MP3 book. FFmpeg is
//   loaded only for a book that needs it (AAC).
void preferElements() {
    static constexpr struct {
        const char* name;
        guint rank;
    } kPreferred[] = {{"cdiocddasrc", GST_RANK_PRIMARY + 1}, {"mpg123audiodec", GST_RANK_PRIMARY}};
    for (const auto& preferred : kPreferred) {
        const GstPtr<GstPluginFeature> feature(
            gst_registry_lookup_feature(gst_registry_get(), preferred.name));
        if (feature && gst_plugin_feature_get_rank(feature.get()) < preferred.rank)
            gst_plugin_feature_set_rank(feature.get(), preferred.rank);
    }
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

// The file a location names on this machine: a path, or a file: URI; nullopt for other URIs.
std::optional<std::string> localFile(const std::string& location) {
    if (!hasScheme(location)) return location;
    if (location.compare(0, 5, "file:") != 0) return std::nullopt;
    const GCharPtr path(g_filename_from_uri(location.c_str(), nullptr, nullptr));
    return path ? std::optional<std::string>(path.get()) : std::string();
}

// A file that is there but is no regular file: a FIFO or a device would keep the file source
// waiting in open() for good, on the thread that changes the state; a folder plays nothing.
bool notARegularFile(const std::string& location) {
    const std::optional<std::string> file = localFile(location);
    if (!file || file->empty()) return false;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(*file, error);
    return !error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}

}  // namespace

std::string playbackUri(const std::string& location) {
    if (location.empty() || hasScheme(location)) return location;
    const std::string absolute = std::filesystem::absolute(location).lexically_normal().string();
    const GCharPtr uri(gst_filename_to_uri(absolute.c_str(), nullptr));
    return uri ? std::string(uri.get()) : std::string();
}

// Owns a playbin and its bus watch; torn down in one place: the watch and the streaming
// threads' callbacks go, then the pipeline is set to NULL before its last reference is dropped.
struct GstMediaPlayer::Pipeline {
    GstMediaPlayer* player = nullptr;
    GstPtr<GstElement> owner;
    GstElement* playbin = nullptr;  // owner.get()
    guint busWatch = 0;
    gulong aboutToFinish = 0;
    gulong elementAdded = 0;
    GstPtr<GstPad> filterPad;  // the speed filter's input, where chained streams get their speed
    gulong filterProbe = 0;
    GstPtr<GstPad> filterOutPad;  // its output, where a chained stream's first buffer goes on
    gulong filterOutProbe = 0;
    // Past the recording's own loudness: a gain after the speed filter (owned by the filter's
    // bin), and a limiter at its output that keeps the peaks below full scale.
    GstElement* boost = nullptr;
    GstPtr<GstPad> limiterPad;
    gulong limiterProbe = 0;
    std::atomic<bool> limiting{false};
    // On the streaming thread: the limiter's gain now (1: none), and how fast it comes back.
    float limiterGain = 1.0f;
    // A chained stream was given the speed: its first buffer out of the filter follows on.
    std::atomic<bool> chainedAtSpeed{false};
    std::string location;         // what is open in it
    std::optional<Clip> pending;  // a clip to seek to once the media is ready
    std::optional<double> end;    // where what plays stops, when not at the media's end
    // What plays was sought as a segment: its end is a SEGMENT_DONE message, not the end of the
    // stream, so that a clip later in the same media can follow without a flush.
    bool segmented = false;
    // Where a seek under way goes: until it is done the pipeline reports no position worth
    // having (0 while it flushes).
    std::optional<double> seekingTo;
    // Streams started since the media was opened: any after the first is a chained one.
    int streamsStarted = 0;
    // An error was reported for the media: the errors that follow from it (a failed state
    // change after a missing file) would only hide the reason given first.
    bool failed = false;
    // The sound server's sink has had the end of the stream and plays out what it holds (set
    // and cleared on the streaming thread). Its end comes when the server's clock reaches the
    // last sample; pipewire-pulse may stop that clock short of it after an underflow, and the
    // end would never come: a position that stands still then is the end (endWatch).
    std::atomic<bool> sinkAtEnd{false};
    guint endWatch = 0;
    double endWatchPosition = -1;
    int endWatchStill = 0;  // looks in a row that found it where it was
    guint playedOut = 0;    // the ended stream is taken down (READY) when this fires
    guint standWatch = 0;
    // Buffers that have reached the limiter, on the way to the sink: while the sink takes what
    // it is given they keep coming; a sink waiting for a server that takes nothing more stops
    // them. (Its position is no witness: after a pause it may stand still while sound plays.)
    std::atomic<std::uint64_t> flowed{0};
    std::uint64_t standFlowed = 0;
    int standStill = 0;
    // Where the stream was last made again: if it stands there once more, what it waits for is
    // not the server (a source that gives nothing), and a new stream would not help.
    double remadeAt = -1;

    ~Pipeline() {
        if (busWatch != 0) g_source_remove(busWatch);
        if (endWatch != 0) g_source_remove(endWatch);
        if (playedOut != 0) g_source_remove(playedOut);
        if (standWatch != 0) g_source_remove(standWatch);
        if (filterProbe != 0) gst_pad_remove_probe(filterPad.get(), filterProbe);
        if (filterOutProbe != 0) gst_pad_remove_probe(filterOutPad.get(), filterOutProbe);
        if (limiterProbe != 0) gst_pad_remove_probe(limiterPad.get(), limiterProbe);
        if (aboutToFinish != 0) g_signal_handler_disconnect(playbin, aboutToFinish);
        if (elementAdded != 0) g_signal_handler_disconnect(playbin, elementAdded);
        if (playbin != nullptr) gst_element_set_state(playbin, GST_STATE_NULL);
    }

    // The bus watch runs on the GLib main context, so every message arrives on the
    // user-interface thread.
    static gboolean onBusMessage(GstBus*, GstMessage* message, gpointer self) {
        auto* pipeline = static_cast<Pipeline*>(self);
        pipeline->player->handle(message, *pipeline);
        return G_SOURCE_CONTINUE;
    }

    // On a streaming thread: what reaches the sound server's sink. Its end of the stream is
    // told to the main context, where the end is watched for.
    static GstPadProbeReturn onSinkEvent(GstPad* pad, GstPadProbeInfo* info, gpointer self) {
        auto* pipeline = static_cast<Pipeline*>(self);
        switch (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info))) {
            case GST_EVENT_EOS:
                if (!pipeline->sinkAtEnd.exchange(true)) {
                    GstElement* sink = gst_pad_get_parent_element(pad);
                    if (sink != nullptr) {
                        gst_element_post_message(
                            sink, gst_message_new_application(GST_OBJECT(sink),
                                                              gst_structure_new_empty(kSinkAtEnd)));
                        gst_object_unref(sink);
                    }
                }
                break;
            case GST_EVENT_FLUSH_STOP:
            case GST_EVENT_STREAM_START:
                pipeline->sinkAtEnd = false;
                break;
            default:
                break;
        }
        return GST_PAD_PROBE_OK;
    }

    // On the main context, while the sink plays out the end: a position that has not moved
    // since the last look, in a pipeline that plays, is the end of the media.
    static gboolean onEndWatch(gpointer self) {
        auto* pipeline = static_cast<Pipeline*>(self);
        if (!pipeline->sinkAtEnd) {
            pipeline->endWatch = 0;
            return G_SOURCE_REMOVE;
        }
        GstState current = GST_STATE_NULL;
        GstState pending = GST_STATE_VOID_PENDING;
        gst_element_get_state(pipeline->playbin, &current, &pending, 0);
        gint64 at = -1;
        if (current != GST_STATE_PLAYING || pending != GST_STATE_VOID_PENDING ||
            !gst_element_query_position(pipeline->playbin, GST_FORMAT_TIME, &at)) {
            pipeline->endWatchPosition = -1;  // paused there: it is watched again on play
            pipeline->endWatchStill = 0;
            return G_SOURCE_CONTINUE;
        }
        const double position = static_cast<double>(at) / GST_SECOND;
        if (position != pipeline->endWatchPosition) {
            pipeline->endWatchPosition = position;
            pipeline->endWatchStill = 0;
            return G_SOURCE_CONTINUE;
        }
        if (++pipeline->endWatchStill < kEndWatchStillLooks) return G_SOURCE_CONTINUE;
        pipeline->endWatch = 0;
        pipeline->player->ended(*pipeline);
        return G_SOURCE_REMOVE;
    }

    // On a streaming thread: the media has been read; playbin takes the next one now or ends.
    static void onAboutToFinish(GstElement*, gpointer self) {
        auto* pipeline = static_cast<Pipeline*>(self);
        pipeline->player->chainNext(*pipeline);
    }

    // On a streaming thread: a stream whose segment has the normal speed (a chained one, which
    // no seek gave the speed) gets the speed chosen, as a seek would have given it.
    static GstPadProbeReturn onFilterEvent(GstPad*, GstPadProbeInfo* info, gpointer self) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) != GST_EVENT_SEGMENT) return GST_PAD_PROBE_OK;
        const double rate = static_cast<Pipeline*>(self)->player->rate_.load();
        const GstSegment* segment = nullptr;
        gst_event_parse_segment(event, &segment);
        if (rate == 1.0 || segment->format != GST_FORMAT_TIME || segment->rate != 1.0)
            return GST_PAD_PROBE_OK;
        GstSegment changed;
        gst_segment_copy_into(segment, &changed);
        changed.rate = rate;
        GstEvent* replacement = gst_event_new_segment(&changed);
        gst_event_set_seqnum(replacement, gst_event_get_seqnum(event));
        gst_event_unref(event);
        GST_PAD_PROBE_INFO_DATA(info) = replacement;
        static_cast<Pipeline*>(self)->chainedAtSpeed = true;
        return GST_PAD_PROBE_OK;
    }

    // On a streaming thread: the filter's first output of a chained stream begins with what it
    // still held of the stream before, stretched into it, so it follows that stream's last
    // sample. Marked as a break, it made the sink start it at its own time instead: a few
    // milliseconds of silence and a click at each change of file at any speed but the normal.
    static GstPadProbeReturn onFilterBuffer(GstPad*, GstPadProbeInfo* info, gpointer self) {
        auto* pipeline = static_cast<Pipeline*>(self);
        if (!pipeline->chainedAtSpeed.exchange(false)) return GST_PAD_PROBE_OK;
        GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        if (!GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DISCONT)) return GST_PAD_PROBE_OK;
        buffer = gst_buffer_make_writable(buffer);
        GST_BUFFER_FLAG_UNSET(buffer, GST_BUFFER_FLAG_DISCONT);
        GST_PAD_PROBE_INFO_DATA(info) = buffer;
        return GST_PAD_PROBE_OK;
    }

    // The limiter, on the streaming thread: a peak above the ceiling lowers the gain at once to
    // bring it there, and the gain comes back smoothly after it; every channel of a frame gets
    // the same gain, so that the sound keeps its place.
    // Up to a volume of 100 nothing is made louder: a sample past full scale (a book's float
    // samples may be anything) is brought back to it, and one that is no number (infinite, NaN)
    // is silence, so that the reader's volume is the loudest a book can be. The buffer is
    // written only where a sample needs it.
    static void clampToFullScale(GstPadProbeInfo* info) {
        GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        GstMapInfo map;
        if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
        const auto* samples = reinterpret_cast<const float*>(map.data);
        const std::size_t count = map.size / sizeof(float);
        bool wild = false;
        for (std::size_t i = 0; i < count && !wild; ++i)
            wild = !(std::fabs(samples[i]) <= 1.0f);  // NaN too
        gst_buffer_unmap(buffer, &map);
        if (!wild) return;
        buffer = gst_buffer_make_writable(buffer);
        GST_PAD_PROBE_INFO_DATA(info) = buffer;
        if (!gst_buffer_map(buffer, &map, GST_MAP_READWRITE)) return;
        auto* writable = reinterpret_cast<float*>(map.data);
        for (std::size_t i = 0; i < count; ++i)
            writable[i] = std::isfinite(writable[i]) ? std::clamp(writable[i], -1.0f, 1.0f) : 0.0f;
        gst_buffer_unmap(buffer, &map);
    }

    static GstPadProbeReturn onLimiterBuffer(GstPad* pad, GstPadProbeInfo* info, gpointer self) {
        auto* pipeline = static_cast<Pipeline*>(self);
        pipeline->flowed.fetch_add(1, std::memory_order_relaxed);
        GstAudioInfo format;
        GstCaps* caps = gst_pad_get_current_caps(pad);
        const bool known = caps != nullptr && gst_audio_info_from_caps(&format, caps);
        if (caps != nullptr) gst_caps_unref(caps);
        if (!known || GST_AUDIO_INFO_FORMAT(&format) != GST_AUDIO_FORMAT_F32LE)
            return GST_PAD_PROBE_OK;
        if (!pipeline->limiting.load()) {
            pipeline->limiterGain = 1.0f;
            clampToFullScale(info);
            return GST_PAD_PROBE_OK;
        }
        const int channels = std::max(GST_AUDIO_INFO_CHANNELS(&format), 1);
        const float release = static_cast<float>(
            1.0 - std::exp(-1.0 / (kLimiterRelease * std::max(GST_AUDIO_INFO_RATE(&format), 1))));
        GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
        GST_PAD_PROBE_INFO_DATA(info) = buffer;
        GstMapInfo map;
        if (!gst_buffer_map(buffer, &map, GST_MAP_READWRITE)) return GST_PAD_PROBE_OK;
        auto* samples = reinterpret_cast<float*>(map.data);
        const std::size_t frames = map.size / sizeof(float) / static_cast<std::size_t>(channels);
        float gain = pipeline->limiterGain;
        for (std::size_t frame = 0; frame < frames; ++frame) {
            float* first = samples + frame * static_cast<std::size_t>(channels);
            float peak = 0;
            for (int c = 0; c < channels; ++c) {
                if (!std::isfinite(first[c])) first[c] = 0;  // no number: silence
                peak = std::max(peak, std::fabs(first[c]));
            }
            if (peak * gain > kLimiterCeiling) gain = kLimiterCeiling / peak;
            for (int c = 0; c < channels; ++c) first[c] *= gain;
            gain += (1.0f - gain) * release;
        }
        pipeline->limiterGain = gain;
        gst_buffer_unmap(buffer, &map);
        return GST_PAD_PROBE_OK;
    }
};

namespace {
// The speed filter, followed by a gain for a volume past 100 and 32-bit float samples for the
// limiter, in one bin; the speed filter alone when they cannot be made.
GstElement* readerFilterBin(GstElement* tempo, GstElement** boost, GstPad** limiterPad) {
    GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement* gain = gst_element_factory_make("volume", nullptr);
    GstElement* floats = gst_element_factory_make("capsfilter", nullptr);
    GstElement* bin = gst_bin_new(nullptr);
    if (convert == nullptr || gain == nullptr || floats == nullptr || bin == nullptr) {
        for (GstElement* element : {convert, gain, floats, bin})
            if (element != nullptr) gst_object_unref(gst_object_ref_sink(element));
        return tempo;
    }
    GstCaps* caps = gst_caps_from_string("audio/x-raw,format=F32LE,layout=interleaved");
    g_object_set(floats, "caps", caps, nullptr);
    gst_caps_unref(caps);
    gst_bin_add_many(GST_BIN(bin), convert, tempo, gain, floats, nullptr);
    gst_element_link_many(convert, tempo, gain, floats, nullptr);
    const GstPtr<GstPad> in(gst_element_get_static_pad(convert, "sink"));
    GstPad* out = gst_element_get_static_pad(floats, "src");
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", in.get()));
    gst_element_add_pad(bin, gst_ghost_pad_new("src", out));
    *boost = gain;
    *limiterPad = out;
    return bin;
}

}  // namespace

void GstMediaPlayer::applyVolume(Pipeline& pipeline) const {
    if (pipeline.playbin == nullptr) return;
    // Up to 100 the sound server's stream volume; past it a gain of our own, limited.
    g_object_set(pipeline.playbin, "volume", std::min(volume_, 100) / 100.0, nullptr);
    if (pipeline.boost == nullptr) return;
    g_object_set(pipeline.boost, "volume", std::max(volume_, 100) / 100.0, nullptr);
    pipeline.limiting = volume_ > 100;
}

std::unique_ptr<GstMediaPlayer::Pipeline> GstMediaPlayer::makePipeline() {
    auto pipeline = std::make_unique<Pipeline>();
    pipeline->player = this;
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    if (playbin == nullptr) return pipeline;
    pipeline->owner.reset(GST_ELEMENT(gst_object_ref_sink(playbin)));
    pipeline->playbin = playbin;
    g_object_set(playbin, "flags", kPlayFlagAudio | kPlayFlagSoftVolume, nullptr);
    // Faster or slower without the voice going higher or lower.
    if (GstElement* tempo = gst_element_factory_make("scaletempo", nullptr); tempo != nullptr) {
        pipeline->filterPad.reset(gst_element_get_static_pad(tempo, "sink"));
        pipeline->filterProbe =
            gst_pad_add_probe(pipeline->filterPad.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
                              &Pipeline::onFilterEvent, pipeline.get(), nullptr);
        pipeline->filterOutPad.reset(gst_element_get_static_pad(tempo, "src"));
        pipeline->filterOutProbe =
            gst_pad_add_probe(pipeline->filterOutPad.get(), GST_PAD_PROBE_TYPE_BUFFER,
                              &Pipeline::onFilterBuffer, pipeline.get(), nullptr);
        GstPad* limiterPad = nullptr;
        g_object_set(playbin, "audio-filter", readerFilterBin(tempo, &pipeline->boost, &limiterPad),
                     nullptr);
        if (limiterPad != nullptr) {
            pipeline->limiterPad.reset(limiterPad);
            pipeline->limiterProbe =
                gst_pad_add_probe(limiterPad, GST_PAD_PROBE_TYPE_BUFFER, &Pipeline::onLimiterBuffer,
                                  pipeline.get(), nullptr);
        }
    }
    applyVolume(*pipeline);
    if (const char* sink = std::getenv("QUILLO_AUDIO_SINK"); sink != nullptr && *sink != '\0') {
        GstElement* bin = gst_parse_bin_from_description(sink, TRUE, nullptr);
        if (bin != nullptr) g_object_set(playbin, "audio-sink", bin, nullptr);
    }
    const GstPtr<GstBus> bus(gst_element_get_bus(playbin));
    pipeline->busWatch = gst_bus_add_watch(bus.get(), &Pipeline::onBusMessage, pipeline.get());
    pipeline->aboutToFinish = g_signal_connect(
        playbin, "about-to-finish", G_CALLBACK(&Pipeline::onAboutToFinish), pipeline.get());
    // The sound server's sink, whenever playbin makes one, plays through the output chosen, and
    // its end of the stream is watched (Pipeline::onSinkEvent).
    pipeline->elementAdded = g_signal_connect(
        playbin, "deep-element-added", G_CALLBACK(&GstMediaPlayer::onElementAdded), pipeline.get());
    pipeline->standWatch = g_timeout_add(
        kStandWatchMilliseconds,
        [](gpointer self) -> gboolean {
            auto* watched = static_cast<Pipeline*>(self);
            watched->player->watchStanding(*watched);
            return G_SOURCE_CONTINUE;
        },
        pipeline.get());
    return pipeline;
}

namespace {
// Whether an element is the sound server's sink, whose `device` names the output.
bool isServerSink(GstElement* element) {
    GstElementFactory* factory = gst_element_get_factory(element);
    return factory != nullptr &&
           std::strcmp(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "pulsesink") == 0;
}
}  // namespace

void GstMediaPlayer::onElementAdded(GstBin*, GstBin*, GstElement* element, gpointer self) {
    if (!isServerSink(element)) return;
    auto* pipeline = static_cast<Pipeline*>(self);
    GstMediaPlayer* player = pipeline->player;
    if (const GstPtr<GstPad> in(gst_element_get_static_pad(element, "sink")); in)
        gst_pad_add_probe(in.get(),
                          static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM |
                                                       GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                          &Pipeline::onSinkEvent, pipeline, nullptr);
    const std::lock_guard<std::mutex> lock(player->outputMutex_);
    if (!player->output_.empty()) g_object_set(element, "device", player->output_.c_str(), nullptr);
}

void GstMediaPlayer::setOutput(const std::string& output, const std::string& defaultNow) {
    {
        const std::lock_guard<std::mutex> lock(outputMutex_);
        output_ = output;
    }
    if (!valid()) return;
    // The stream that plays moves there at once: the sound server moves it.
    const std::string now = output.empty() ? defaultNow : output;
    if (now.empty()) return;
    GstIterator* elements = gst_bin_iterate_recurse(GST_BIN(pipeline_->playbin));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
        auto* element = GST_ELEMENT(g_value_get_object(&item));
        if (isServerSink(element)) g_object_set(element, "device", now.c_str(), nullptr);
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(elements);
}

GstMediaPlayer::GstMediaPlayer() {
    if (!gst_is_initialized() && !gst_init_check(nullptr, nullptr, nullptr)) {
        pipeline_ = std::make_unique<Pipeline>();
        return;
    }
    preferElements();
    pipeline_ = makePipeline();
}

GstMediaPlayer::~GstMediaPlayer() {
    forgetChained();
}

bool GstMediaPlayer::valid() const {
    return pipeline_->playbin != nullptr;
}

void GstMediaPlayer::forgetQueuedMessages(Pipeline& pipeline) {
    // Messages still queued came from the media being left: an end of stream or an error of
    // the earlier media must never act on the new one.
    const GstPtr<GstBus> bus(gst_element_get_bus(pipeline.playbin));
    gst_bus_set_flushing(bus.get(), TRUE);
    gst_bus_set_flushing(bus.get(), FALSE);
}

void GstMediaPlayer::releaseChainWait() {
    {
        const std::lock_guard<std::mutex> lock(chainMutex_);
        ++chainWaits_;
    }
    nextPrepared_.notify_all();
}

void GstMediaPlayer::forgetChained() {
    {
        const std::lock_guard<std::mutex> lock(chainMutex_);
        next_.reset();
        chained_.clear();
        goingOn_.reset();
    }
    releaseChainWait();
}

void GstMediaPlayer::open(Pipeline& pipeline, const std::string& location) {
    forgetChained();
    gst_element_set_state(pipeline.playbin, GST_STATE_READY);
    forgetEnd(pipeline);
    pipeline.location = location;
    pipeline.pending.reset();
    pipeline.seekingTo.reset();
    pipeline.end.reset();
    pipeline.segmented = false;
    pipeline.streamsStarted = 0;
    pipeline.failed = false;
    forgetQueuedMessages(pipeline);
    if (notARegularFile(location)) {
        // Never handed to GStreamer: reported as its own failures are, as the reason.
        g_object_set(pipeline.playbin, "uri", nullptr, nullptr);
        GError* error = g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_OPEN_READ,
                                            "This is not a file that can be played.");
        gst_element_post_message(
            pipeline.playbin,
            gst_message_new_error(GST_OBJECT(pipeline.playbin), error, location.c_str()));
        g_error_free(error);
        return;
    }
    const std::string uri = playbackUri(location);
    g_object_set(pipeline.playbin, "uri", uri.empty() ? nullptr : uri.c_str(), nullptr);
}

bool GstMediaPlayer::playsOnChained(const MediaClip& next) {
    {
        const std::lock_guard<std::mutex> lock(chainMutex_);
        if (!goingOn_ || !(*goingOn_ == next)) return false;
        goingOn_.reset();
    }
    intent_ = Intent::Play;
    report(psPlaying, "Playing");
    return true;
}

void GstMediaPlayer::setURL(const std::string& location) {
    url_ = location;
    if (!valid()) return;
    if (!location.empty() && playsOnChained({location, {0, std::nullopt}})) return;
    open(*pipeline_, location);
    if (!url_.empty()) play();  // the component starts as soon as a location is set
}

void GstMediaPlayer::playClip(const std::string& location, double begin,
                              std::optional<double> end) {
    url_ = location;
    if (!valid()) return;
    forgetEnd(*pipeline_);
    const Clip clip{begin, end};
    intent_ = Intent::Play;
    if (!location.empty() && playsOnChained({location, clip})) return;
    GstState current = GST_STATE_NULL;
    gst_element_get_state(pipeline_->playbin, &current, nullptr, 0);
    bool chainedAhead = false;
    {
        const std::lock_guard<std::mutex> lock(chainMutex_);
        chainedAhead = !chained_.empty() || goingOn_.has_value();
    }
    // A media already handed on to playbin would follow the seek: only a new start forgets it.
    if (location == pipeline_->location && !location.empty() && current >= GST_STATE_PAUSED &&
        !pipeline_->pending && !chainedAhead) {
        forgetQueuedMessages(*pipeline_);
        forgetChained();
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

void GstMediaPlayer::prepareClip(const std::string& location, double begin,
                                 std::optional<double> end) {
    if (!valid() || location.empty()) return;
    // Only a file that is there follows on its own: a missing one is opened when it is due, and
    // its failure is then its own, not that of the media before it.
    const bool there = playable(location);
    {
        const std::lock_guard<std::mutex> lock(chainMutex_);
        if (there)
            next_ = MediaClip{location, {begin, end}};
        else
            next_.reset();
    }
    nextPrepared_.notify_all();
}

bool GstMediaPlayer::playable(const std::string& location) const {
    const std::optional<std::string> file = localFile(location);
    std::error_code error;
    return !file || (!file->empty() && std::filesystem::is_regular_file(*file, error));
}

void GstMediaPlayer::chainNext(Pipeline& pipeline) {
    std::unique_lock<std::mutex> lock(chainMutex_);
    if (!next_) {
        // A short media is read long before it is heard: the reading is asked for what follows
        // (on the main context), while the sink still plays what it holds.
        const unsigned wait = chainWaits_;
        GstStructure* request = gst_structure_new_empty(kNextClipWanted);
        gst_element_post_message(
            pipeline.playbin, gst_message_new_application(GST_OBJECT(pipeline.playbin), request));
        nextPrepared_.wait_for(lock, kNextClipWait,
                               [&] { return next_.has_value() || chainWaits_ != wait; });
    }
    // Only a clip from its media's start can follow: a chained stream is not sought.
    if (!next_ || next_->clip.begin > kChainableStart) return;
    const std::string uri = playbackUri(next_->location);
    if (uri.empty()) return;
    g_object_set(pipeline.playbin, "uri", uri.c_str(), nullptr);
    chained_.push_back(std::move(*next_));
    next_.reset();
}

void GstMediaPlayer::chainedStarted(Pipeline& pipeline) {
    MediaClip started;
    {
        const std::lock_guard<std::mutex> lock(chainMutex_);
        if (chained_.empty()) return;
        started = chained_.front();
        chained_.pop_front();
        goingOn_ = started;
    }
    pipeline.location = started.location;
    pipeline.pending.reset();
    pipeline.seekingTo.reset();
    pipeline.end.reset();
    pipeline.segmented = false;
    pipeline.failed = false;
    if (started.clip.end) {
        // It ends before its media does: the stop is set without a flush, so that nothing of
        // what plays is lost.
        std::int64_t duration = 0;
        const bool atMediaEnd =
            queryDuration(pipeline, &duration) &&
            *started.clip.end * GST_SECOND >= static_cast<double>(duration) - 0.3 * GST_SECOND;
        if (!atMediaEnd) {
            releaseChainWait();  // the seek would wait for that thread
            if (gst_element_seek(pipeline.playbin, rate_, GST_FORMAT_TIME, GST_SEEK_FLAG_NONE,
                                 GST_SEEK_TYPE_NONE, 0, GST_SEEK_TYPE_SET,
                                 static_cast<gint64>(*started.clip.end * GST_SECOND)))
                pipeline.end = started.clip.end;
        }
    }
    // What played before has ended: the reading goes on with the next clip, which playClip
    // then finds playing. The status stays: nothing stopped that a reader would be told of.
    report(psMediaEnded, status_);
}

bool GstMediaPlayer::queryDuration(Pipeline& pipeline, std::int64_t* nanoseconds) {
    gint64 duration = 0;
    if (!gst_element_query_duration(pipeline.playbin, GST_FORMAT_TIME, &duration) || duration <= 0)
        return false;
    *nanoseconds = duration;
    const std::lock_guard<std::mutex> lock(lengthsMutex_);
    lengths_[pipeline.location] = static_cast<double>(duration) / GST_SECOND;
    return true;
}

std::optional<double> GstMediaPlayer::mediaLength(const std::string& location) const {
    const std::lock_guard<std::mutex> lock(lengthsMutex_);
    const auto found = lengths_.find(location);
    if (found == lengths_.end()) return std::nullopt;
    return found->second;
}

void GstMediaPlayer::seekTo(Pipeline& pipeline, Clip clip) {
    pipeline.segmented = false;
    // An end within a moment of the media's own end is its end: clip times written by
    // production tools fall a little short of the audio, and stopping there would cut the
    // last syllable and gain nothing.
    std::int64_t duration = 0;
    if (queryDuration(pipeline, &duration) && clip.end &&
        *clip.end * GST_SECOND >= static_cast<double>(duration) - 0.3 * GST_SECOND)
        clip.end.reset();
    // The whole media, from its start, is played as it is: no seek. (A short media is read to
    // its end while it prerolls, and the media after it may already be handed on to playbin.)
    if (clip.begin <= 0 && !clip.end && rate_ == 1.0) {
        pipeline.end.reset();
        return;
    }
    releaseChainWait();  // the seek would wait for a streaming thread waiting for a next clip
    // Within what a media can hold (31 years): a time beyond would not fit the conversion.
    const auto nanoseconds = [](double seconds) {
        return static_cast<gint64>(std::clamp(seconds, 0.0, 1e9) * GST_SECOND);
    };
    pipeline.end = clip.end;
    pipeline.seekingTo = clip.begin;
    pipeline.segmented = clip.end.has_value();
    if (!gst_element_seek(pipeline.playbin, rate_, GST_FORMAT_TIME,
                          static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE |
                                                    (clip.end ? GST_SEEK_FLAG_SEGMENT : 0)),
                          GST_SEEK_TYPE_SET, nanoseconds(clip.begin), GST_SEEK_TYPE_SET,
                          clip.end ? nanoseconds(*clip.end) : GST_CLOCK_TIME_NONE)) {
        pipeline.seekingTo.reset();
        pipeline.segmented = false;
    }
}

void GstMediaPlayer::segmentDone(Pipeline& pipeline) {
    if (!pipeline.segmented || !pipeline.end) return;
    std::optional<MediaClip> next;
    {
        const std::lock_guard<std::mutex> lock(chainMutex_);
        // Another media was chained when this segment drained: playbin goes on with it.
        if (!chained_.empty()) return;
        if (next_ && next_->location == pipeline.location) {
            next = std::move(next_);
            next_.reset();
        }
    }
    releaseChainWait();  // a seek would wait for a streaming thread waiting for a next clip
    const auto nanoseconds = [](double seconds) {
        return static_cast<gint64>(std::clamp(seconds, 0.0, 1e9) * GST_SECOND);
    };
    if (next) {
        // The next clip of this media goes on from here: the sink plays what it holds meanwhile.
        Clip clip = next->clip;
        std::int64_t duration = 0;
        if (queryDuration(pipeline, &duration) && clip.end &&
            *clip.end * GST_SECOND >= static_cast<double>(duration) - 0.3 * GST_SECOND)
            clip.end.reset();
        pipeline.end = clip.end;
        pipeline.segmented = clip.end.has_value();
        if (gst_element_seek(pipeline.playbin, rate_, GST_FORMAT_TIME,
                             static_cast<GstSeekFlags>(GST_SEEK_FLAG_ACCURATE |
                                                       (clip.end ? GST_SEEK_FLAG_SEGMENT : 0)),
                             GST_SEEK_TYPE_SET, nanoseconds(clip.begin), GST_SEEK_TYPE_SET,
                             clip.end ? nanoseconds(*clip.end) : GST_CLOCK_TIME_NONE)) {
            {
                const std::lock_guard<std::mutex> lock(chainMutex_);
                goingOn_ = std::move(*next);
            }
            // What played has ended; the reading goes on with the next clip, which playClip
            // then finds playing.
            report(psMediaEnded, status_);
            return;
        }
    }
    // Nothing more of this media: it ends here, as a clip sought with a stop ends, and a media
    // prepared to follow is chained to it.
    pipeline.segmented = false;
    const gint64 end = nanoseconds(*pipeline.end);
    gst_element_seek(pipeline.playbin, rate_, GST_FORMAT_TIME, GST_SEEK_FLAG_NONE,
                     GST_SEEK_TYPE_SET, end, GST_SEEK_TYPE_SET, end);
}

void GstMediaPlayer::setRate(double rate) {
    rate_ = rate < 0.5 ? 0.5 : rate > 4.0 ? 4.0 : rate;
    if (!valid()) return;
    forgetEnd(*pipeline_);
    // A chained stream gets the speed as it starts (Pipeline::onFilterEvent).
    releaseChainWait();  // the seek would wait for that thread
    GstState current = GST_STATE_NULL;
    gst_element_get_state(pipeline_->playbin, &current, nullptr, 0);
    if (current < GST_STATE_PAUSED || pipeline_->pending)
        return;  // its seek, when it comes, has the speed
    // What plays goes on from where it is, at the new speed, up to the same end.
    gint64 at = 0;
    if (!gst_element_query_position(pipeline_->playbin, GST_FORMAT_TIME, &at) || at < 0) return;
    const double position =
        pipeline_->seekingTo ? *pipeline_->seekingTo : static_cast<double>(at) / GST_SECOND;
    if (current == GST_STATE_PLAYING) {
        // In a new stream: a flush of the sound server's stream as it plays, just after it was
        // corked and started again (a pause), could leave it taking nothing more (pulsesink
        // waiting for room the server never gave), and the reader heard nothing from then on.
        reopenAt(*pipeline_, position);
        return;
    }
    const bool wasSeeking = pipeline_->seekingTo.has_value();
    if (!wasSeeking) pipeline_->seekingTo = position;
    if (!gst_element_seek(
            pipeline_->playbin, rate_, GST_FORMAT_TIME,
            static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE |
                                      (pipeline_->segmented ? GST_SEEK_FLAG_SEGMENT : 0)),
            GST_SEEK_TYPE_SET, at, GST_SEEK_TYPE_SET,
            pipeline_->end ? static_cast<gint64>(*pipeline_->end * GST_SECOND)
                           : GST_CLOCK_TIME_NONE) &&
        !wasSeeking)
        pipeline_->seekingTo.reset();
}

double GstMediaPlayer::position() const {
    if (valid() && pipeline_->seekingTo) return *pipeline_->seekingTo;
    gint64 at = 0;
    if (!valid() || !gst_element_query_position(pipeline_->playbin, GST_FORMAT_TIME, &at) || at < 0)
        return 0;
    return static_cast<double>(at) / GST_SECOND;
}

void GstMediaPlayer::play() {
    if (!valid() || url_.empty()) return;
    forgetEnd(*pipeline_);  // an ended stream starts again from its start
    intent_ = Intent::Play;
    if (state_ != psPlaying) report(psTransitioning, status_);
    if (gst_element_set_state(pipeline_->playbin, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        // A media that failed once, played again, fails again at once; its error message
        // reached the bus in most runs but not every time on a busy machine (sanitizer build), and
        // the reader was then told nothing. This one follows it: the first to arrive is said.
        GError* error = g_error_new_literal(GST_CORE_ERROR, GST_CORE_ERROR_STATE_CHANGE,
                                            "The media could not be played.");
        gst_element_post_message(
            pipeline_->playbin,
            gst_message_new_error(GST_OBJECT(pipeline_->playbin), error, url_.c_str()));
        g_error_free(error);
    }
}

void GstMediaPlayer::pause() {
    if (!valid() || url_.empty()) return;
    forgetEnd(*pipeline_);
    intent_ = Intent::Pause;
    gst_element_set_state(pipeline_->playbin, GST_STATE_PAUSED);
}

void GstMediaPlayer::stop() {
    if (!valid()) return;
    intent_ = Intent::Stop;
    forgetChained();
    pipeline_->pending.reset();
    pipeline_->seekingTo.reset();
    gst_element_set_state(pipeline_->playbin, GST_STATE_READY);
    forgetEnd(*pipeline_);
    // The streams are stopped: an end or an error they left on the bus (the reading may have
    // been crossing into another file) must not overrule the reader's Stop, and a failure after
    // a new Play is that Play's own.
    forgetQueuedMessages(*pipeline_);
    pipeline_->failed = false;
    report(psStopped, "Stopped");
}

void GstMediaPlayer::close() {
    stop();
    url_.clear();
    forgetChained();
    if (!valid()) return;
    gst_element_set_state(pipeline_->playbin, GST_STATE_NULL);
    g_object_set(pipeline_->playbin, "uri", nullptr, nullptr);
    pipeline_->location.clear();
    pipeline_->pending.reset();
}

void GstMediaPlayer::setVolume(int volume) {
    volume_ = std::clamp(volume, 0, kMaxVolume);
    if (valid()) applyVolume(*pipeline_);
}

void GstMediaPlayer::handle(GstMessage* message, Pipeline& from) {
    switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_STATE_CHANGED: {
            if (GST_MESSAGE_SRC(message) != GST_OBJECT(from.playbin)) break;
            GstState previous, to;
            gst_message_parse_state_changed(message, &previous, &to, nullptr);
            // The sound server may give a new stream the volume it last knew (or its own): the
            // reader's volume is set again as the stream starts to play.
            if (to == GST_STATE_PLAYING) applyVolume(from);
            // Transitions that a later command overtook are passed over.
            if (to == GST_STATE_PLAYING && intent_ == Intent::Play)
                report(psPlaying, "Playing");
            else if (to == GST_STATE_PAUSED && intent_ == Intent::Pause)
                report(psPaused, "Paused");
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
        case GST_MESSAGE_APPLICATION: {
            const char* name = gst_structure_get_name(gst_message_get_structure(message));
            if (std::strcmp(name, kNextClipWanted) == 0) NextClipWanted();
            if (std::strcmp(name, kSinkAtEnd) == 0 && from.sinkAtEnd && from.endWatch == 0) {
                from.endWatchPosition = -1;
                from.endWatchStill = 0;
                from.endWatch = g_timeout_add(kEndWatchMilliseconds, &Pipeline::onEndWatch, &from);
            }
            break;
        }
        case GST_MESSAGE_STREAM_START:
            // The first stream is what was opened; one after it was chained to its end.
            if (++from.streamsStarted > 1) chainedStarted(from);
            break;
        case GST_MESSAGE_SEGMENT_DONE:
            if (GST_MESSAGE_SRC(message) == GST_OBJECT(from.playbin)) segmentDone(from);
            break;
        case GST_MESSAGE_EOS:
            ended(from);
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
            forgetChained();
            gst_element_set_state(from.playbin, GST_STATE_READY);
            report(psStopped, "Error: " + text);
            break;
        }
        default:
            break;
    }
}

void GstMediaPlayer::forgetEnd(Pipeline& pipeline) {
    if (pipeline.endWatch != 0) g_source_remove(std::exchange(pipeline.endWatch, 0));
    pipeline.sinkAtEnd = false;
    if (pipeline.playedOut != 0) {
        g_source_remove(std::exchange(pipeline.playedOut, 0));
        gst_element_set_state(pipeline.playbin, GST_STATE_READY);
    }
}

void GstMediaPlayer::watchStanding(Pipeline& pipeline) {
    GstState current = GST_STATE_NULL;
    GstState pending = GST_STATE_VOID_PENDING;
    gst_element_get_state(pipeline.playbin, &current, &pending, 0);
    gint64 at = -1;
    const std::uint64_t flowed = pipeline.flowed.load(std::memory_order_relaxed);
    if (intent_ != Intent::Play || current != GST_STATE_PLAYING ||
        pending != GST_STATE_VOID_PENDING || pipeline.sinkAtEnd || pipeline.seekingTo ||
        pipeline.pending || pipeline.location.empty() || !pipeline.limiterPad ||
        flowed != pipeline.standFlowed ||
        !gst_element_query_position(pipeline.playbin, GST_FORMAT_TIME, &at) || at < 0) {
        pipeline.standFlowed = flowed;
        pipeline.standStill = 0;
        return;
    }
    if (++pipeline.standStill < kStandStillLooks) return;
    pipeline.standStill = 0;
    const double position = static_cast<double>(at) / GST_SECOND;
    if (position == pipeline.remadeAt) return;
    pipeline.remadeAt = position;
    std::fprintf(stderr,
                 "The sound server stopped taking the reading at %.2f s of %s: it goes "
                 "on there in a new stream.\n",
                 position, pipeline.location.c_str());
    reopenAt(pipeline, position);
}

void GstMediaPlayer::reopenAt(Pipeline& pipeline, double position) {
    // What follows stays named: the clip prepared next, or the media already handed on to
    // playbin (which is prepared again), and the chained media the reading is to find playing.
    std::optional<MediaClip> next;
    std::optional<MediaClip> goingOn;
    {
        const std::lock_guard<std::mutex> lock(chainMutex_);
        next = chained_.empty() ? next_ : std::optional<MediaClip>(chained_.front());
        goingOn = goingOn_;
    }
    // Taken down to READY, the sink lets its server stream go; the clip is opened again from
    // where it is, up to the same end, and plays once ready (the status stays "Playing").
    const std::string location = pipeline.location;
    const std::optional<double> end = pipeline.end;
    open(pipeline, location);
    {
        const std::lock_guard<std::mutex> lock(chainMutex_);
        next_ = std::move(next);
        goingOn_ = std::move(goingOn);
    }
    pipeline.pending = Clip{position, end};
    pipeline.seekingTo = position;
    gst_element_set_state(pipeline.playbin, GST_STATE_PAUSED);
}

void GstMediaPlayer::ended(Pipeline& pipeline) {
    forgetEnd(pipeline);
    intent_ = Intent::None;
    // Taken down once the server has played it out; at once by anything done with the player
    // before then (forgetEnd).
    pipeline.playedOut = g_timeout_add(
        kPlayOutMilliseconds,
        [](gpointer self) -> gboolean {
            auto* ended = static_cast<Pipeline*>(self);
            ended->playedOut = 0;
            gst_element_set_state(ended->playbin, GST_STATE_READY);
            return G_SOURCE_REMOVE;
        },
        &pipeline);
    report(psMediaEnded, "Finished");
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
