// OrvalleDaisy: plays DAISY talking books and audio CDs.
#include "command_line.h"
#include "drive_list.h"
#include "frm_cd.h"
#include "gst_media_player.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const orvalle::CommandLine line = orvalle::parseCommandLine(arguments);
    if (line.help) {
        std::fputs(orvalle::usageText().c_str(), stdout);
        return 0;
    }
    if (line.version) {
        std::printf("OrvalleDaisy %d.%d\n", orvalle::kVersionMajor, orvalle::kVersionMinor);
        return 0;
    }
    if (!line.error.empty()) {
        std::fprintf(stderr, "OrvalleDaisy: %s\n", line.error.c_str());
        return 2;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OrvalleDaisy"));
    QApplication::setApplicationVersion(QStringLiteral("1.0"));
    // Arguments with one '-' that the window toolkit did not take are unknown.
    for (const QString& argument : QApplication::arguments().mid(1)) {
        if (argument.startsWith(QLatin1Char('-')) && !argument.startsWith(QLatin1String("--")) && argument != "-h") {
            std::fprintf(stderr, "OrvalleDaisy: unknown option %s (try --help)\n", argument.toLocal8Bit().constData());
            return 2;
        }
    }
    quillo::platform::prependVirtualDrives(line.discs);

    auto* window = new orvalle::FrmCD(std::make_unique<quillo::platform::GstMediaPlayer>(),
                                      {line.play, line.printStatus, line.quitAtEnd});
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return QApplication::exec();
}
