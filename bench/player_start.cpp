// The player's start, measured: from the process's start to the list filled by the first GotCD,
// and the peak memory then. The real main window and library, offscreen, with a silent player.
//   player_start [--until-sound]
// With --until-sound it plays the first section as soon as the book is known and measures up
// to the first sound reaching the audio sink (sound_probe.h).
#include "frm_cd.h"
#include "gst_media_player.h"
#include "sound_probe.h"

#include <QApplication>
#include <QListWidget>
#include <QTimer>

#include <sys/resource.h>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Seconds since the process started, from /proc/self/stat.
double secondsSinceStart() {
    std::ifstream statFile("/proc/self/stat");
    std::string line;
    std::getline(statFile, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22; ++i) fields >> field;  // field 22: start time in clock ticks
    const double started = std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::ifstream uptimeFile("/proc/uptime");
    double uptime = 0;
    uptimeFile >> uptime;
    return uptime - started;
}

}  // namespace

int main(int argc, char** argv) {
    const bool untilSound = argc > 1 && std::string(argv[1]) == "--until-sound";
    quillo::bench::SoundProbe probe;
    if (untilSound) setenv("QUILLO_AUDIO_SINK", probe.sinkDescription().c_str(), 1);
    QApplication app(argc, argv);
    orvalle::FrmCD window(std::make_unique<quillo::platform::GstMediaPlayer>(),
                          {untilSound, false, false, {}});
    window.show();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (untilSound && probe.heardAnything()) {
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            std::printf("first sound after %.3f s; peak memory %.1f MB\n", secondsSinceStart(),
                        usage.ru_maxrss / 1024.0);
            QCoreApplication::quit();
        }
        if (!untilSound && window.lstTracks()->count() > 1) {
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            std::printf("list filled: %d entries after %.3f s; peak memory %.1f MB\n",
                        window.lstTracks()->count(), secondsSinceStart(), usage.ru_maxrss / 1024.0);
            QCoreApplication::quit();
        }
    });
    poll.start(1);
    return QApplication::exec();
}
