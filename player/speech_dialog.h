// Voice > Speech Settings: the voice (those for the book's language first), rate, pitch and
// volume of the synthetic speech, a sentence to try them, and the speech server's own again.
// Each change is reported as it is made, to be applied to what is spoken next and kept.
#pragma once

#include "speech_engine.h"

#include <QDialog>
#include <QJsonValue>

#include <string>
#include <vector>

class QComboBox;
class QSpinBox;

namespace orvalle {

class SpeechDialog : public QDialog {
    Q_OBJECT
  public:
    // `now`: the reader's settings as chosen (the sleep timer's fade aside).
    SpeechDialog(std::vector<quillo::platform::ISpeechEngine::Voice> voices,
                 const std::string& bookLanguage,
                 const quillo::platform::ISpeechEngine::Settings& now, QWidget* parent);
    // Shows the server's own voice and settings, without reporting them as changes.
    void showDefaults();

  signals:
    // A choice changed: "voice" (undefined for the one chosen by the book's language), "rate",
    // "pitch" or "volume".
    void chosen(const QString& name, const QJsonValue& value);
    void tryAsked();
    void defaultsAsked();

  private:
    QComboBox* voice_;
    QSpinBox* rate_;
    QSpinBox* pitch_;
    QSpinBox* volume_;
};

}  // namespace orvalle
