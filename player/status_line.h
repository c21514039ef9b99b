// The main window's status bar: a line of text, and which of its texts a screen reader hears. A
// new text is said, a transitional one is not, and the answer to a question is said even when it
// is the same as before; while a dialog of the window is open, in the dialog, where the screen
// reader is; after a dialog has closed, once the window is active again.
#pragma once

#include "announcer.h"

#include <QObject>
#include <QString>

class QLabel;
class QMainWindow;

namespace orvalle {

class StatusLine : public QObject {
    Q_OBJECT
  public:
    // In `window`'s status bar; `print`: every text is printed on standard output too.
    StatusLine(QMainWindow& window, bool print);

    enum class Announce { IfNew, Never, Always };
    void say(const QString& text, Announce announce = Announce::IfNew);
    // The answer to what was chosen in a dialog: said now, and again once the window is active.
    void sayOnceActive(const QString& text);
    // The window became active again after something was said while it was not: the last
    // announcement is said again.
    void sayAgainOnceActive() { sayAgain_ = true; }
    void windowActivated();
    // The list has the focus and moved to `entry`, which the screen reader has just said: the
    // status that says it plays is not said again.
    void heardInTheList(const QString& entry) { heardInTheList_ = entry; }

    QString text() const;
    Announcer* announcer() const { return announcer_; }

  private:
    QMainWindow& window_;
    bool print_;
    QLabel* label_ = nullptr;
    Announcer* announcer_ = nullptr;
    QString heardInTheList_;
    bool sayAgain_ = false;
    QString sayWhenActive_;  // an answer given while a dialog closed, said again
};

}  // namespace orvalle
