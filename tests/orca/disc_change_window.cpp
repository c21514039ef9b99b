// The player's main window with the real media player, for the screen-reader suite, where a
// disc change has to reach the window without a drive: each line "gotcd" on standard input
// raises the disc manager's GotCD, as a media change in the drive would.
#include "event_loop.h"
#include "frm_cd.h"
#include "gst_media_player.h"
#include "manual.h"

#include <QApplication>
#include <QSocketNotifier>

#include <unistd.h>

#include <string>

int main(int argc, char** argv) {
    orvalle::waitAtExitForQtThreads();
    QApplication app(argc, argv);
    orvalle::installTranslations(
        orvalle::translationFolders(QCoreApplication::applicationDirPath()));
    orvalle::FrmCD window(std::make_unique<quillo::platform::GstMediaPlayer>());
    window.show();
    orvalle::leaveCleanlyOnSignals();

    std::string pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;
             pending.erase(0, end + 1)) {
            if (pending.compare(0, end, "gotcd") == 0) window.mCDManager_GotCD();
        }
    });
    return QApplication::exec();
}
