/*
 * Builds the dialog in its constructor: the widgets are made, filled from the given appearance,
 * laid out in rows and only then connected, so opening the dialog reports nothing. After that the
 * widgets hold the state: a change to one has the whole appearance read back from them and
 * emitted, while Defaults sets them silently and emits once. Combo boxes show translated texts but
 * carry fixed keys, which are what is compared and reported.
 */
#include "appearance_dialog.h"

#include "announcer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>

namespace orvalle {

AppearanceDialog::AppearanceDialog(const TextAppearance& current, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("dlgAppearance"));
    setWindowTitle(tr("Text Appearance"));
    new Announcer(this);
    auto* form = new QFormLayout(this);
    // `texts` is read at the index of each key, so it must follow the order of `keys` and have at
    // least as many items.
    const auto choice = [this](const char* name, const QStringList& keys, const QStringList& texts,
                               const QString& chosen) {
        auto* box = new QComboBox(this);
        box->setObjectName(QLatin1String(name));
        for (int i = 0; i < keys.size(); ++i) box->addItem(texts[i], keys[i]);
        // findData gives -1 for an unknown key, which becomes 0: the first choice.
        box->setCurrentIndex(std::max(0, box->findData(chosen)));
        return box;
    };
    const auto number = [this](const char* name, int least, int most, int step, int value,
                               const QString& suffix) {
        auto* box = new QSpinBox(this);
        box->setObjectName(QLatin1String(name));
        // The range comes before the value, as a new spin box holds 0 to 99: a size of 150 set
        // first would be cut to 99. A size of 30 shows as 50, the nearer end.
        box->setRange(least, most);
        box->setSingleStep(step);
        box->setValue(value);
        box->setSuffix(suffix);
        return box;
    };
    QComboBox* colours = choice("cboColours", TextAppearance::colourPresets(),
                                {tr("The desktop's"), tr("Black on white"), tr("White on black"),
                                 tr("Yellow on black"), tr("Sepia")},
                                current.colours);
    // The first item has an empty key. A family that is not installed falls back to it, and the
    // next change then reports that empty key.
    QStringList families{QString()};
    QStringList familyNames{tr("The desktop's")};
    for (const QString& family : QFontDatabase::families()) {
        families << family;
        familyNames << family;
    }
    QComboBox* family = choice("cboTypeface", families, familyNames, current.family);
    QSpinBox* size = number("spnSize", 50, 400, 10, current.sizePercent, tr(" %"));
    auto* bold = new QCheckBox(tr("&Bold"), this);
    bold->setObjectName(QStringLiteral("chkBold"));
    bold->setChecked(current.bold);
    QSpinBox* lineSpacing =
        number("spnLineSpacing", 100, 300, 10, current.lineSpacingPercent, tr(" %"));
    QSpinBox* wordSpacing = number("spnWordSpacing", 0, 40, 1, current.wordSpacing, tr(" pixels"));
    QSpinBox* letterSpacing =
        number("spnLetterSpacing", 100, 200, 5, current.letterSpacingPercent, tr(" %"));
    QSpinBox* margin = number("spnMargin", 0, 200, 4, current.margin, tr(" pixels"));
    QSpinBox* lineLength =
        number("spnLineLength", 0, 400, 5, current.lineLength, tr(" characters"));
    lineLength->setSpecialValueText(tr("The pane's width"));
    auto* emphasis = new QCheckBox(tr("E&mphasise the phrase being read"), this);
    emphasis->setObjectName(QStringLiteral("chkEmphasis"));
    emphasis->setChecked(current.emphasis);
    QComboBox* style =
        choice("cboEmphasisStyle", TextAppearance::emphasisStyles(),
               {tr("Background"), tr("Underline"), tr("Bold")}, current.emphasisStyle);
    QComboBox* colour = choice("cboEmphasisColour", TextAppearance::emphasisColours(),
                               {tr("The text's colours reversed"), tr("Yellow"), tr("Light blue"),
                                tr("Light green"), tr("Pink")},
                               current.emphasisColour);
    // Alt with a label's marked letter goes to its field, so a new row needs a letter no other row
    // uses. Tab follows the order the widgets were made in, which matches the rows.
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
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // A ResetRole button neither accepts nor rejects, so the dialog stays open.
    QPushButton* defaults = buttons->addButton(tr("&Defaults"), QDialogButtonBox::ResetRole);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Each change shows at once and is kept.
    const auto report = [=, this] {
        // A field added to TextAppearance without a line here would go back to its default at each
        // change.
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
        emit changed(shown, false);
    };
    for (QComboBox* box : {colours, family, style, colour})
        connect(box, &QComboBox::currentIndexChanged, this, report);
    // Typing reports each number on the way: 120 typed as a margin gives 1, 12 and 120.
    for (QSpinBox* box : {size, lineSpacing, wordSpacing, letterSpacing, margin, lineLength})
        connect(box, &QSpinBox::valueChanged, this, report);
    for (QCheckBox* box : {bold, emphasis}) connect(box, &QCheckBox::toggled, this, report);
    connect(defaults, &QPushButton::clicked, this, [=, this] {
        const TextAppearance plain;
        // Without these, each widget that changes would report a half-reset appearance. They
        // silence the widgets but not the dialog, so the `changed` below still goes out, and they
        // end with the lambda.
        const QSignalBlocker a(colours), b(family), c(size), d(bold), e(lineSpacing),
            f(wordSpacing), g(letterSpacing), h(margin), i(lineLength), j(emphasis), k(style),
            l(colour);
        // Index 0 must stand for the default of TextAppearance in all four combo boxes, because
        // `plain` is emitted, not what they show.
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
        emit changed(plain, true);
    });
    colours->setFocus();
}

}  // namespace orvalle
