// frmHelp: the manual in a window of its own, not modal. The manual is read again each time the
// window becomes active, so a manual edited meanwhile shows as it is now.
#pragma once

#include "layout.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace orvalle {

class FrmHelp : public QDialog {
    Q_OBJECT
  public:
    // `manualFile` empty: the manual is looked for beside the program (manual.h).
    explicit FrmHelp(QString manualFile = {});

    QPlainTextEdit* txtHelp() const { return txtHelp_; }
    QPushButton* cmdOK() const { return cmdOK_; }
    int manualReads() const { return reads_; }
    const HelpWindowLayout& layoutTwips() const { return layout_; }

  protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void Form_Activate();
    void Form_Resize();

    QString manualFile_;
    QPlainTextEdit* txtHelp_;
    QPushButton* cmdOK_;
    HelpWindowLayout layout_;
    QString shown_;  // the manual as last read into txtHelp
    int reads_ = 0;
};

}  // namespace orvalle
