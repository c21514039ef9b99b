// The main window's layout when it is resized: the list fills the upper half, the row of buttons,
// label and slider sits at mid-height, and the text pane fills the space down to the status bar.
// All quantities are twips held as single-precision floats.
#pragma once

namespace orvalle {

struct TwipsRect {
    float left = 0, top = 0, width = 0, height = 0;
};

struct MainWindowLayout {
    TwipsRect lblTracks, lstTracks, cmdPrevious, cmdPlay, cmdNext, cmdStop, cmdPause, lblVolume,
        sliVolume, lblText, txtText;
    float sbMainHeight = 375;

    // The controls where the window was designed.
    static MainWindowLayout design();
};

// Rearranges `layout` for a client area `width` x `height`. A minimised window is left alone;
// a width or height that would come out negative is not applied (the control keeps its size).
void arrangeMainWindow(MainWindowLayout& layout, float width, float height, bool minimised);

// The help window: text box and OK button for a client area and an outer size.
struct HelpWindowLayout {
    TwipsRect txtHelp{0, 0, 4695, 2655};
    TwipsRect cmdOK{1680, 2760, 1215, 495};
};
void arrangeHelpWindow(HelpWindowLayout& layout, float width, float height, float outerWidth,
                       float outerHeight, bool minimised);

}  // namespace orvalle
