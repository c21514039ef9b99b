/*
 * Turns a reader's saved display choices into the palette, font and character format for showing
 * book text. Every value read by fromJson is checked first, so the drawing methods can use the
 * fields as they are. The tables at the top feed both the lists of accepted names and the colour
 * lookups, so one new row serves both. An emphasis colour is used only where its contrast is high
 * enough, measured in the palette that the caller passes in.
 */
#include "text_appearance.h"

#include "phrase_highlight.h"

#include <algorithm>

namespace orvalle {

namespace {

// The name is what the saved choices hold: after a rename, a choice saved under the old name falls
// back to the default.
struct Colours {
    const char* name;
    QColor text;
    QColor ground;
};

// These pairs are used without a contrast check, so a new row has to keep the promised 7:1 by
// itself.
const Colours kPresets[] = {{"blackOnWhite", QColor(0, 0, 0), QColor(255, 255, 255)},
                            {"whiteOnBlack", QColor(255, 255, 255), QColor(0, 0, 0)},
                            {"yellowOnBlack", QColor(255, 255, 0), QColor(0, 0, 0)},
                            {"sepia", QColor(0x3e, 0x2c, 0x1c), QColor(0xf4, 0xec, 0xd8)}};

const std::pair<const char*, QColor> kEmphasisColours[] = {{"yellow", QColor(255, 255, 0)},
                                                           {"lightBlue", QColor(0xad, 0xd8, 0xe6)},
                                                           {"lightGreen", QColor(0x90, 0xee, 0x90)},
                                                           {"pink", QColor(0xff, 0xc0, 0xcb)}};

constexpr double kLeastContrast = 7.0;

// A value out of range gives the fallback, not the nearest limit: a sizePercent of 500 becomes
// 100, not 400. A fraction such as 120.5 gives it too, since toInt takes whole numbers only.
int number(const QJsonObject& object, const char* name, int fallback, int least, int most) {
    const QJsonValue value = object.value(QLatin1String(name));
    if (!value.isDouble()) return fallback;
    const int given = value.toInt(fallback);
    return given < least || given > most ? fallback : given;
}

// A missing key or a value that is no string reads as an empty string, which is in none of the
// lists, so it ends in the fallback.
QString oneOf(const QJsonObject& object, const char* name, const QStringList& allowed,
              const QString& fallback) {
    const QString given = object.value(QLatin1String(name)).toString();
    return allowed.contains(given) ? given : fallback;
}

}  // namespace

QStringList TextAppearance::colourPresets() {
    QStringList names{QStringLiteral("desktop")};
    for (const Colours& preset : kPresets) names << QLatin1String(preset.name);
    return names;
}

QStringList TextAppearance::emphasisStyles() {
    return {QStringLiteral("background"), QStringLiteral("underline"), QStringLiteral("bold")};
}

// "reversed" has no row in the table: emphasisFormat finds no colour for it and takes the
// palette's own highlight.
QStringList TextAppearance::emphasisColours() {
    QStringList names{QStringLiteral("reversed")};
    for (const auto& [name, colour] : kEmphasisColours) names << QLatin1String(name);
    return names;
}

// Starts from the member defaults and passes each as its own fallback, so an empty object gives a
// default TextAppearance. The keys have to match those in toJson.
TextAppearance TextAppearance::fromJson(const QJsonObject& object) {
    TextAppearance shown;
    shown.colours = oneOf(object, "colours", colourPresets(), shown.colours);
    // A family is only a name to look for: one the machine lacks gives a near one.
    shown.family = object.value("family").toString().left(200);
    shown.sizePercent = number(object, "sizePercent", shown.sizePercent, 50, 400);
    shown.bold = object.value("bold").toBool(shown.bold);
    shown.lineSpacingPercent =
        number(object, "lineSpacingPercent", shown.lineSpacingPercent, 100, 300);
    shown.wordSpacing = number(object, "wordSpacing", shown.wordSpacing, 0, 40);
    shown.letterSpacingPercent =
        number(object, "letterSpacingPercent", shown.letterSpacingPercent, 100, 200);
    shown.margin = number(object, "margin", shown.margin, 0, 200);
    shown.lineLength = number(object, "lineLength", shown.lineLength, 0, 400);
    shown.emphasis = object.value("emphasis").toBool(shown.emphasis);
    shown.emphasisStyle = oneOf(object, "emphasisStyle", emphasisStyles(), shown.emphasisStyle);
    shown.emphasisColour = oneOf(object, "emphasisColour", emphasisColours(), shown.emphasisColour);
    return shown;
}

QJsonObject TextAppearance::toJson() const {
    return {{"colours", colours},
            {"family", family},
            {"sizePercent", sizePercent},
            {"bold", bold},
            {"lineSpacingPercent", lineSpacingPercent},
            {"wordSpacing", wordSpacing},
            {"letterSpacingPercent", letterSpacingPercent},
            {"margin", margin},
            {"lineLength", lineLength},
            {"emphasis", emphasis},
            {"emphasisStyle", emphasisStyle},
            {"emphasisColour", emphasisColour}};
}

QPalette TextAppearance::palette() const {
    // Only the preset's colours are set: the rest, and everything for the desktop's, comes from
    // the window's palette as it changes.
    QPalette shown;
    for (const Colours& preset : kPresets) {
        if (colours != QLatin1String(preset.name)) continue;
        // All three groups are set, so the pane keeps its colours when its window loses the focus
        // or it is disabled.
        for (QPalette::ColorGroup group :
             {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            shown.setColor(group, QPalette::Text, preset.text);
            shown.setColor(group, QPalette::Base, preset.ground);
            // A selection is the text's colours swapped: as readable as the text.
            shown.setColor(group, QPalette::Highlight, preset.text);
            shown.setColor(group, QPalette::HighlightedText, preset.ground);
        }
    }
    return shown;
}

QFont TextAppearance::font(const QFont& desktop, int zoomPercent) const {
    QFont shown = desktop;
    if (!family.isEmpty()) shown.setFamily(family);
    // Both percentages multiply: a size of 150 at a zoom of 120 gives 1.8, so 12 points become
    // 21.6.
    const double scale = sizePercent / 100.0 * zoomPercent / 100.0;
    // A font whose size was set in pixels has a point size of -1 and is scaled in pixels, at least
    // one.
    if (shown.pointSizeF() > 0)
        shown.setPointSizeF(shown.pointSizeF() * scale);
    else
        shown.setPixelSize(std::max(1, static_cast<int>(shown.pixelSize() * scale)));
    // False leaves the desktop's weight, which may itself be bold.
    if (bold) shown.setWeight(QFont::Bold);
    shown.setWordSpacing(wordSpacing);
    shown.setLetterSpacing(QFont::PercentageSpacing, letterSpacingPercent);
    return shown;
}

QTextCharFormat TextAppearance::emphasisFormat(const QPalette& palette) const {
    if (!emphasis) return {};
    const QColor text = palette.color(QPalette::Active, QPalette::Text);
    const QColor ground = palette.color(QPalette::Active, QPalette::Base);
    // Stays invalid when no row has the name, which the branches below take as "reversed".
    QColor chosen;
    for (const auto& [name, colour] : kEmphasisColours)
        if (emphasisColour == QLatin1String(name)) chosen = colour;
    if (emphasisStyle == QLatin1String("background")) {
        if (!chosen.isValid()) return phraseHighlightFormat(palette);
        // Black or white on the chosen colour, whichever stands out more.
        const QColor over = contrastRatio(chosen, Qt::black) >= contrastRatio(chosen, Qt::white)
                                ? QColor(Qt::black)
                                : QColor(Qt::white);
        // A middling colour can stand too close to both black and white; it then gets the same
        // format as "reversed".
        if (contrastRatio(chosen, over) < kLeastContrast) return phraseHighlightFormat(palette);
        QTextCharFormat format;
        format.setBackground(chosen);
        format.setForeground(over);
        format.setFontUnderline(true);
        return format;
    }
    // Underline and bold share this path; the letters keep their colour, and only the line takes
    // the chosen one. Yellow fails against a white ground, so the line there has the text's
    // colour.
    QTextCharFormat format;
    format.setFontUnderline(true);
    // The line in the chosen colour where it stands out from the ground as the text does.
    format.setUnderlineColor(
        chosen.isValid() && contrastRatio(chosen, ground) >= kLeastContrast ? chosen : text);
    if (emphasisStyle == QLatin1String("bold")) format.setFontWeight(QFont::Bold);
    return format;
}

}  // namespace orvalle
