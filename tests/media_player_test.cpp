// The playback side on the real GStreamer, with a silent sink that keeps time.
#include "gst_media_player.h"
#include "test_support.h"

#include <gst/gst.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>

using namespace quillo;
using namespace quillo::test;

namespace {

struct Recorder {
    explicit Recorder(platform::GstMediaPlayer& player)
        : stateChange(
              player.PlayStateChange.connect([this](int state) { states.push_back(state); })),
          statusChange(player.StatusChange.connect(
              [this, &player] { statuses.push_back(player.status()); })) {}
    bool sawState(int state) const {
        return std::find(states.begin(), states.end(), state) != states.end();
    }
    std::vector<int> states;
    std::vector<std::string> statuses;
    platform::Signal<int>::Connection stateChange;
    platform::Signal<>::Connection statusChange;
};

std::string sampleSection() {
    return std::string(QUILLO_SAMPLE_BOOK_DIR) + "/s01.mp3";
}

}  // namespace

class MediaPlayer : public ::testing::Test {
  protected:
    void SetUp() override { setenv("QUILLO_AUDIO_SINK", "fakesink sync=true", 1); }
    void TearDown() override { unsetenv("QUILLO_AUDIO_SINK"); }
};

TEST_F(MediaPlayer, PlaysPausesResumesAndReportsTheEnd) {
    platform::GstMediaPlayer player;
    ASSERT_TRUE(player.valid());
    Recorder recorder(player);
    EXPECT_EQ(player.volume(), 50);

    player.setURL(sampleSection());  // starts as soon as a location is set
    player.play();
    ASSERT_TRUE(runUntil([&] { return player.playState() == platform::psPlaying; }));
    EXPECT_EQ(player.status(), "Playing");

    player.pause();
    ASSERT_TRUE(runUntil([&] { return player.status() == "Paused"; }));
    EXPECT_EQ(player.playState(), platform::psPaused);
    player.play();
    ASSERT_TRUE(runUntil([&] { return player.status() == "Playing"; }));

    ASSERT_TRUE(runUntil([&] { return recorder.sawState(platform::psMediaEnded); }, 20000));
    EXPECT_EQ(recorder.statuses,
              (std::vector<std::string>{"Playing", "Paused", "Playing", "Finished"}));
}

TEST_F(MediaPlayer, AnMp3BookLoadsNothingOfFfmpeg) {
    // MP3 is decoded by its own decoder: FFmpeg (GStreamer's libav plugin, tens of megabytes)
    // is left unloaded until a book needs it.
    platform::GstMediaPlayer player;
    ASSERT_TRUE(player.valid());
    player.setURL(sampleSection());
    player.play();
    ASSERT_TRUE(runUntil([&] { return player.position() > 0.2; }));
    GstPlugin* libav = gst_registry_find_plugin(gst_registry_get(), "libav");
    if (libav != nullptr) {
        EXPECT_FALSE(gst_plugin_is_loaded(libav));
        gst_object_unref(libav);
    }
}

TEST_F(MediaPlayer, StopAndAnEmptyLocation) {
    platform::GstMediaPlayer player;
    Recorder recorder(player);
    player.setURL(sampleSection());
    ASSERT_TRUE(runUntil([&] { return player.playState() == platform::psPlaying; }));
    player.stop();
    EXPECT_EQ(player.status(), "Stopped");
    EXPECT_EQ(player.playState(), platform::psStopped);

    player.setURL("");
    player.play();
    runFor(300);
    EXPECT_EQ(player.playState(), platform::psStopped) << "an empty location plays nothing";
}

TEST_F(MediaPlayer, WhatCannotBePlayedIsReportedInWords) {
    TempDir dir;
    const std::string notAudio = dir.write("notes.mp3", "this is not audio at all");
    // A FIFO would keep the file source waiting for a writer for good; a folder plays nothing.
    const std::string fifo = dir.str() + "/fifo.mp3";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& location :
         {dir.str() + "/missing.mp3", notAudio, fifo, "file://" + fifo, dir.str()}) {
        SCOPED_TRACE(location);
        platform::GstMediaPlayer player;
        Recorder recorder(player);
        player.setURL(location);
        ASSERT_TRUE(runUntil([&] { return player.status().rfind("Error: ", 0) == 0; }));
        EXPECT_GT(player.status().size(), 8u);
        // The reason comes first; the failed state change that follows it does not replace it.
        runFor(300);
        EXPECT_EQ(player.status().find("state change failed"), std::string::npos)
            << player.status();
        EXPECT_FALSE(recorder.sawState(platform::psMediaEnded));
    }
}

