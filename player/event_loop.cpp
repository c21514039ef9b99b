#include "event_loop.h"

#include <glib-unix.h>

#include <QAbstractEventDispatcher>
#include <QApplication>

#include <csignal>

namespace orvalle {

bool glibDrivesTheEventLoop() {
    const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    return dispatcher != nullptr && dispatcher->inherits("QEventDispatcherGlib");
}

void leaveCleanlyOnSignals() {
    if (!glibDrivesTheEventLoop()) return;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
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

}  // namespace orvalle
