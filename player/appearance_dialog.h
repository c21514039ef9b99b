// View > Text Appearance: the reader's typeface, size, spacing, margins, line length, colours
// and the emphasis of the phrase being read. Each change is reported as it is made, so that the
// text shows it at once.
#pragma once

#include "text_appearance.h"

#include <QDialog>

namespace orvalle {

class AppearanceDialog : public QDialog {
    Q_OBJECT
  public:
    AppearanceDialog(const TextAppearance& current, QWidget* parent);

  signals:
    // The appearance as the dialog now shows it; `defaults` when Defaults put it back.
    void changed(const TextAppearance& shown, bool defaults);
};

}  // namespace orvalle
