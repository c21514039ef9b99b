// OrvalleDaisy: plays DAISY talking books and audio CDs.
#include "command_line.h"
#include "disc_arguments.h"
#include "event_loop.h"
#include "frm_cd.h"
#include "gst_media_player.h"
#include "icon.h"
#include "manual.h"
#include "mpris.h"
#include "speechd_engine.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    orvalle::waitAtExitForQtThreads();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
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

    // The window toolkit takes its own options, with their values (-style Fusion), out of the
    // arguments it is given; it is given none after "--", which are discs whatever they look like.
    int toolkitArgc = argc;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            toolkitArgc = i;
            break;
        }
    }
    const std::vector<std::string> afterOptions(argv + toolkitArgc, argv + argc);
    QApplication app(toolkitArgc, argv);
    QApplication::setApplicationName(QStringLiteral("OrvalleDaisy"));
    QApplication::setApplicationVersion(QStringLiteral("1.0"));
    QApplication::setWindowIcon(orvalle::programIcon());
    // The reader's language, where a translation has it; English otherwise.
    orvalle::installTranslations(
        orvalle::translationFolders(QCoreApplication::applicationDirPath()));

    // What the toolkit left in argv, as bytes (a file name need not be valid in any encoding):
    // this program's options and the discs.
    std::vector<std::string> left;
    for (int i = 1; i < toolkitArgc; ++i) {
        const std::string argument = argv[i];
        // Arguments with one '-' that the window toolkit did not take are unknown.
        if (argument.size() > 1 && argument[0] == '-' && argument[1] != '-' && argument != "-h") {
            std::fprintf(stderr, "OrvalleDaisy: unknown option %s (try --help)\n",
                         argument.c_str());
            return 2;
        }
        left.push_back(argument);
    }
    left.insert(left.end(), afterOptions.begin(), afterOptions.end());
    // A disc named that is not there is no drive: the window says so, as File > Open would.
    std::vector<std::string> discs;
    QString missing;
    for (const std::string& disc : orvalle::parseCommandLine(left).discs) {
        std::error_code error;
        if (std::filesystem::exists(disc, error))
            discs.push_back(disc);
        else if (missing.isEmpty())
            missing = QFile::decodeName(QByteArray::fromStdString(disc));
    }
    // The first book named is drive 0's, and goes in Recent Books once it is read; a device
    // (a CD drive named) is no book to open again.
    QString commandLineBook;
    if (!discs.empty()) {
        const QFileInfo first(QFile::decodeName(QByteArray::fromStdString(discs.front())));
        if (first.isFile() || first.isDir()) commandLineBook = first.absoluteFilePath();
    }
    quillo::platform::prependVirtualDrives(discs);

    auto* window = new orvalle::FrmCD(
        std::make_unique<quillo::platform::GstMediaPlayer>(),
        {line.play, line.printStatus, line.quitAtEnd, QString(), QString(), commandLineBook},
        std::make_unique<quillo::platform::SpeechdEngine>());
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    // The desktop's media controls and media keys, where there is a session bus.
    new orvalle::Mpris(
        window->session(), *window,
        [window](const QString& method) { return window->commands().runForMedia(method); },
        QDBusConnection::sessionBus());
    orvalle::leaveCleanlyOnSignals();
    if (!missing.isEmpty()) {
        // With --quit-at-end and no other disc, that is all there is to do.
        const bool nothingElse = line.quitAtEnd && discs.empty();
        QTimer::singleShot(0, window, [window, missing, nothingElse] {
            window->openLocation(missing);
            if (nothingElse) window->quitAtEnd();
        });
    }
    return QApplication::exec();
}