// What the sink received, recorded by a player whose sink writes 44.1 kHz mono samples to a file.
struct Heard {
    double seconds = 0;
    double frequency = 0;  // from the zero crossings
    int peak = 0;
};

Heard listen(const std::string& location, int volume) {
    TempDir dir;
    const std::string file = dir.str() + "/heard.raw";
    setenv("QUILLO_AUDIO_SINK",
           ("audioconvert ! audioresample ! audio/x-raw,format=S16LE,channels=1,rate=44100 ! "
            "filesink location=" +
            file)
               .c_str(),
           1);
    Heard heard;
    {
        platform::GstMediaPlayer player;
        Recorder recorder(player);
        if (volume >= 0) player.setVolume(volume);
        player.setURL(location);
        if (!runUntil([&] { return recorder.sawState(platform::psMediaEnded); }, 20000))
            return heard;
    }
    std::ifstream in(file, std::ios::binary);
    std::vector<std::int16_t> samples;
    std::int16_t sample = 0;
    while (in.read(reinterpret_cast<char*>(&sample), sizeof sample)) samples.push_back(sample);
    int crossings = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        crossings += (samples[i - 1] < 0) != (samples[i] < 0);
        heard.peak = std::max(heard.peak, std::abs(int(samples[i])));
    }
    heard.seconds = samples.size() / 44100.0;
    heard.frequency = heard.seconds > 0 ? crossings / 2.0 / heard.seconds : 0;
    return heard;
}

TEST_F(MediaPlayer, PlaysTheChosenTrackOfACdImageAndNothingElse) {
    // The image's tracks are one second each of 220, 440 and 660 Hz.
    for (int track : {2, 3}) {
        SCOPED_TRACE(track);
        const Heard heard = listen(platform::cdTrackLocation(cdImageCue(), track), 100);
        EXPECT_NEAR(heard.seconds, 1.0, 0.05);
        EXPECT_NEAR(heard.frequency, 220.0 * track, 10);
    }
}

TEST_F(MediaPlayer, VolumeIsWhatTheSinkReceives) {
    // The tone is written at 0.3 of full scale (9830).
    const Heard full = listen(platform::cdTrackLocation(cdImageCue(), 1), 100);
    const Heard low = listen(platform::cdTrackLocation(cdImageCue(), 1), 20);
    ASSERT_NEAR(full.peak, 9830, 200);
    EXPECT_NEAR(double(low.peak) / full.peak, 0.2, 0.02);
    // Never set: the player's own 50 from the first sound on, as its volume() says.
    const Heard unset = listen(platform::cdTrackLocation(cdImageCue(), 1), -1);
    EXPECT_NEAR(double(unset.peak) / full.peak, 0.5, 0.02);
}

TEST_F(MediaPlayer, WhatTheEarlierMediaLeftOnTheBusNeverActsOnTheNext) {
    // A clip ends while nothing reads the bus, so its end of stream waits there; the next clip
    // starts right then, as when Next is pressed just as a section ends. The waiting end is the
    // first clip's: it must not end the second (in the same file or in another).
    const std::string second = std::string(QUILLO_SAMPLE_BOOK_DIR) + "/s02.mp3";
    for (const std::string& next : {sampleSection(), second}) {
        SCOPED_TRACE(next);
        platform::GstMediaPlayer player;
        Recorder recorder(player);
        player.playClip(sampleSection(), 0, 0.3);
        ASSERT_TRUE(runUntil([&] { return player.playState() == platform::psPlaying; }));
        g_usleep(800 * 1000);
        recorder.states.clear();
        player.playClip(next, 1.0, 1.6);
        runFor(300);
        EXPECT_FALSE(recorder.sawState(platform::psMediaEnded))
            << "the first clip's end acted on the second";
        EXPECT_TRUE(runUntil([&] { return recorder.sawState(platform::psMediaEnded); }, 5000))
            << "the second's own end";
    }
}

