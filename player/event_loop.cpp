#include "event_loop.h"

#include <QAbstractEventDispatcher>

namespace orvalle {

bool glibDrivesTheEventLoop() {
    const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    return dispatcher != nullptr && dispatcher->inherits("QEventDispatcherGlib");
}

}  // namespace orvalle
