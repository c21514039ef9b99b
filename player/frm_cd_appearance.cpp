// The text pane's appearance: the reader's typeface, size, spacing, margins, line length,
// colours and the emphasis of the phrase being read, chosen in one dialog and kept.
#include "announcer.h"
#include "choices.h"
#include "frm_cd.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QFormLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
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
        // A background role alone paints nothing. The fill has to be on for the strips outside the
        // viewport, which applyLineLength() widens, to take the Base colour.
        setAutoFillBackground(true);
    }
    using QPlainTextEdit::setViewportMargins;

    // Scrolls the paragraph `number` to the top when any of it is out of view.
    void keepInView(int number) {
        // A number past the last paragraph, or below zero, gives an invalid block, and the pane
        // then stays where it is.
        const QTextBlock block = document()->findBlockByNumber(number);
        if (!block.isValid()) return;
        // Block geometry is in the document's coordinates. Moving it by contentOffset() puts it in
        // the viewport's, so that it can be compared with the viewport's rectangle.
        const QRectF phrase = blockBoundingGeometry(block).translated(contentOffset());
        const QRectF shown = viewport()->rect();
        // The vertical scroll bar of a QPlainTextEdit counts lines, not pixels, so the block's
        // first line number is the value that puts it at the top. A paragraph taller than the pane
        // fails one of the two tests wherever it stands and is put at the top on each call.
        if (phrase.top() < shown.top() || phrase.bottom() > shown.bottom())
            verticalScrollBar()->setValue(block.firstLineNumber());
    }
};

// The cast is unchecked here and in applyLineLength(), so txtText_ has to be a pane that
// makeTextPane() returned.
void FrmCD::keepInView(int block) {
    static_cast<TextPane*>(txtText_)->keepInView(block);
}

// Returned as the base class, so that callers need not know TextPane. The parent owns the pane.
QPlainTextEdit* FrmCD::makeTextPane(QWidget* parent) {
    return new TextPane(parent);
}

// The order matters: the line length is measured in the pane's font, so the font has to be set
// before the side margins are worked out.
void FrmCD::applyAppearance() {
    txtText_->setPalette(appearance_.palette());
    txtText_->document()->setDocumentMargin(appearance_.margin);
    applyZoom();  // the font, and the line length in it
    applyLineSpacing();
    applyTextMarks();
}

// Merging a block format changes the paragraphs that are in the document at that moment. Text put
// in later with a format of its own does not have the spacing until this runs again.
void FrmCD::applyLineSpacing() {
    // Every paragraph of the pane, as each section's text comes in too.
    QTextCursor all(txtText_->document());
    all.select(QTextCursor::Document);
    // Only the line height is set in this format, and a merge leaves the paragraphs' other
    // properties, such as alignment, as they were.
    QTextBlockFormat spacing;
    spacing.setLineHeight(appearance_.lineSpacingPercent, QTextBlockFormat::ProportionalHeight);
    all.mergeBlockFormat(spacing);
}

// With 60 characters of 8 pixels on average and a margin of 4, the text wants 60 * 8 + 2 * 4 = 488
// pixels. In a room of 1000 each side gets (1000 - 488) / 2 = 256. A line length of 0 sets no
// limit and leaves both sides at 0.
void FrmCD::applyLineLength() {
    // Lines of at most so many characters, the text in the middle of a wider pane.
    int side = 0;
    if (appearance_.lineLength > 0) {
        const QFontMetricsF metrics(txtText_->font());
        // The document's own margin lies inside the viewport, so it is added on both sides.
        // Otherwise the lines would come out shorter than asked.
        const double wanted =
            appearance_.lineLength * metrics.averageCharWidth() + 2 * appearance_.margin;
        // Measured from the whole widget, not the viewport, which is already narrowed by the
        // margins of an earlier call. The scroll bar's width is taken off whether or not it is
        // showing, so its coming and going does not alter the result.
        const int room = txtText_->width() - 2 * txtText_->frameWidth() -
                         txtText_->verticalScrollBar()->sizeHint().width();
        // In a pane narrower than the wanted line the difference is negative. It becomes 0, and
        // the text uses all the width there is.
        side = std::max(0, static_cast<int>((room - wanted) / 2));
    }
    // Called with 0 as well, which takes away the margins of an earlier, shorter line length.
    static_cast<TextPane*>(txtText_)->setViewportMargins(side, 0, side, 0);
}

