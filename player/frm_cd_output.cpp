// Controls > Output Device: the sound server's outputs, the one the reading goes to checked.
#include "choices.h"
#include "frm_cd.h"
#include "output_choice.h"

#include <QActionGroup>
#include <QMenu>

namespace orvalle {

using quillo::platform::AudioOutputs;

void FrmCD::chooseOutput(const QString& id, const QString& name) {
    output_->choose(id, name);
}

void FrmCD::fillOutputMenu(QMenu* menu, bool lookForOutputs) {
    menu->clear();
    auto* group = new QActionGroup(menu);
    const QString chosen = choices_->output();
    QAction* desktop = menu->addAction(tr("&Desktop's Default"));
    desktop->setObjectName(QStringLiteral("mnuControlsOutputDefault"));
    desktop->setCheckable(true);
    desktop->setChecked(chosen.isEmpty() || output_->lost());
    group->addAction(desktop);
    connect(desktop, &QAction::triggered, this, [this] { chooseOutput(QString(), QString()); });
    // The outputs are looked for once the menu is opened: a reader who never chooses one starts
    // no device monitor.
    if (!lookForOutputs) return;
    int number = 0;
    for (const AudioOutputs::Output& output : output_->outputs()) {
        const QString name = QString::fromStdString(output.name);
        const QString id = QString::fromStdString(output.id);
        // Numbered, so that each has a key of its own whatever its name.
        QAction* entry = menu->addAction(number < 9 ? tr("&%1 %2").arg(++number).arg(name) : name);
        entry->setCheckable(true);
        entry->setChecked(!output_->lost() && id == chosen);
        group->addAction(entry);
        connect(entry, &QAction::triggered, this, [this, id, name] { chooseOutput(id, name); });
    }
}

}  // namespace orvalle
