// Announcements that a screen reader speaks without being asked: the status texts and the
// answers of commands. A label's new text is not spoken unless it has the focus, so each
// announcement goes through an accessible object of its own.
#pragma once

#include <QString>
#include <QWidget>

namespace orvalle {

class Announcer : public QWidget {
    Q_OBJECT
  public:
    // Lives inside `statusBar`, takes no room and draws nothing.
    explicit Announcer(QWidget* statusBar);

    // Has `text` spoken now. An empty text says nothing.
    void announce(const QString& text);

    // What was last announced: the accessible name.
    QString text() const { return text_; }

  signals:
    void announced(const QString& text);

  private:
    QString text_;
};

// Gives Announcer objects their accessible role. Called once, before any window is shown.
void installAnnouncerAccessibility();

}  // namespace orvalle
