// The player's commands, each once: where its menu entry stands, its caption, its keys and how
// they work, and what it does. The menus, the window's keys and the key describer are made from
// this one table, so a key in a menu's hint is the key that acts and the key that is described;
// the desktop's media controls run the commands that name their method, as the keys would.
#pragma once

#include <QKeyCombination>
#include <QList>
#include <QString>

#include <functional>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QObject;

namespace orvalle {

struct Command {
    // How its keys work.
    enum class Keys {
        // Wherever the focus is in the main window, with these modifiers and no others; the
        // menu's shortcut column shows the first.
        Window,
        // In the text pane alone, as a web page's keys are for a screen reader's reader.
        Text,
        // A playback button's: acts with these modifiers held, and any others too (Ctrl+Shift+Left
        // is Previous as Ctrl+Left is), when `can` says so; the menu shows `hint`.
        Button,
        // The menu entry's own shortcuts, which the toolkit handles.
        Shortcut,
    };
    // The object name of the menu it stands in; none: the menu bar's.
    const char* menu = nullptr;
    // Its entry's object name, or its menu's when it is one (`fill` makes its entries, if any);
    // none: a separator.
    const char* name = nullptr;
    QString caption;  // with its access key; "..." after a command that asks for more
    QList<QKeyCombination> keys;
    Keys how = Keys::Window;
    std::function<void()> run;
    bool checkable = false;
    // A Button command: whether its key acts now, its key's name as the menu shows it, whether
    // the key also reaches the control that has the focus, and what the describer says it does
    // (empty: its caption).
    std::function<bool()> can;
    const char* hint = nullptr;
    bool passesOn = false;
    QString described;
    // A menu, whose entries are the commands that name it; `fill` adds to it once the table's
    // entries are made.
    bool isMenu = false;
    std::function<void(QMenu*)> fill;
    // The desktop's media controls' method (MPRIS's Play, Pause, Next, Previous, Stop, Quit)
    // that runs it; none: they do not reach it.
    const char* media = nullptr;

    static Command separator(const char* menu) {
        Command command;
        command.menu = menu;
        return command;
    }
    static Command submenu(const char* menu, const char* name, const QString& caption,
                           std::function<void(QMenu*)> fill = {}) {
        Command command;
        command.menu = menu;
        command.name = name;
        command.caption = caption;
        command.isMenu = true;
        command.fill = std::move(fill);
        return command;
    }
};

class Commands {
  public:
    // Makes the menus and their entries of `table` in `bar`, in the table's order; `context`
    // (which outlives the menus) is the receiver of their triggers.
    Commands(QMenuBar* bar, std::vector<Command> table, QObject* context);

    // The command that `key` runs where the focus is (`inText`: the text pane), if any: a text
    // pane's key, then the window's and the menus' own, then the buttons'.
    const Command* find(QKeyCombination key, bool inText) const;
    QAction* action(const Command& command) const;
    // What a key does, as the key describer says it ("Ctrl+H: Next Heading"); empty: nothing
    // of this table.
    QString describe(QKeyCombination key, bool inText) const;
    // The name of a key, as the menus' hints name it where one does ("Escape", where the toolkit
    // would say "Esc"): the reader hears the same name in the menu and from the describer.
    QString keyName(QKeyCombination key) const;
    // Runs the command the media controls' `method` names, as its key would: nothing when its
    // key would not act now. False when no command answers to that method.
    bool runForMedia(const QString& method) const;
    // Appends the Button commands' hints to their captions, each after a tab.
    void addHints();
    // The key describer: each key says what it does instead of doing it.
    bool describing() const { return describing_; }
    void setDescribing(bool on) { describing_ = on; }

  private:
    std::vector<Command> table_;
    std::vector<QAction*> actions_;  // each command's entry (none for a separator or a menu)
    bool describing_ = false;
};

}  // namespace orvalle
