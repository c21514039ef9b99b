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

    // What was last announced.
    QString text() const { return text_; }
    // What this notification says, its accessible name: the last announcement it made itself.
    QString shown() const { return shown_; }

  signals:
    void announced(const QString& text);

  private:
    // A second notification beside the first, which says every other announcement: a screen
    // reader that is given two of one object's notifications at once keeps only the last.
    struct Twin {};
    Announcer(QWidget* parent, Twin);
    void appear(const QString& text);

    QString text_;
    QString shown_;
    Announcer* twin_ = nullptr;
    bool twinNext_ = false;
};

// Gives Announcer objects their accessible role. Called once, before any window is shown.
void installAnnouncerAccessibility();

}  // namespace orvalle
