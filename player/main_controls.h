// The main window's client area: the list of tracks or sections, the five playback buttons, the
// volume and the book's text, placed in twips where the window was designed and arranged again
// at each resize; and the size of the text in the list and the pane, for this run of the player.
#pragma once

#include "book_pane.h"
#include "layout.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>

class QLabel;
class QListWidget;
class QPushButton;
class QSlider;

namespace orvalle {

class MainControls : public QWidget {
    Q_OBJECT
  public:
    // `maxVolume`: the slider's most, in percent.
    MainControls(int maxVolume, QWidget* parent);

    QListWidget* lstTracks() const { return lstTracks_; }
    QPushButton* cmdPrevious() const { return buttons_[0]; }
    QPushButton* cmdPlay() const { return buttons_[1]; }
    QPushButton* cmdNext() const { return buttons_[2]; }
    QPushButton* cmdStop() const { return buttons_[3]; }
    QPushButton* cmdPause() const { return buttons_[4]; }
    // Previous, Play, Next, Stop and Pause, as they stand.
    const std::array<QPushButton*, 5>& buttons() const { return buttons_; }
    QSlider* sliVolume() const { return sliVolume_; }
    BookPane* txtText() const { return txtText_; }

    // The list: the entry selected (-1: none), selecting one, and an entry's text (empty: none).
    int selectedIndex() const;
    void select(int index);
    QString entryText(int index) const;
    QStringList entries() const;

    // Arranges the controls for this area, which reaches down over the window's status bar,
    // `statusBarHeight` pixels high. A minimised window is left alone.
    void arrange(int statusBarHeight, bool minimised);
    const MainWindowLayout& layoutTwips() const { return layout_; }

    // One size larger (direction > 0) or smaller (< 0) in the text pane and the list, or back to
    // the desktop's size (0); returns the words that say the new size.
    QString zoom(int direction);
    int zoomPercent() const { return zoomPercent_; }
    // The desktop's font changed: the zoom applies to the new one.
    void applyZoom();

  private:
    void applyLayout();

    QLabel* lblTracks_ = nullptr;
    QListWidget* lstTracks_ = nullptr;
    std::array<QPushButton*, 5> buttons_{};
    QLabel* lblVolume_ = nullptr;
    QSlider* sliVolume_ = nullptr;
    QLabel* lblText_ = nullptr;
    BookPane* txtText_ = nullptr;
    MainWindowLayout layout_ = MainWindowLayout::design();
    int zoomPercent_ = 100;  // of the desktop's font size
};

}  // namespace orvalle
