// Controls > Output Device: the desktop's default and the sound server's outputs, the one the
// reading goes to checked. The outputs are looked for once the menu is opened: a reader who never
// chooses one starts no device monitor.
#pragma once

#include <QObject>

class QMenu;

namespace orvalle {

class OutputChoice;

class OutputMenu : public QObject {
    Q_OBJECT
  public:
    // Fills `menu` (whose child it becomes) from `output`, which outlives it.
    OutputMenu(QMenu* menu, OutputChoice& output);

  private:
    void fill(bool lookForOutputs);

    QMenu* menu_;
    OutputChoice& output_;
};

}  // namespace orvalle
