/*
 * Converts between twips and pixels at a widget's horizontal logical DPI, used for heights too: at
 * 96 DPI, 1440 twips are 96 pixels. Pixels are rounded to the nearest whole.
 */
#include "twips.h"

#include <QWidget>

namespace orvalle {

int twipsToPixels(const QWidget& widget, float twips) {
    return qRound(twips * static_cast<float>(widget.logicalDpiX()) / 1440.0f);
}

float pixelsToTwips(const QWidget& widget, int pixels) {
    return static_cast<float>(pixels) * 1440.0f / static_cast<float>(widget.logicalDpiX());
}

void placeInTwips(QWidget& control, const TwipsRect& r) {
    control.setGeometry(twipsToPixels(control, r.left), twipsToPixels(control, r.top),
                        twipsToPixels(control, r.width), twipsToPixels(control, r.height));
}

}  // namespace orvalle
