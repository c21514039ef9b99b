// The sleep timer: the reading pauses after a number of minutes, or at the end of the section
// being read. A minute before, it says so; in the last ten seconds the sound and the voice fade
// out. It holds no widget: the window shows its choice, says its words and applies its fade.
#pragma once

#include "reading.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstddef>
#include <functional>
#include <optional>

namespace orvalle {

class SleepTimer : public QObject {
    Q_OBJECT

  public:
    static constexpr int kFadeMs = 10000;

    // `speed` is the reading's speed, by which the rest of a section is heard sooner.
    SleepTimer(Reading& reading, std::function<double()> speed, QObject* parent = nullptr);

    // Minutes from now, 0 for the end of the section being read (`section`, else the first one
    // read from now), nothing for off. Each choice is said.
    void set(std::optional<int> minutes, std::optional<std::size_t> section);
    std::optional<int> minutes() const { return minutes_; }

    // What the fade leaves of the sound's volume (1 when nothing fades), and what it takes off
    // the speech volume (0 to -200, the speech server's scale).
    double soundShare() const { return soundShare_; }
    int speechVolume() const { return speechVolume_; }

    // How long a minute lasts, in milliseconds: 60,000, or shorter for trying the timer out
    // (ORVALLE_SLEEP_MINUTE_SECONDS).
    static qint64 minuteMs();

  signals:
    // Words for the reader: each choice, the warning and the end.
    void said(const QString& words);
    // soundShare() changed, also back to 1 when the fade ends.
    void soundFaded();
    // speechVolume() changed, also back to 0 when the fade ends.
    void voiceFaded();
    // It has ended by itself (the time was up): it is off.
    void ended();

  private:
    void tick();
    void sleepNow();
    void endFade();
    void fadeTo(double soundShare);
    // What is left, in milliseconds; -1 when that is not known.
    qint64 msLeft() const;

    Reading& reading_;
    std::function<double()> speed_;
    QTimer tick_;
    std::optional<int> minutes_;          // the choice; 0: the end of the section
    std::optional<std::size_t> section_;  // the section it ends with
    QElapsedTimer since_;                 // since it was set, for minutes
    qint64 minute_ = 60000;               // how long its minute lasts, in milliseconds
    bool warned_ = false;                 // a minute before was said
    double soundShare_ = 1;
    int speechVolume_ = 0;
};

}  // namespace orvalle
