// The main window's Skip menu: the structures the reading passes over (page numbers, notes,
// sidebars...), as the Session decides them, with an entry for each kind the book holds.
#include "frm_cd.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace orvalle {

void FrmCD::refreshSkipping() {
    if (skipMenu_ == nullptr) skipMenu_ = findChild<QMenu*>(QStringLiteral("mnuSkip"));
    if (skipMenu_ == nullptr) return;
    session_.updateSkipping();
    const std::set<QString>& kindsHeld = session_.kindsHeld();
    if (kindsShown_ == kindsHeld) {
        for (QAction* action : skipMenu_->actions())
            if (action->isCheckable())
                action->setChecked(session_.skips(action->data().toString()));
        return;
    }
    kindsShown_ = kindsHeld;
    // The entries are made again in the menu's order, for the kinds this book holds.
    for (QAction* action : skipMenu_->actions())
        if (action->isCheckable() || action->objectName() == QLatin1String("mnuSkipNothing"))
            delete action;
    // The kinds stand before the menu's first separator.
    QAction* end = skipMenu_->actions().value(0);
    const auto caption = [this](const QString& kind) {
        if (kind == QLatin1String("pagenumber")) return tr("&Page Numbers");
        if (kind == QLatin1String("note")) return tr("&Notes and Note References");
        if (kind == QLatin1String("sidebar")) return tr("&Sidebars");
        if (kind == QLatin1String("prodnote")) return tr("P&roducer's Notes");
        if (kind == QLatin1String("annotation")) return tr("&Annotations");
        return tr("Line N&umbers");
    };
    bool any = false;
    for (const QString& name : Session::skipKinds()) {
        if (kindsHeld.count(name) == 0) continue;
        any = true;
        auto* action = new QAction(caption(name), skipMenu_);
        // The kind's name after "mnuSkip", as the menu's other entries are named.
        action->setObjectName(QStringLiteral("mnuSkip") + name.left(1).toUpper() + name.mid(1));
        action->setData(name);
        action->setCheckable(true);
        action->setChecked(session_.skips(name));
        connect(action, &QAction::triggered, this,
                [this, name](bool checked) { session_.setSkipping(name, checked); });
        skipMenu_->insertAction(end, action);
    }
    if (!any) {
        auto* nothing = new QAction(tr("Nothing to Skip in This Book"), skipMenu_);
        nothing->setObjectName(QStringLiteral("mnuSkipNothing"));
        nothing->setEnabled(false);
        skipMenu_->insertAction(end, nothing);
    }
}

}  // namespace orvalle
