// The playback side on the real GStreamer, with a silent sink that keeps time.
#include "gst_media_player.h"
#include "test_support.h"

using namespace quillo;
using namespace quillo::test;

namespace {

struct Recorder {
    explicit Recorder(platform::GstMediaPlayer& player) {
        player.PlayStateChange = [this](int state) { states.push_back(state); };
        player.StatusChange = [this, &player] { statuses.push_back(player.status()); };
    }
    bool sawState(int state) const { return std::find(states.begin(), states.end(), state) != states.end(); }
    std::vector<int> states;
    std::vector<std::string> statuses;
};

std::string sampleSection() { return std::string(QUILLO_SAMPLE_BOOK_DIR) + "/s01.mp3"; }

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
    EXPECT_EQ(recorder.statuses, (std::vector<std::string>{"Playing", "Paused", "Playing", "Finished"}));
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
    for (const std::string& location : {dir.str() + "/missing.mp3", notAudio}) {
        SCOPED_TRACE(location);
        platform::GstMediaPlayer player;
        Recorder recorder(player);
        player.setURL(location);
        ASSERT_TRUE(runUntil([&] { return player.status().rfind("Error: ", 0) == 0; }));
        EXPECT_GT(player.status().size(), 8u);
        EXPECT_FALSE(recorder.sawState(platform::psMediaEnded));
    }
}

TEST_F(MediaPlayer, PlaysATrackOfACdImage) {
    platform::GstMediaPlayer player;
    Recorder recorder(player);
    player.setURL(platform::cdTrackLocation(cdImageCue(), 2));
    ASSERT_TRUE(runUntil([&] { return player.playState() == platform::psPlaying; }));
    // Each track of the image is one second long.
    ASSERT_TRUE(runUntil([&] { return recorder.sawState(platform::psMediaEnded); }, 10000));
}

TEST_F(MediaPlayer, VolumeIsKeptInRange) {
    platform::GstMediaPlayer player;
    for (const auto& [set, expected] : {std::pair{80, 80}, {0, 0}, {150, 100}, {-5, 0}}) {
        player.setVolume(set);
        EXPECT_EQ(player.volume(), expected);
    }
}

TEST(PlaybackUri, FilesBecomeUrisAndUrisStay) {
    EXPECT_EQ(platform::playbackUri("/media/cd/My Book/a.mp3"), "file:///media/cd/My%20Book/a.mp3");
    EXPECT_EQ(platform::playbackUri("cdda:///dev/sr0#3"), "cdda:///dev/sr0#3");
    EXPECT_EQ(platform::playbackUri(""), "");
}
