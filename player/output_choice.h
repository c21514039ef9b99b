// The sound server's output the reading goes to: the one the reader chose (kept), or the
// desktop's default. An output that goes away while it is used hands the reading to the
// default, and the reading comes back to it when it does. Without widgets: the window's
// Output Device menu lists what `outputs()` has and calls `choose`.
#pragma once

#include "audio_outputs.h"
#include "media_player.h"

#include <QObject>
#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace orvalle {

class ReaderChoices;

class OutputChoice : public QObject {
    Q_OBJECT
  public:
    OutputChoice(quillo::platform::IMediaPlayer& player, ReaderChoices& choices,
                 QObject* parent = nullptr);
    ~OutputChoice() override;

    // The reader's kept output, when it is there (`sayIt`: said); else the desktop's default
    // until it comes.
    void applyKept(bool sayIt = false);
    // The output the reading goes to from now on (empty: the desktop's default), kept; `name`
    // as the desktop shows it, said.
    void choose(const QString& id, const QString& name);
    // The outputs there are now; the first call starts following them.
    std::vector<quillo::platform::AudioOutputs::Output> outputs();
    // The output chosen (empty: the desktop's default), and whether it is gone for now.
    QString chosen() const;
    bool lost() const { return lost_; }

  signals:
    void said(const QString& text);

  private:
    quillo::platform::AudioOutputs& following();
    std::string defaultOutput();

    quillo::platform::IMediaPlayer& player_;
    ReaderChoices& choices_;
    std::unique_ptr<quillo::platform::AudioOutputs> outputs_;  // looked for once first wanted
    std::vector<quillo::platform::Connection> connections_;
    QString name_;       // the output chosen, as the desktop shows it
    bool lost_ = false;  // ... is not there: the reading goes to the default meanwhile
};

}  // namespace orvalle
