/*
 * Rebuilds the menu from `OutputChoice` each time it is about to show, so the entries and the
 * check mark match the outputs of that moment. Triggering an entry only calls `choose`.
 */
#include "output_menu.h"

#include "output_choice.h"

#include <QActionGroup>
#include <QMenu>

namespace orvalle {

using quillo::platform::AudioOutputs;

OutputMenu::OutputMenu(QMenu* menu, OutputChoice& output)
    : QObject(menu), menu_(menu), output_(output) {
    fill(false);
    connect(menu, &QMenu::aboutToShow, this, [this] { fill(true); });
}

void OutputMenu::fill(bool lookForOutputs) {
    menu_->clear();
    auto* group = new QActionGroup(menu_);
    const QString chosen = output_.chosen();
    QAction* desktop = menu_->addAction(tr("&Desktop's Default"));
    desktop->setObjectName(QStringLiteral("mnuControlsOutputDefault"));
    desktop->setCheckable(true);
    // While the chosen output is lost its id is still kept, so the mark moves here and no entry
    // below is checked.
    desktop->setChecked(chosen.isEmpty() || output_.lost());
    group->addAction(desktop);
    connect(desktop, &QAction::triggered, this, [this] { output_.choose(QString(), QString()); });
    if (!lookForOutputs) return;
    // Stops at 9: the ninth output gets "&9", the tenth and later ones their plain name.
    int number = 0;
    for (const AudioOutputs::Output& output : output_.outputs()) {
        const QString name = QString::fromStdString(output.name);
        const QString id = QString::fromStdString(output.id);
        // Numbered, so that each has a key of its own whatever its name.
        QAction* entry = menu_->addAction(number < 9 ? tr("&%1 %2").arg(++number).arg(name) : name);
        entry->setCheckable(true);
        entry->setChecked(!output_.lost() && id == chosen);
        group->addAction(entry);
        // `id` and `name` are captured by value, since the loop's variables are gone when the
        // entry is triggered.
        connect(entry, &QAction::triggered, this, [this, id, name] { output_.choose(id, name); });
    }
}

}  // namespace orvalle
