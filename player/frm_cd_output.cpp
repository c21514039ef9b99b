// The sound server's outputs: the reading goes to the one the reader chose (kept), or follows
// the desktop's default; an output that goes away while it is used hands the reading to the
// default, and it comes back there when the output does.
#include "audio_outputs.h"
#include "choices.h"
#include "frm_cd.h"

#include <QActionGroup>
#include <QMenu>

namespace orvalle {

using quillo::platform::AudioOutputs;

void FrmCD::buildOutputMenu() {
    auto* controls = findChild<QMenu*>(QStringLiteral("mnuControls"));
    QMenu* menu = controls->addMenu(tr("&Output Device"));
    menu->setObjectName(QStringLiteral("mnuControlsOutput"));
    fillOutputMenu(menu, false);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { fillOutputMenu(menu, true); });
    // A kept choice holds from the start, when that output is there.
    if (!choices_->output().isEmpty()) applyOutput();
}

AudioOutputs& FrmCD::outputs() {
    if (!outputs_) {
        outputs_ = std::make_unique<AudioOutputs>();
        outputConnections_.push_back(outputs_->Removed.connect([this](const std::string& id) {
            if (QString::fromStdString(id) != choices_->output() || outputLost_) return;
            outputLost_ = true;
            wmp_->setOutput(std::string(), defaultOutput());
            setStatusText(
                tr("%1 is gone: the reading goes on through the desktop's default output.")
                    .arg(outputName_.isEmpty() ? QString::fromStdString(id) : outputName_),
                Announce::Always);
        }));
        outputConnections_.push_back(outputs_->Changed.connect([this] {
            if (outputLost_) applyOutput(true);
        }));
    }
    return *outputs_;
}

std::string FrmCD::defaultOutput() {
    for (const AudioOutputs::Output& output : outputs().list())
        if (output.isDefault) return output.id;
    return {};
}

void FrmCD::applyOutput(bool sayIt) {
    const QString chosen = choices_->output();
    for (const AudioOutputs::Output& output : outputs().list()) {
        if (QString::fromStdString(output.id) != chosen) continue;
        wmp_->setOutput(output.id, std::string());
        outputName_ = QString::fromStdString(output.name);
        outputLost_ = false;
        if (sayIt) setStatusText(tr("Output: %1.").arg(outputName_), Announce::Always);
        return;
    }
    // Not there now: the desktop's default, until it is.
    outputLost_ = !chosen.isEmpty();
}

void FrmCD::chooseOutput(const QString& id, const QString& name) {
    QString error;
    if (!choices_->setOutput(id, &error)) setStatusText(error, Announce::Always);
    outputName_ = name;
    outputLost_ = false;
    wmp_->setOutput(id.toStdString(), id.isEmpty() ? defaultOutput() : std::string());
    setStatusText(id.isEmpty() ? tr("Output: the desktop's default.") : tr("Output: %1.").arg(name),
                  Announce::Always);
}

void FrmCD::fillOutputMenu(QMenu* menu, bool lookForOutputs) {
    menu->clear();
    auto* group = new QActionGroup(menu);
    const QString chosen = choices_->output();
    QAction* desktop = menu->addAction(tr("&Desktop's Default"));
    desktop->setObjectName(QStringLiteral("mnuControlsOutputDefault"));
    desktop->setCheckable(true);
    desktop->setChecked(chosen.isEmpty() || outputLost_);
    group->addAction(desktop);
    connect(desktop, &QAction::triggered, this, [this] { chooseOutput(QString(), QString()); });
    // The outputs are looked for once the menu is opened: a reader who never chooses one starts
    // no device monitor.
    if (!lookForOutputs) return;
    int number = 0;
    for (const AudioOutputs::Output& output : outputs().list()) {
        const QString name = QString::fromStdString(output.name);
        const QString id = QString::fromStdString(output.id);
        // Numbered, so that each has a key of its own whatever its name.
        QAction* entry = menu->addAction(number < 9 ? tr("&%1 %2").arg(++number).arg(name) : name);
        entry->setCheckable(true);
        entry->setChecked(!outputLost_ && id == chosen);
        group->addAction(entry);
        connect(entry, &QAction::triggered, this, [this, id, name] { chooseOutput(id, name); });
    }
}

}  // namespace orvalle
