// The Skip menu's entries for the kinds of structure the reading may pass over (page numbers,
// notes, sidebars...): one for each kind the open book holds, as it says and as read so far,
// checked while it is skipped, as the session decides it.
#pragma once

#include <QObject>
#include <QString>

#include <optional>
#include <set>

class QMenu;

namespace orvalle {

class Session;

class SkipMenu : public QObject {
    Q_OBJECT
  public:
    // The entries stand before `menu`'s first separator; `session` outlives it.
    SkipMenu(QMenu* menu, Session& session);

    // The reading told what to pass over, and the entries made again for the kinds now known.
    void refresh();
    // A new book: its kinds are not known yet.
    void bookChanged();

  private:
    QMenu* menu_;
    Session& session_;
    std::optional<std::set<QString>> kindsShown_;  // those the menu has entries for
};

}  // namespace orvalle
