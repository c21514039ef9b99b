// The text pane's appearance: the reader's typeface, size, spacing, margins, line length,
// colours and the emphasis of the phrase being read, as chosen in View > Text Appearance and
// kept.
#include "appearance_dialog.h"
#include "choices.h"
#include "frm_cd.h"

#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <cmath>

namespace orvalle {

// The text pane, whose margins around its text the window sets to keep lines short.
class TextPane : public QPlainTextEdit {
  public:
    explicit TextPane(QWidget* parent) : QPlainTextEdit(parent) {
        // The margins beside the text are the text's ground too.
        setBackgroundRole(QPalette::Base);
        setAutoFillBackground(true);
    }
    using QPlainTextEdit::setViewportMargins;

    // Scrolls the paragraph `number` to the top when any of it is out of view.
    void keepInView(int number) {
        const QTextBlock block = document()->findBlockByNumber(number);
        if (!block.isValid()) return;
        const QRectF phrase = blockBoundingGeometry(block).translated(contentOffset());
        const QRectF shown = viewport()->rect();
        if (phrase.top() < shown.top() || phrase.bottom() > shown.bottom())
            verticalScrollBar()->setValue(block.firstLineNumber());
    }
};

void FrmCD::keepInView(int block) {
    static_cast<TextPane*>(txtText_)->keepInView(block);
}

QPlainTextEdit* FrmCD::makeTextPane(QWidget* parent) {
    return new TextPane(parent);
}

void FrmCD::applyAppearance() {
    txtText_->setPalette(appearance_.palette());
    txtText_->document()->setDocumentMargin(appearance_.margin);
    applyZoom();  // the font, and the line length in it
    applyLineSpacing();
    applyTextMarks();
}

void FrmCD::applyLineSpacing() {
    // Every paragraph of the pane, as each section's text comes in too.
    QTextCursor all(txtText_->document());
    all.select(QTextCursor::Document);
    QTextBlockFormat spacing;
    spacing.setLineHeight(appearance_.lineSpacingPercent, QTextBlockFormat::ProportionalHeight);
    all.mergeBlockFormat(spacing);
}

void FrmCD::applyLineLength() {
    // Lines of at most so many characters, the text in the middle of a wider pane.
    int side = 0;
    if (appearance_.lineLength > 0) {
        const QFontMetricsF metrics(txtText_->font());
        const double wanted =
            appearance_.lineLength * metrics.averageCharWidth() + 2 * appearance_.margin;
        const int room = txtText_->width() - 2 * txtText_->frameWidth() -
                         txtText_->verticalScrollBar()->sizeHint().width();
        side = std::max(0, static_cast<int>((room - wanted) / 2));
    }
    static_cast<TextPane*>(txtText_)->setViewportMargins(side, 0, side, 0);
}

void FrmCD::setAppearance(const TextAppearance& shown, bool keep) {
    appearance_ = shown;
    applyAppearance();
    if (!keep) return;
    QString error;
    if (!choices_->setTextAppearance(shown == TextAppearance() ? QJsonObject() : shown.toJson(),
                                     &error))
        setStatusText(error, Announce::Always);
}

void FrmCD::showTextAppearance() {
    AppearanceDialog dialog(appearance_, this);
    connect(&dialog, &AppearanceDialog::changed, this,
            [this](const TextAppearance& shown, bool defaults) {
                setAppearance(shown, true);
                if (defaults)
                    setStatusText(tr("The text is shown as the desktop shows it again."),
                                  Announce::Always);
            });
    dialog.exec();
}

}  // namespace orvalle
