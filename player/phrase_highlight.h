// How the phrase being read is marked in the text pane: in colours that stand out from the
// text by a contrast of at least 7:1 in any palette, and underlined, so that it is found
// without telling colours apart.
#pragma once

#include <QColor>
#include <QPalette>
#include <QTextCharFormat>

namespace orvalle {

// The contrast ratio of two colours, from 1 (the same) to 21 (black and white), as WCAG 2
// defines it from their relative luminance.
double contrastRatio(const QColor& a, const QColor& b);

// The format of the phrase being read: the palette's text and base colours swapped (the text's
// own contrast, which a high-contrast palette makes the greatest), or black and white where
// that contrast is below 7:1; underlined.
QTextCharFormat phraseHighlightFormat(const QPalette& palette);

}  // namespace orvalle
