/*
 * Keeps the player's output in step with the reader's kept choice while outputs come and go.
 * `choose` stores an id and hands it to the player; `applyKept` looks the stored id up among the
 * present outputs. `following` makes the list once and hooks its signals: Removed sets `lost_`,
 * and Changed retries `applyKept` while it is set.
 */
#include "output_choice.h"

#include "choices.h"

namespace orvalle {

using quillo::platform::AudioOutputs;

OutputChoice::OutputChoice(quillo::platform::IMediaPlayer& player, ReaderChoices& choices,
                           QObject* parent)
    : QObject(parent), player_(player), choices_(choices) {}

OutputChoice::~OutputChoice() = default;

QString OutputChoice::chosen() const {
    return choices_.output();
}

// `outputs_` is set before the handlers are connected, as they come back here through
// `defaultOutput` and `applyKept`.
AudioOutputs& OutputChoice::following() {
    if (!outputs_) {
        outputs_ = std::make_unique<AudioOutputs>();
        connections_.push_back(outputs_->Removed.connect([this](const std::string& id) {
            if (QString::fromStdString(id) != choices_.output() || lost_) return;
            lost_ = true;
            player_.setOutput(std::string(), defaultOutput());
            emit said(tr("%1 is gone: the reading goes on through the desktop's default output.")
                          .arg(name_.isEmpty() ? QString::fromStdString(id) : name_));
        }));
        // Without the `lost_` test, each change would set and announce again a kept output that
        // never went away.
        connections_.push_back(outputs_->Changed.connect([this] {
            if (lost_) applyKept(true);
        }));
    }
    return *outputs_;
}

std::vector<AudioOutputs::Output> OutputChoice::outputs() {
    return following().list();
}

std::string OutputChoice::defaultOutput() {
    for (const AudioOutputs::Output& output : following().list())
        if (output.isDefault) return output.id;
    return {};
}

// When the kept id is not listed, the player is left as it is and only `lost_` is set; an empty id
// clears it.
void OutputChoice::applyKept(bool sayIt) {
    const QString kept = choices_.output();
    for (const AudioOutputs::Output& output : following().list()) {
        if (QString::fromStdString(output.id) != kept) continue;
        player_.setOutput(output.id, std::string());
        name_ = QString::fromStdString(output.name);
        lost_ = false;
        if (sayIt) emit said(tr("Output: %1.").arg(name_));
        return;
    }
    // Not there now: the desktop's default, until it is.
    lost_ = !kept.isEmpty();
}

void OutputChoice::choose(const QString& id, const QString& name) {
    QString error;
    if (!choices_.setOutput(id, &error)) emit said(error);
    name_ = name;
    lost_ = false;
    player_.setOutput(id.toStdString(), id.isEmpty() ? defaultOutput() : std::string());
    emit said(id.isEmpty() ? tr("Output: the desktop's default.") : tr("Output: %1.").arg(name));
}

}  // namespace orvalle
