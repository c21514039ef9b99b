#include "phrase_highlight.h"

#include <algorithm>
#include <cmath>

namespace orvalle {

namespace {

constexpr double kLeastContrast = 7.0;

double channel(double value) {
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
           0.0722 * channel(rgb.blueF());
}

}  // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QTextCharFormat phraseHighlightFormat(const QPalette& palette) {
    QColor background = palette.color(QPalette::Active, QPalette::Text);
    QColor foreground = palette.color(QPalette::Active, QPalette::Base);
    if (contrastRatio(background, foreground) < kLeastContrast) {
        // A palette whose text hardly stands out from its ground: black and white, the side
        // nearer the pane's ground kept as the ground of the mark.
        const bool darkPane = luminance(foreground) < 0.18;
        background = darkPane ? Qt::white : Qt::black;
        foreground = darkPane ? Qt::black : Qt::white;
    }
    QTextCharFormat format;
    format.setBackground(background);
    format.setForeground(foreground);
    format.setFontUnderline(true);
    return format;
}

}  // namespace orvalle
