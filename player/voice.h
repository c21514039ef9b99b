// The reader's voice and rest, without a window: the speech settings the book's text is read in
// (kept), the text read with synthetic speech in place of the recordings, the pauses after
// headings and paragraphs, and the sleep timer, whose fade lowers the sound and the voice.
#pragma once

#include "sleep_timer.h"

#include "speech_engine.h"

#include <QJsonValue>
#include <QObject>
#include <QString>

#include <optional>

namespace orvalle {

class ReaderChoices;
class Session;

class Voice : public QObject {
    Q_OBJECT
  public:
    // `speech` speaks the phrases that have text and no recording (none: there is no speech);
    // it, the reading, the session and the choices outlive the voice.
    Voice(quillo::platform::ISpeechEngine* speech, Reading& reading, Session& session,
          ReaderChoices& choices, QObject* parent = nullptr);

    quillo::platform::ISpeechEngine* speech() const { return speech_; }
    // The kept choices, applied at start.
    void applyChoices();
    // The voice the reader chose (`faded`: less what the sleep timer's fade takes off).
    quillo::platform::ISpeechEngine::Settings settings(bool faded = true) const;
    // A speech setting ("voice", "rate", "pitch", "volume") kept and applied; false, said, when
    // it cannot be kept.
    bool setChoice(const QString& name, const QJsonValue& value);
    // The speech server's own voice again; false, said, when it cannot be kept.
    bool forgetVoice();
    // A sentence in the chosen voice, unless the book is being read in it.
    void tryVoice(const std::string& language);
    // Reads `text` alone in the chosen voice, in `language` (the book's), the reading paused
    // first; then nothing more is read.
    void readAloud(const QString& text, const std::string& language);

    bool readsText() const;
    void setReadsText(bool on);
    // 0 none, 1 short, 2 long.
    int pauseLength() const { return pauseLength_; }
    void setPauseLength(int length);

    // After `minutes`, or at the end of the section (0); none: off. The next choice goes through
    // them in order, then off.
    void setSleepTimer(std::optional<int> minutes);
    void nextSleepChoice();
    std::optional<int> sleepTimer() const { return sleep_.minutes(); }
    // The sleep timer's choices, in minutes; 0 is the end of the section.
    static constexpr int kSleepMinutes[] = {15, 30, 45, 60, 90, 0};

  signals:
    void said(const QString& text);
    // What the menus show checked may have changed.
    void changed();

  private:
    quillo::platform::ISpeechEngine* speech_;
    Reading& reading_;
    Session& session_;
    ReaderChoices& choices_;
    SleepTimer sleep_;
    int pauseLength_ = 1;
};

}  // namespace orvalle