TEST_F(MediaPlayer, WhatTheStreamLeftOnTheBusNeverOverridesAStop) {
    // The stream ends, or fails, while nothing reads the bus; Stop is pressed right then, as when
    // the reader stops just as the reading crosses into another file. The reader stopped: the
    // player says so and stays so, and neither the end nor the error left waiting acts on it.
    TempDir dir;
    const std::string notAudio = dir.write("notes.mp3", "this is not audio at all");
    for (const std::string& location : {sampleSection(), notAudio}) {
        SCOPED_TRACE(location);
        platform::GstMediaPlayer player;
        Recorder recorder(player);
        player.playClip(location, 0, 0.3);
        g_usleep(1200 * 1000);
        player.stop();
        runFor(500);
        EXPECT_EQ(player.status(), "Stopped");
        EXPECT_EQ(player.playState(), platform::psStopped);
        EXPECT_FALSE(recorder.sawState(platform::psMediaEnded));
        // Played again, it plays, and a failure of its own is reported again.
        recorder.statuses.clear();
        player.play();
        EXPECT_TRUE(runUntil([&] {
            return !recorder.statuses.empty() && recorder.statuses.back() != "Stopped";
        })) << "nothing said after Play";
    }
}

TEST_F(MediaPlayer, AClipBeyondTheEndOfItsFileEndsAndHangsNothing) {
    // The sample section is a few seconds long; a clip written a minute past its end.
    platform::GstMediaPlayer player;
    Recorder recorder(player);
    player.playClip(sampleSection(), 60.0, 61.0);
    EXPECT_TRUE(runUntil(
        [&] {
            return recorder.sawState(platform::psMediaEnded) ||
                   player.status().rfind("Error: ", 0) == 0;
        },
        10000))
        << "the reading would wait for it for ever";
}

TEST_F(MediaPlayer, AClipEndedPastItsFileEndsWithTheFileWhoseLengthIsThenKnown) {
    // Five seconds of tones, the last one in a clip said to end at a minute: it ends with the
    // file, and the file's length is known from then on, for the reading to count only what was
    // heard.
    const std::string tone = std::string(QUILLO_FIXTURES_DIR) + "/tones/one-file/one.wav";
    platform::GstMediaPlayer player;
    Recorder recorder(player);
    EXPECT_FALSE(player.mediaLength(tone));
    player.playClip(tone, 4.0, 60.0);
    ASSERT_TRUE(runUntil([&] { return recorder.sawState(platform::psMediaEnded); }, 10000));
    const std::optional<double> length = player.mediaLength(tone);
    ASSERT_TRUE(length);
    EXPECT_NEAR(*length, 5.0, 0.05);
}

TEST_F(MediaPlayer, AStreamTheSinkStopsTakingIsMadeAgainOnceAndAFlowingOneNever) {
    // A sink that takes one buffer and then nothing for seconds, as a sound server's stream
    // that stopped asking for more: the reading is opened again there once, and goes on. One
    // that takes all it is given is read to its end as it is.
    struct Case {
        const char* sink;
        const char* status;  // after six seconds, or at the end
        int remade;
    } cases[] = {{"identity datarate=1000 ! fakesink sync=true", "Playing", 1},
                 {"fakesink sync=true", "Finished", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sink);
        setenv("QUILLO_AUDIO_SINK", c.sink, 1);
        testing::internal::CaptureStderr();
        {
            platform::GstMediaPlayer player;
            player.setURL(sampleSection());
            player.play();
            runUntil([&] { return player.status() == "Finished"; }, 6000);
            EXPECT_EQ(player.status(), c.status);
        }
        const std::string said = testing::internal::GetCapturedStderr();
        int remade = 0;
        for (std::size_t at = said.find("stopped taking"); at != std::string::npos;
             at = said.find("stopped taking", at + 1))
            ++remade;
        EXPECT_EQ(remade, c.remade) << said;
    }
}

