/*
 * Builds the client area's widgets once and keeps them placed from one set of rectangles in twips,
 * layout_. The constructor measures the labels, stores their sizes there and places everything;
 * after that each arrange() has the rectangles worked out anew for the window's size and then
 * moves the widgets to them. Text size takes a separate path: zoom() picks a step and applyZoom()
 * turns it into fonts for the list and the pane, leaving the rectangles as they are.
 */
#include "main_controls.h"

#include "accessible_focus.h"
#include "contents_levels.h"
#include "twips.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <iterator>

namespace orvalle {

namespace {
// The sizes a reader steps through, in percent of the desktop's font size.
constexpr int kZoomSteps[] = {50, 67, 80, 90, 100, 110, 125, 150, 175, 200, 250, 300, 400};
}  // namespace

MainControls::MainControls(int maxVolume, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("client"));
    lblTracks_ = new QLabel(tr("&Tracks"), this);
    lblTracks_->setObjectName(QStringLiteral("lblTracks"));
    lstTracks_ = new ReaderList(this);
    lstTracks_->setObjectName(QStringLiteral("lstTracks"));
    lstTracks_->setAccessibleName(tr("Tracks"));
    lstTracks_->setSelectionMode(QAbstractItemView::SingleSelection);
    lstTracks_->setItemDelegate(new ContentsLevels(lstTracks_));
    new EntryOnFocus(lstTracks_, true);
    // The buddy takes the focus when the label's Alt key is pressed, so Alt+T reaches the list.
    lblTracks_->setBuddy(lstTracks_);

    // The order is that of buttons_, which cmdPrevious() to cmdPause() index by number: moving a
    // row here makes those name the wrong button. The letter after & is the Alt key, and must
    // differ from the labels' too: "P&revious" takes R because "&Play" has P.
    const std::pair<QString, const char*> captions[] = {{tr("P&revious"), "cmdPrevious"},
                                                        {tr("&Play"), "cmdPlay"},
                                                        {tr("&Next"), "cmdNext"},
                                                        {tr("&Stop"), "cmdStop"},
                                                        {tr("Pa&use"), "cmdPause"}};
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        buttons_[i] = new QPushButton(captions[i].first, this);
        buttons_[i]->setObjectName(QString::fromLatin1(captions[i].second));
        buttons_[i]->setAutoDefault(false);
    }
    cmdPlay()->setDefault(true);
    // Nothing in this class enables Play again; that is left to whoever uses cmdPlay().
    cmdPlay()->setEnabled(false);

    lblVolume_ = new QLabel(tr("&Volume"), this);
    lblVolume_->setObjectName(QStringLiteral("lblVolume"));
    sliVolume_ = new QSlider(Qt::Horizontal, this);
    sliVolume_->setObjectName(QStringLiteral("sliVolume"));
    sliVolume_->setAccessibleName(tr("Volume"));
    // A bare number means little when heard: say what it measures.
    sliVolume_->setAccessibleDescription(
        tr("Volume in percent, from 0 (silent) to 100 (the recording's own), and up to %1 to make "
           "a quiet book louder")
            .arg(maxVolume));
    sliVolume_->setRange(0, maxVolume);
    // An arrow key moves by 5 and Page Up or Page Down by 10: from 0 to 100 takes 20 or 10
    // presses.
    sliVolume_->setSingleStep(5);
    sliVolume_->setPageStep(10);
    lblVolume_->setBuddy(sliVolume_);

    lblText_ = new QLabel(tr("Te&xt"), this);
    lblText_->setObjectName(QStringLiteral("lblText"));
    txtText_ = new BookPane(this);
    txtText_->setObjectName(QStringLiteral("txtText"));
    txtText_->setAccessibleName(tr("Text"));
    // The book's text is read, not edited; the caret stays so that it can be read line by line.
    txtText_->setReadOnly(true);
    txtText_->document()->setUndoRedoEnabled(false);  // it is written by the player alone
    // Must follow setReadOnly(), which resets these flags to selection by mouse alone and would
    // take the keyboard's caret away.
    txtText_->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    txtText_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtText_->setTabChangesFocus(true);
    lblText_->setBuddy(txtText_);

    // Labels size themselves to their captions, with a pixel to spare each side: scaled up,
    // glyphs drawn at the screen's resolution can come out wider than the caption measured.
    for (auto [label, rect] :
         {std::pair{lblTracks_, &layout_.lblTracks}, std::pair{lblVolume_, &layout_.lblVolume},
          std::pair{lblText_, &layout_.lblText}}) {
        // `rect` points into layout_, so the size is kept for later placing: a caption of 40
        // pixels is stored as 42 pixels' worth of twips.
        rect->width = pixelsToTwips(*this, label->sizeHint().width() + 2);
        rect->height = pixelsToTwips(*this, label->sizeHint().height());
    }

    // setTabOrder() links one pair at a time, so each pair has to start with the widget the last
    // one ended with.
    QWidget* previous = lstTracks_;
    for (QWidget* next : {static_cast<QWidget*>(buttons_[0]), static_cast<QWidget*>(buttons_[1]),
                          static_cast<QWidget*>(buttons_[2]), static_cast<QWidget*>(buttons_[3]),
                          static_cast<QWidget*>(buttons_[4]), static_cast<QWidget*>(sliVolume_),
                          static_cast<QWidget*>(txtText_)}) {
        setTabOrder(previous, next);
        previous = next;
    }
    // Gives the widgets their designed places until the first arrange().
    applyLayout();
}

