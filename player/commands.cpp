/*
 * Builds the menus from the command table, then finds rows in it again when a key or a media
 * control's method comes in. The constructor walks the rows once to make menus and entries, and
 * once more to let submenus with a fill function add their own. Each row leaves one slot in
 * actions_, so a row's position leads to its entry. Acting on a key and describing it both go
 * through find, so they agree on the row.
 */
#include "commands.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include <map>

namespace orvalle {

Commands::Commands(QMenuBar* bar, std::vector<Command> table, QObject* context)
    : table_(std::move(table)) {
    std::map<QString, QMenu*> menus;
    for (const Command& command : table_) {
        // An earlier submenu row must have made this menu, or at() throws std::out_of_range.
        // Entries and separators need one, as they use the pointer untested; a submenu without one
        // goes on the bar.
        QMenu* in = command.menu != nullptr ? menus.at(QString::fromLatin1(command.menu)) : nullptr;
        QAction* action = nullptr;
        if (command.name == nullptr) {
            in->addSeparator();
        } else if (command.isMenu) {
            QMenu* menu =
                in != nullptr ? in->addMenu(command.caption) : bar->addMenu(command.caption);
            menu->setObjectName(QString::fromLatin1(command.name));
            menus[menu->objectName()] = menu;
        } else {
            QString caption = command.caption;
            // The toolkit shows a shortcut's keys itself; the others are shown, and handled
            // with the window's keys, so that they work in the text pane too, which keeps some
            // keys for itself.
            if (!command.keys.isEmpty() &&
                (command.how == Command::Keys::Window || command.how == Command::Keys::Text))
                caption += QLatin1Char('\t') +
                           QKeySequence(command.keys.first()).toString(QKeySequence::NativeText);
            action = in->addAction(caption);
            action->setObjectName(QString::fromLatin1(command.name));
            action->setCheckable(command.checkable);
            if (command.how == Command::Keys::Shortcut)
                for (QKeyCombination key : command.keys)
                    action->setShortcuts(action->shortcuts() << QKeySequence(key));
            if (command.run) QObject::connect(action, &QAction::triggered, context, command.run);
        }
        // Pushed for separators and submenus too, as null, to keep actions_ in step with table_.
        actions_.push_back(action);
    }
    for (const Command& command : table_)
        if (command.fill) command.fill(menus.at(QString::fromLatin1(command.name)));
}

const Command* Commands::find(QKeyCombination key, bool inText) const {
    const auto exactly = [&](Command::Keys how) -> const Command* {
        for (const Command& command : table_)
            if (command.how == how && command.keys.contains(key)) return &command;
        return nullptr;
    };
    if (const Command* command = inText ? exactly(Command::Keys::Text) : nullptr) return command;
    if (const Command* command = exactly(Command::Keys::Window)) return command;
    if (const Command* command = exactly(Command::Keys::Shortcut)) return command;
    // Extra modifiers are ignored here, so a row for plain Left also takes Ctrl+Left: masking with
    // no modifiers gives none, which equals its own. If another Button row has Ctrl+Left, the
    // earlier of the two wins, so that one belongs above.
    for (const Command& command : table_) {
        if (command.how != Command::Keys::Button) continue;
        for (QKeyCombination own : command.keys)
            if (own.key() == key.key() &&
                (key.keyboardModifiers() & own.keyboardModifiers()) == own.keyboardModifiers())
                return &command;
    }
    return nullptr;
}

bool Commands::runForMedia(const QString& method) const {
    for (const Command& command : table_) {
        if (command.media == nullptr || method != QLatin1String(command.media)) continue;
        if (!command.can || command.can()) command.run();
        return true;
    }
    return false;
}

QAction* Commands::action(const Command& command) const {
    // The distance from the table's start is the row number, so the command must be a reference
    // into table_, as find returns, and not a copy.
    return actions_.at(static_cast<std::size_t>(&command - table_.data()));
}

QString Commands::keyName(QKeyCombination key) const {
    // A row with a hint must have at least one key, and the hint names its first key alone.
    for (const Command& command : table_)
        if (command.hint != nullptr && command.keys.first() == key)
            return QString::fromLatin1(command.hint);
    return QKeySequence(key).toString(QKeySequence::NativeText);
}

QString Commands::describe(QKeyCombination key, bool inText) const {
    const Command* command = find(key, inText);
    if (command == nullptr) return QString();
    QString what = command->described;
    if (what.isEmpty()) {
        what = command->caption;
        what.remove(QLatin1Char('&'));
        if (what.endsWith(QLatin1String("..."))) what.chop(3);
    }
    return QStringLiteral("%1: %2").arg(keyName(key), what);
}

void Commands::addHints() {
    // Adds to the text already there, so a second call would append each hint again.
    for (const Command& command : table_)
        if (command.hint != nullptr)
            if (QAction* entry = action(command))
                entry->setText(entry->text() + QLatin1Char('\t') +
                               QString::fromLatin1(command.hint));
}

}  // namespace orvalle
