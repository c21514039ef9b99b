/*
 * Keeps the menu's skip entries in step with the session. A refresh first has the session update
 * its skipping, then compares the kinds it holds with those last shown: the same set only gets its
 * check marks set again, while a different set has its entries deleted and rebuilt. A click goes
 * to the session through setSkipping, and the session's skippingChanged brings another refresh.
 */
#include "skip_menu.h"

#include "session.h"

#include <QAction>
#include <QMenu>

namespace orvalle {

SkipMenu::SkipMenu(QMenu* menu, Session& session) : QObject(menu), menu_(menu), session_(session) {
    connect(&session, &Session::skippingChanged, this, &SkipMenu::refresh);
    refresh();
}

void SkipMenu::bookChanged() {
    // An empty optional equals no set, not even an empty one, so the refresh that follows rebuilds
    // the entries in any case.
    kindsShown_.reset();
    refresh();
}

void SkipMenu::refresh() {
    session_.updateSkipping();
    const std::set<QString>& kindsHeld = session_.kindsHeld();
    if (kindsShown_ == kindsHeld) {
        // setChecked does not emit triggered, so setting the marks here does not call setSkipping.
        for (QAction* action : menu_->actions())
            if (action->isCheckable())
                action->setChecked(session_.skips(action->data().toString()));
        return;
    }
    kindsShown_ = kindsHeld;
    // The entries are made again in the menu's order, for the kinds this book holds.
    for (QAction* action : menu_->actions())
        if (action->isCheckable() || action->objectName() == QLatin1String("mnuSkipNothing"))
            delete action;
    // The kinds stand before the menu's first separator.
    QAction* end = menu_->actions().value(0);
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
        auto* action = new QAction(caption(name), menu_);
        // The kind's name after "mnuSkip", as the menu's other entries are named.
        action->setObjectName(QStringLiteral("mnuSkip") + name.left(1).toUpper() + name.mid(1));
        action->setData(name);
        // Being checkable is also how refresh() finds the entries to delete, so other checkable
        // actions in this menu would be deleted with them.
        action->setCheckable(true);
        action->setChecked(session_.skips(name));
        connect(action, &QAction::triggered, this,
                [this, name](bool checked) { session_.setSkipping(name, checked); });
        // With no other action in the menu, end is null and the entry is appended.
        menu_->insertAction(end, action);
    }
    if (!any) {
        auto* nothing = new QAction(tr("Nothing to Skip in This Book"), menu_);
        nothing->setObjectName(QStringLiteral("mnuSkipNothing"));
        nothing->setEnabled(false);
        menu_->insertAction(end, nothing);
    }
}

}  // namespace orvalle
