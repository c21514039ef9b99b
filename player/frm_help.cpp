#include "frm_help.h"

#include "icon.h"
#include "manual.h"
#include "twips.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>

namespace orvalle {

FrmHelp::FrmHelp(QString manualFile)
    : QDialog(nullptr),
      manualFile_(std::move(manualFile)),
      txtHelp_(new QPlainTextEdit(this)),
      cmdOK_(new QPushButton(tr("OK"), this)) {
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(tr("Orvalle Daisy Help"));
    setWindowIcon(programIcon());
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    txtHelp_->setObjectName(QStringLiteral("txtHelp"));
    txtHelp_->setAccessibleName(tr("Manual"));
    txtHelp_->setReadOnly(true);
    txtHelp_->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    txtHelp_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtHelp_->setTabChangesFocus(true);
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    // Enter and Escape both close: OK is the default button, and Escape rejects the dialog.
    cmdOK_->setDefault(true);
    connect(cmdOK_, &QPushButton::clicked, this, &QDialog::close);
    resize(twipsToPixels(*this, 4680), twipsToPixels(*this, 3345));
}

bool FrmHelp::event(QEvent* event) {
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::WindowActivate) Form_Activate();
    return handled;
}

void FrmHelp::Form_Activate() {
    const QString path =
        manualFile_.isEmpty() ? manualPath(QCoreApplication::applicationDirPath()) : manualFile_;
    ++reads_;
    // A manual that cannot be read leaves the text as it was. One that has not changed is not
    // set again, so the reader's place in it stays where it was.
    if (const auto text = readManual(path); text && *text != shown_) {
        shown_ = *text;
        txtHelp_->setPlainText(shown_);
    }
    txtHelp_->setFocus(Qt::ActiveWindowFocusReason);
}

void FrmHelp::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    Form_Resize();
}

void FrmHelp::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) Form_Resize();
}

void FrmHelp::Form_Resize() {
    const QRect outer = frameGeometry();
    arrangeHelpWindow(layout_, pixelsToTwips(*this, width()), pixelsToTwips(*this, height()),
                      pixelsToTwips(*this, outer.width()), pixelsToTwips(*this, outer.height()),
                      isMinimized());
    placeInTwips(*txtHelp_, layout_.txtHelp);
    placeInTwips(*cmdOK_, layout_.cmdOK);
}

}  // namespace orvalle
