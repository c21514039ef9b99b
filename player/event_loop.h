// Where the library's events come from. The disc library's GotCD, its 50 ms timer and the load
// of a navigation file, and the playback side's bus messages, are all sources on GLib's default
// main context; they arrive only because Qt's event loop on Linux runs that context (Qt's GLib
// event dispatcher). Started with QT_NO_GLIB set, Qt runs a loop of its own and none of them
// would ever arrive.
#pragma once

namespace orvalle {

// Whether this application's event loop runs GLib's default main context.
bool glibDrivesTheEventLoop();

// Asked to leave by a signal (the session ending sends SIGTERM or SIGHUP, a terminal's Ctrl+C
// SIGINT), the program leaves as by closing its windows: a window keeps what it keeps on closing
// (the reader's place) and the program ends normally. The signals are taken through GLib's main
// context; where the event loop does not run it, they keep their default action.
void leaveCleanlyOnSignals();

// In a build with AddressSanitizer: at the program's exit, waits (at most two seconds) for the
// threads Qt starts by itself (its D-Bus connection, the X connection's event queue, QtTest's
// watchdog) to be gone. Qt frees the data it keeps for such a thread as the thread ends, which
// can come after the program's own end, where the leak check would report it half freed. To be
// called early (first thing in main): exit handlers run in the reverse order of their
// registration, so this one runs after Qt's own have stopped those threads. Elsewhere it does
// nothing.
void waitAtExitForQtThreads();

}  // namespace orvalle