// The look changes before it is saved. When saving fails the new look stays on the screen and the
// reader is told the error. With `keep` false nothing is written.
void FrmCD::setAppearance(const TextAppearance& shown, bool keep) {
    appearance_ = shown;
    applyAppearance();
    if (!keep) return;
    QString error;
    // The default look is handed over as an empty object, not as its values spelled out.
    if (!choices_->setTextAppearance(shown == TextAppearance() ? QJsonObject() : shown.toJson(),
                                     &error))
        setStatusText(error, Announce::Always);
}

void FrmCD::showTextAppearance() {
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("dlgAppearance"));
    dialog.setWindowTitle(tr("Text Appearance"));
    new Announcer(&dialog);
    auto* form = new QFormLayout(&dialog);
    // Keys and texts are paired by position, so both lists need the same order and length. The key
    // is held as the item's data and is what gets saved; the translated text is only shown.
    const auto choice = [&](const char* name, const QStringList& keys, const QStringList& texts,
                            const QString& current) {
        auto* box = new QComboBox(&dialog);
        box->setObjectName(QLatin1String(name));
        for (int i = 0; i < keys.size(); ++i) box->addItem(texts[i], keys[i]);
        // findData() gives -1 for a key that is not in the list, such as a typeface no longer
        // installed, and the first entry is chosen instead.
        box->setCurrentIndex(std::max(0, box->findData(current)));
        return box;
    };
    const auto number = [&](const char* name, int least, int most, int step, int value,
                            const QString& suffix) {
        auto* box = new QSpinBox(&dialog);
        box->setObjectName(QLatin1String(name));
        // The range goes before the value, because a spin box cuts a value to its present range.
        // Under Qt's initial limit of 99, a size of 150 would become 99.
        box->setRange(least, most);
        box->setSingleStep(step);
        box->setValue(value);
        box->setSuffix(suffix);
        return box;
    };
    QComboBox* colours = choice("cboColours", TextAppearance::colourPresets(),
                                {tr("The desktop's"), tr("Black on white"), tr("White on black"),
                                 tr("Yellow on black"), tr("Sepia")},
                                appearance_.colours);
    // The desktop's typeface stands ahead of the installed ones. Both the fallback in choice() and
    // the Defaults button count on finding it at index 0.
    QStringList families{QString()};
    QStringList familyNames{tr("The desktop's")};
    for (const QString& family : QFontDatabase::families()) {
        families << family;
        familyNames << family;
    }
    QComboBox* family = choice("cboTypeface", families, familyNames, appearance_.family);
    QSpinBox* size = number("spnSize", 50, 400, 10, appearance_.sizePercent, tr(" %"));
    auto* bold = new QCheckBox(tr("&Bold"), &dialog);
    bold->setObjectName(QStringLiteral("chkBold"));
    bold->setChecked(appearance_.bold);
    QSpinBox* lineSpacing =
        number("spnLineSpacing", 100, 300, 10, appearance_.lineSpacingPercent, tr(" %"));
    QSpinBox* wordSpacing =
        number("spnWordSpacing", 0, 40, 1, appearance_.wordSpacing, tr(" pixels"));
    QSpinBox* letterSpacing =
        number("spnLetterSpacing", 100, 200, 5, appearance_.letterSpacingPercent, tr(" %"));
    QSpinBox* margin = number("spnMargin", 0, 200, 4, appearance_.margin, tr(" pixels"));
    QSpinBox* lineLength =
        number("spnLineLength", 0, 400, 5, appearance_.lineLength, tr(" characters"));
    // Qt shows this text in place of the number when the box is at its minimum, here 0, which
    // applyLineLength() takes as no limit.
    lineLength->setSpecialValueText(tr("The pane's width"));
    auto* emphasis = new QCheckBox(tr("E&mphasise the phrase being read"), &dialog);
    emphasis->setObjectName(QStringLiteral("chkEmphasis"));
    emphasis->setChecked(appearance_.emphasis);
    QComboBox* style =
        choice("cboEmphasisStyle", TextAppearance::emphasisStyles(),
               {tr("Background"), tr("Underline"), tr("Bold")}, appearance_.emphasisStyle);
    QComboBox* colour = choice("cboEmphasisColour", TextAppearance::emphasisColours(),
                               {tr("The text's colours reversed"), tr("Yellow"), tr("Light blue"),
                                tr("Light green"), tr("Pink")},
                               appearance_.emphasisColour);
    // Each label becomes the buddy of its field, so its underlined letter moves the focus there.
    // The letters differ throughout the form, and a new row needs one not yet taken.
    form->addRow(tr("Colo&urs:"), colours);
    form->addRow(tr("&Typeface:"), family);
    form->addRow(tr("&Size:"), size);
    form->addRow(bold);
    form->addRow(tr("&Line spacing:"), lineSpacing);
    form->addRow(tr("&Word spacing:"), wordSpacing);
    form->addRow(tr("Lette&r spacing:"), letterSpacing);
    form->addRow(tr("M&argins:"), margin);
    form->addRow(tr("Line le&ngth:"), lineLength);
    form->addRow(emphasis);
    form->addRow(tr("Emphasis st&yle:"), style);
    form->addRow(tr("Emphasis c&olour:"), colour);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    QPushButton* defaults = buttons->addButton(tr("&Defaults"), QDialogButtonBox::ResetRole);
    form->addRow(buttons);
    // Closing has nothing to save or undo, since each change has been applied already.
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    // Each change shows at once and is kept.
    const auto changed = [&, this] {
        // The whole appearance is read from the controls, not just the one that changed. A setting
        // without a line here would go back to its default at the first change of another.
        TextAppearance shown;
        shown.colours = colours->currentData().toString();
        shown.family = family->currentData().toString();
        shown.sizePercent = size->value();
        shown.bold = bold->isChecked();
        shown.lineSpacingPercent = lineSpacing->value();
        shown.wordSpacing = wordSpacing->value();
        shown.letterSpacingPercent = letterSpacing->value();
        shown.margin = margin->value();
        shown.lineLength = lineLength->value();
        shown.emphasis = emphasis->isChecked();
        shown.emphasisStyle = style->currentData().toString();
        shown.emphasisColour = colour->currentData().toString();
        setAppearance(shown, true);
    };
    // Connected only after the controls have their first values, so that opening the dialog saves
    // nothing.
    for (QComboBox* box : {colours, family, style, colour})
        connect(box, &QComboBox::currentIndexChanged, &dialog, changed);
    for (QSpinBox* box : {size, lineSpacing, wordSpacing, letterSpacing, margin, lineLength})
        connect(box, &QSpinBox::valueChanged, &dialog, changed);
    for (QCheckBox* box : {bold, emphasis}) connect(box, &QCheckBox::toggled, &dialog, changed);
    connect(defaults, &QPushButton::clicked, &dialog, [&, this] {
        const TextAppearance plain;
        // Without the blockers each control that changes below would call changed(), showing and
        // saving a mixture of old and default settings. They hold until the end of this lambda,
        // and the single setAppearance() does the work once.
        const QSignalBlocker a(colours), b(family), c(size), d(bold), e(lineSpacing),
            f(wordSpacing), g(letterSpacing), h(margin), i(lineLength), j(emphasis), k(style),
            l(colour);
        colours->setCurrentIndex(0);
        family->setCurrentIndex(0);
        size->setValue(plain.sizePercent);
        bold->setChecked(plain.bold);
        lineSpacing->setValue(plain.lineSpacingPercent);
        wordSpacing->setValue(plain.wordSpacing);
        letterSpacing->setValue(plain.letterSpacingPercent);
        margin->setValue(plain.margin);
        lineLength->setValue(plain.lineLength);
        emphasis->setChecked(plain.emphasis);
        style->setCurrentIndex(0);
        colour->setCurrentIndex(0);
        setAppearance(plain, true);
        setStatusText(tr("The text is shown as the desktop shows it again."), Announce::Always);
    });
    colours->setFocus();
    dialog.exec();
}

}  // namespace orvalle