int MainControls::selectedIndex() const {
    return lstTracks_->currentRow();
}

void MainControls::select(int index) {
    // ClearAndSelect keeps the current row and the selected one the same, which selectedIndex()
    // counts on, as it reads the current row.
    lstTracks_->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
}

QString MainControls::entryText(int index) const {
    // item() gives null for an index outside the list, -1 included.
    const QListWidgetItem* entry = lstTracks_->item(index);
    return entry != nullptr ? entry->text() : QString();
}

QStringList MainControls::entries() const {
    QStringList texts;
    for (int i = 0; i < lstTracks_->count(); ++i) texts << entryText(i);
    return texts;
}

// The height handed on is this widget's and the bar's together: 380 pixels with a bar of 20 are
// arranged as 400.
void MainControls::arrange(int statusBarHeight, bool minimised) {
    layout_.sbMainHeight = pixelsToTwips(*this, statusBarHeight);
    arrangeMainWindow(layout_, pixelsToTwips(*this, width()),
                      pixelsToTwips(*this, height() + statusBarHeight), minimised);
    applyLayout();
}

// A control added to the window needs a line here as well as its rectangle, or it stays where it
// was created.
void MainControls::applyLayout() {
    placeInTwips(*lblTracks_, layout_.lblTracks);
    placeInTwips(*lstTracks_, layout_.lstTracks);
    placeInTwips(*cmdPrevious(), layout_.cmdPrevious);
    placeInTwips(*cmdPlay(), layout_.cmdPlay);
    placeInTwips(*cmdNext(), layout_.cmdNext);
    placeInTwips(*cmdStop(), layout_.cmdStop);
    placeInTwips(*cmdPause(), layout_.cmdPause);
    placeInTwips(*lblVolume_, layout_.lblVolume);
    placeInTwips(*sliVolume_, layout_.sliVolume);
    placeInTwips(*lblText_, layout_.lblText);
    placeInTwips(*txtText_, layout_.txtText);
}

// zoomPercent_ has to be one of kZoomSteps, since the search would otherwise end past the table
// and *next would read there. It holds because the value starts at 100 and is assigned from the
// table alone. From 100, a positive direction gives 110; from 400 `next` stays put.
QString MainControls::zoom(int direction) {
    const int* const first = std::begin(kZoomSteps);
    const int* const last = std::end(kZoomSteps);
    const int* const at = std::find(first, last, zoomPercent_);
    const int* next = at;
    if (direction > 0 && at + 1 < last)
        next = at + 1;
    else if (direction < 0 && at > first)
        next = at - 1;
    else if (direction == 0)
        next = std::find(first, last, 100);
    // Going back to 100 when already there is no limit reached, hence the test of the direction.
    const bool limit = direction != 0 && next == at;
    zoomPercent_ = *next;
    applyZoom();
    if (!limit) return tr("Text size %1%").arg(zoomPercent_);
    return direction > 0 ? tr("Text size %1%, the largest").arg(zoomPercent_)
                         : tr("Text size %1%, the smallest").arg(zoomPercent_);
}

// Starts from the application's font each time, so steps do not multiply: 110 and then 125 gives
// 125 percent, not 137.5.
void MainControls::applyZoom() {
    // The desktop's font, which the list would have without a zoom, scaled; the pane's is the
    // reader's, scaled.
    QFont font = QApplication::font(lstTracks_);
    // A font set in pixels reports a point size of -1 and is scaled in whole pixels instead: 13 at
    // 67 percent becomes 8, and never less than 1, as Qt refuses a size of 0.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * zoomPercent_ / 100.0);
    else
        font.setPixelSize(std::max(1, font.pixelSize() * zoomPercent_ / 100));
    lstTracks_->setFont(font);
    txtText_->setZoom(zoomPercent_);
}

}  // namespace orvalle
