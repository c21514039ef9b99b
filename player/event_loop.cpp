/*
 * Ties the program's exit to Qt's event dispatcher and threads: signals become GLib sources only
 * if the running dispatcher is GLib's, which can be told only once the application object exists.
 */
#include "event_loop.h"

#include <glib-unix.h>

#include <QAbstractEventDispatcher>
#include <QApplication>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace orvalle {

bool glibDrivesTheEventLoop() {
    const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    // A class derived from the GLib dispatcher counts too; with no dispatcher yet the answer is
    // false.
    return dispatcher != nullptr && dispatcher->inherits("QEventDispatcherGlib");
}

void leaveCleanlyOnSignals() {
    if (!glibDrivesTheEventLoop()) return;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        // The callback runs from the main loop, not inside the signal handler, so it may call Qt.
        g_unix_signal_add(
            signal,
            [](gpointer) -> gboolean {
                QApplication::closeAllWindows();
                QCoreApplication::quit();
                return G_SOURCE_CONTINUE;
            },
            nullptr);
    }
}

void waitAtExitForQtThreads() {
#if defined(__SANITIZE_ADDRESS__)
    std::atexit([] {
        const auto stillRunning = [] {
            std::error_code error;
            for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
                std::string name;
                std::getline(std::ifstream(task.path() / "comm"), name);
                // Linux keeps at most 15 characters of a thread's name; these fit.
                if (name == "QDBusConnection" || name == "QXcbEventQueue" ||
                    name == "QtTest Watchdog")
                    return true;
            }
            return false;
        };
        // Checked before each sleep, so no such thread means no delay.
        for (int waited = 0; waited < 200 && stillRunning(); ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
#endif
}

}  // namespace orvalle
