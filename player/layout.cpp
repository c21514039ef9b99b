/*
 * Computes control positions as plain rectangles, without touching a widget. Horizontal and
 * vertical placement are worked out in separate blocks, and a block is skipped when the window is
 * too small in its direction, so the former values stay. Within a block later lines read positions
 * set just above them, so their order matters.
 */
#include "layout.h"

#include <initializer_list>

namespace orvalle {

namespace {
constexpr float kMargin = 90.0f;
constexpr float kThreshold = 2000.0f;

void setWidth(TwipsRect& rect, float width) {
    if (width >= 0) rect.width = width;
}
void setHeight(TwipsRect& rect, float height) {
    if (height >= 0) rect.height = height;
}
}  // namespace

MainWindowLayout MainWindowLayout::design() {
    MainWindowLayout l;
    l.lblTracks = {120, 120, 495, 195};
    l.lstTracks = {120, 360, 5055, 1620};
    l.cmdPrevious = {120, 2040, 1215, 495};
    l.cmdPlay = {1320, 2040, 1215, 495};
    l.cmdNext = {2520, 2040, 1215, 495};
    l.cmdStop = {3720, 2040, 1215, 495};
    l.cmdPause = {4920, 2040, 1215, 495};
    l.lblVolume = {6120, 2040, 525, 195};
    l.sliVolume = {6720, 2040, 2295, 495};
    l.lblText = {120, 2640, 315, 195};
    l.txtText = {120, 2880, 5055, 1455};
    l.sbMainHeight = 375;
    return l;
}

void arrangeMainWindow(MainWindowLayout& l, float width, float height, bool minimised) {
    if (minimised) return;
    const float W = width;
    const float H = height;
    if (W > kThreshold) {
        l.lblTracks.left = kMargin;
        l.lstTracks.left = kMargin;
        // The margin is taken off once, for the left side, so the right edge lands exactly on W.
        setWidth(l.lstTracks, W - kMargin);
        l.cmdPrevious.left = kMargin;
        l.lblText.left = kMargin;
        l.txtText.left = kMargin;
        setWidth(l.txtText, W - kMargin);
        l.lblVolume.left = l.cmdPause.left + l.cmdPause.width + kMargin;
        l.sliVolume.left = l.lblVolume.left + l.lblVolume.width;
    }
    if (H > kThreshold) {
        l.lblTracks.top = kMargin;
        l.lstTracks.top = l.lblTracks.top + l.lblTracks.height + kMargin;
        l.cmdPrevious.top = H / 2;
        for (TwipsRect* r :
             {&l.cmdPlay, &l.cmdNext, &l.cmdStop, &l.cmdPause, &l.lblVolume, &l.sliVolume})
            r->top = l.cmdPrevious.top;
        // With H = 6000 the list starts at 90 + 195 + 90 = 375 and the buttons at 3000, so the
        // list is 3000 - 375 - 90 = 2535 high.
        setHeight(l.lstTracks, l.cmdPrevious.top - l.lstTracks.top - kMargin);
        l.lblText.top = l.cmdPrevious.top + l.cmdPrevious.height + kMargin;
        l.txtText.top = l.lblText.top + l.lblText.height + kMargin;
        setHeight(l.txtText, H - l.txtText.top - kMargin - l.sbMainHeight);
    }
}

void arrangeHelpWindow(HelpWindowLayout& l, float width, float height, float outerWidth,
                       float outerHeight, bool minimised) {
    if (minimised) return;
    if (outerHeight > l.cmdOK.height) {
        l.cmdOK.top = height - l.cmdOK.height - kMargin;
        // 270 is three margins: above the text, between text and button, and below the button. A
        // height of 3600 gives 2835.
        setHeight(l.txtHelp, height - l.cmdOK.height - 270.0f);
        l.txtHelp.top = kMargin;
    }
    if (outerWidth > l.cmdOK.width + 180.0f) {
        l.txtHelp.left = kMargin;
        l.cmdOK.left = width / 2 - l.cmdOK.width / 2;
        setWidth(l.txtHelp, width - 180.0f);
    }
}

}  // namespace orvalle
