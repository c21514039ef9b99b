// How the text pane shows the book: the reader's typeface, size, weight, spacing, margins and
// line length, its colours (one of a few presets, or the desktop's), and how the phrase being
// read is emphasised. Every preset and emphasis keeps a contrast of at least 7:1.
#pragma once

#include <QColor>
#include <QFont>
#include <QJsonObject>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <QTextCharFormat>

namespace orvalle {

struct TextAppearance {
    // "desktop", "blackOnWhite", "whiteOnBlack", "yellowOnBlack", "sepia".
    QString colours = QStringLiteral("desktop");
    QString family;         // empty: the desktop's
    int sizePercent = 100;  // of the desktop's font size, 50 to 400
    bool bold = false;
    int lineSpacingPercent = 100;    // 100 to 300
    int wordSpacing = 0;             // pixels added between words, 0 to 40
    int letterSpacingPercent = 100;  // 100 to 200
    int margin = 4;                  // pixels around the text, 0 to 200
    int lineLength = 0;              // characters a line holds at most; 0: the pane's width
    bool emphasis = true;            // the phrase being read is emphasised
    QString emphasisStyle = QStringLiteral("background");  // "background", "underline", "bold"
    // "reversed" (the text's colours swapped), "yellow", "lightBlue", "lightGreen", "pink".
    QString emphasisColour = QStringLiteral("reversed");

    static QStringList colourPresets();
    static QStringList emphasisStyles();
    static QStringList emphasisColours();

    // From what the choices file holds; anything missing or out of range is the default.
    static TextAppearance fromJson(const QJsonObject& object);
    QJsonObject toJson() const;
    bool operator==(const TextAppearance&) const = default;

    // The pane's own palette: the preset's text and ground colours, nothing else set.
    QPalette palette() const;
    // The pane's font from the desktop's, times `zoomPercent` (the session's zoom).
    QFont font(const QFont& desktop, int zoomPercent) const;
    // The format of the phrase being read in a pane of `palette`; empty when not emphasised.
    QTextCharFormat emphasisFormat(const QPalette& palette) const;
};

}  // namespace orvalle
