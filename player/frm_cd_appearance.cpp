// View > Text Appearance: the text pane's appearance as the reader chooses it, kept.
#include "appearance_dialog.h"
#include "choices.h"
#include "frm_cd.h"

namespace orvalle {

// Puts an appearance on the text pane and, if it is to be kept, stores it in the choices. The
// dialog reports changes back through the same method while it is still open, so the pane follows
// them at once.
void FrmCD::setAppearance(const TextAppearance& shown, bool keep) {
    txtText()->setAppearance(shown);
    if (!keep) return;
    QString error;
    // An appearance equal to the default one is stored as an empty object, not as its values.
    if (!choices_->setTextAppearance(shown == TextAppearance() ? QJsonObject() : shown.toJson(),
                                     &error))
        status_->say(error, Announce::Always);
}

void FrmCD::showTextAppearance() {
    AppearanceDialog dialog(txtText()->appearance(), this);
    connect(&dialog, &AppearanceDialog::changed, this,
            [this](const TextAppearance& shown, bool defaults) {
                setAppearance(shown, true);
                if (defaults)
                    status_->say(tr("The text is shown as the desktop shows it again."),
                                 Announce::Always);
            });
    dialog.exec();
}

}  // namespace orvalle
