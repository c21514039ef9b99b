// The reading heard in real time, measured from what the audio sink receives (sound_probe.h):
//   reading_sound LONG_MP3 BOOK
// 1. Play on a clip that starts in the middle of a long file: from the command to the first
//    sound reaching the sink, over fifteen places in the file.
// 2. A book whose sections are each in a file of their own, read from the first to the last:
//    the silence that each change of file adds beyond the clips' own.
// Prints one line of figures for each.
//
//   reading_sound --heard read|jumps|phrases BOOK
// plays through the default sink (the sound server) for bench/reading_heard.py, which records
// what the server plays: `read` reads the book to its end (phrases without audio spoken through
// speech-dispatcher), `jumps` plays its first section and then, a second apart, sections far
// from each other, `phrases` moves to the next phrase every 0.6 s to the last.
#include "book_from_disc.h"
#include "gst_media_player.h"
#include "reading.h"
#include "sound_probe.h"
#include "speechd_engine.h"

#include <quillo/client.h>

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace quillo;
using Clock = std::chrono::steady_clock;

namespace {

bool runUntil(const std::function<bool()>& done, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && Clock::now() < end) g_main_context_iteration(nullptr, FALSE), g_usleep(200);
    return done();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The book in `folder`, as the disc library reads it; an empty one when it cannot.
orvalle::Book openBook(const char* folder, ComPtr<_CQuilloCDHandler>& manager) {
    setenv("QUILLO_CD_DRIVES", folder, 1);
    if (FAILED(createInstance(CLSID_CQuilloCDHandler, IID__CQuilloCDHandler,
                              reinterpret_cast<void**>(manager.put())))) {
        std::fprintf(stderr, "the disc library could not be loaded\n");
        return {};
    }
    bool gotCD = false;
    GotCDSubscription subscription(manager.get(), [&] { gotCD = true; });
    runUntil([&] { return gotCD; }, 10);
    return orvalle::readBook(manager.get());
}

int heard(const std::string& what, const char* folder) {
    ComPtr<_CQuilloCDHandler> manager;
    const orvalle::Book book = openBook(folder, manager);
    if (book.empty()) return 1;
    platform::GstMediaPlayer player;
    player.setVolume(100);
    platform::SpeechdEngine speech;
    orvalle::Reading reading(player);
    reading.setSpeech(&speech, [](const orvalle::TextLocation&) {
        return std::string("A phrase without a recording.");
    });
    reading.setBook(&book);
    bool finished = false;
    const platform::Connection end = reading.Finished.connect([&] { finished = true; });
    reading.play(0);
    if (what == "read") {
        if (!runUntil([&] { return finished; }, 120))
            return std::fprintf(stderr, "the book did not end\n"), 1;
    } else if (what == "jumps") {
        const std::size_t count = reading.sectionCount();
        for (std::size_t step = 1; step <= 6; ++step) {
            runUntil([] { return false; }, 1.0);
            reading.play(step % 2 == 1 ? count - step : step);
        }
        runUntil([] { return false; }, 1.0);
    } else if (what == "phrases") {
        do runUntil([] { return false; }, 0.6);
        while (reading.nextPhrase());
        runUntil([] { return false; }, 0.6);
    } else {
        return std::fprintf(stderr, "no such thing to hear: %s\n", what.c_str()), 2;
    }
    reading.stop();
    reading.setBook(nullptr);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--heard") return heard(argv[2], argv[3]);
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: reading_sound LONG_MP3 BOOK\n       reading_sound --heard "
                     "read|jumps|phrases BOOK\n");
        return 2;
    }
    bench::SoundProbe probe;
    setenv("QUILLO_AUDIO_SINK", probe.sinkDescription().c_str(), 1);

    // 1. Command to sound, in the middle of a long file: the file already open (a reader moving
    // among sections that share it), and not yet open (the first of a file).
    platform::GstMediaPlayer player;
    auto commandToSound = [&](bool open) {
        std::vector<double> toSound;
        for (int i = 0; i < 15; ++i) {
            if (open)
                player.pause();
            else
                player.stop();
            runUntil([] { return false; }, 0.2);
            probe.clear();
            const auto command = Clock::now();
            player.playClip(argv[1], 100.0 + 30.0 * i, 101.0 + 30.0 * i);
            if (!runUntil([&] { return probe.heardAnything(); }, 5)) return std::vector<double>{};
            toSound.push_back(
                std::chrono::duration<double>(probe.firstArrival() - command).count());
        }
        return toSound;
    };
    player.playClip(argv[1], 10, 11);
    runUntil([&] { return probe.heardAnything(); }, 5);
    for (bool open : {true, false}) {
        const std::vector<double> toSound = commandToSound(open);
        if (toSound.empty()) {
            std::fprintf(stderr, "no sound from %s\n", argv[1]);
            return 1;
        }
        std::printf("play mid-file, %s, command to sound: median %.1f ms, worst %.1f ms\n",
                    open ? "file open" : "file not open", median(toSound) * 1000,
                    *std::max_element(toSound.begin(), toSound.end()) * 1000);
    }
    player.stop();

    // 2. A book read through, a file a section.
    ComPtr<_CQuilloCDHandler> manager;
    const orvalle::Book book = openBook(argv[2], manager);
    if (book.empty()) return 1;
    orvalle::Reading reading(player);
    reading.setBook(&book);
    bool finished = false;
    const platform::Connection end = reading.Finished.connect([&] { finished = true; });
    probe.clear();
    reading.play(0);
    if (!runUntil([&] { return finished; }, 120)) {
        std::fprintf(stderr, "the book did not end\n");
        return 1;
    }
    // Each change of file shows as one step up in how far behind the audio the chunks arrive;
    // the largest steps, one for each change, are the silences added.
    const std::vector<double> lags = bench::SoundProbe::lags(probe.chunks());
    std::vector<double> steps;
    for (std::size_t i = 1; i < lags.size(); ++i) steps.push_back(lags[i] - lags[i - 1]);
    std::sort(steps.rbegin(), steps.rend());
    const std::size_t changes = reading.sectionCount() - 1;
    steps.resize(std::min(steps.size(), changes));
    std::printf("change of file: %zu changes, silence added median %.1f ms, worst %.1f ms\n",
                changes, median(steps) * 1000, steps.empty() ? 0.0 : steps.front() * 1000);
    reading.setBook(nullptr);
    return 0;
}