TEST_F(MediaPlayer, AClipLaterInItsFileAndAnotherFileFollowInOneStream) {
    // A clip that ends early in s01, one later in it, then s02 from its start: each follows the
    // one before without a stop, the end of each reported, and "Finished" said once, at the end.
    platform::GstMediaPlayer player;
    Recorder recorder(player);
    const auto ends = [&] {
        return std::count(recorder.states.begin(), recorder.states.end(),
                          static_cast<int>(platform::psMediaEnded));
    };
    const std::string second = std::string(QUILLO_SAMPLE_BOOK_DIR) + "/s02.mp3";
    // Each named to follow as the one before starts, as the reading names it.
    player.playClip(sampleSection(), 0.0, 0.5);
    player.prepareClip(sampleSection(), 1.0, 1.5);
    ASSERT_TRUE(runUntil([&] { return ends() == 1; }, 5000));
    player.playClip(sampleSection(), 1.0, 1.5);  // already playing on from there
    EXPECT_EQ(player.playState(), platform::psPlaying);
    player.prepareClip(second, 0.0, std::nullopt);
    ASSERT_TRUE(runUntil([&] { return ends() == 2; }, 5000));
    player.playClip(second, 0.0, std::nullopt);  // chained after the segment's end
    EXPECT_EQ(player.URL(), second);
    ASSERT_TRUE(runUntil([&] { return player.status() == "Finished"; }, 30000));
    EXPECT_EQ(recorder.statuses, (std::vector<std::string>{"Playing", "Finished"}));
}

TEST_F(MediaPlayer, TheChosenSpeedShortensOrLengthensWhatIsHeard) {
    // The five seconds of tones played whole into a file, as fast as the machine goes: at twice
    // the speed the sink receives half as much sound, at four times a quarter, at half the speed
    // twice as much. No clock is asked, so a busy machine changes nothing.
    const std::string tone = std::string(QUILLO_FIXTURES_DIR) + "/tones/one-file/one.wav";
    const auto heardAt = [&](double rate) {
        const std::string out = ::testing::TempDir() + "speed-" + std::to_string(rate) + ".raw";
        setenv("QUILLO_AUDIO_SINK", ("filesink sync=false location=" + out).c_str(), 1);
        platform::GstMediaPlayer player;
        Recorder recorder(player);
        player.setRate(rate);
        player.playClip(tone, 0.0, std::nullopt);
        EXPECT_TRUE(runUntil([&] { return recorder.sawState(platform::psMediaEnded); }, 20000));
        player.close();
        struct stat written {};
        EXPECT_EQ(stat(out.c_str(), &written), 0);
        std::remove(out.c_str());
        return static_cast<double>(written.st_size);
    };
    const double normal = heardAt(1.0);
    ASSERT_GT(normal, 0);
    EXPECT_NEAR(heardAt(2.0) / normal, 0.5, 0.05);
    EXPECT_NEAR(heardAt(4.0) / normal, 0.25, 0.03);
    EXPECT_NEAR(heardAt(0.5) / normal, 2.0, 0.1);
}

TEST_F(MediaPlayer, ASpeedChosenWhilePlayingKeepsThePlaceAndStaysInRange) {
    platform::GstMediaPlayer player;
    player.playClip(std::string(QUILLO_FIXTURES_DIR) + "/tones/one-file/one.wav", 0.0,
                    std::nullopt);
    ASSERT_TRUE(runUntil([&] { return player.position() > 0.5; }, 10000));
    const double before = player.position();
    player.setRate(0.5);
    EXPECT_EQ(player.rate(), 0.5);
    EXPECT_GE(player.position(), before) << "the place is kept";
    ASSERT_TRUE(runUntil([&] { return player.position() > before; }, 10000)) << "it plays on";
    player.setRate(9.0);
    EXPECT_EQ(player.rate(), 4.0);
}

TEST_F(MediaPlayer, VolumeIsKeptInRange) {
    platform::GstMediaPlayer player;
    for (const auto& [set, expected] :
         {std::pair{80, 80}, {0, 0}, {150, 150}, {400, 400}, {500, 400}, {-5, 0}}) {
        player.setVolume(set);
        EXPECT_EQ(player.volume(), expected);
    }
}

TEST(PlaybackUri, FilesBecomeUrisAndUrisStay) {
    EXPECT_EQ(platform::playbackUri("/media/cd/My Book/a.mp3"), "file:///media/cd/My%20Book/a.mp3");
    EXPECT_EQ(platform::playbackUri("cdda:///dev/sr0#3"), "cdda:///dev/sr0#3");
    EXPECT_EQ(platform::playbackUri(""), "");
}
