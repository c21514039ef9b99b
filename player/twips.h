// Twips (1/1440 inch), the unit the windows are laid out in, and the window toolkit's pixels.
#pragma once

#include "layout.h"

class QWidget;

namespace orvalle {

// At the widget's logical DPI: twips x DPI / 1440.
int twipsToPixels(const QWidget& widget, float twips);
float pixelsToTwips(const QWidget& widget, int pixels);

// Moves a control to a rectangle given in twips; the conversion happens only here.
void placeInTwips(QWidget& control, const TwipsRect& rect);

}  // namespace orvalle
