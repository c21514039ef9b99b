// What a screen reader is told of the focus beyond what the toolkit tells it: a dialog's first
// focus, reported again once the dialog is active; a list's current entry, when the list takes
// the focus, and not while it does not have it; a line edit entered by Tab.
#pragma once

#include <QAbstractItemView>
#include <QAccessible>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

namespace orvalle {

class WhenActivated : public QObject {
  public:
    WhenActivated(QWidget* window, std::function<void()> then)
        : window_(window), then_(std::move(then)) {
        window_->installEventFilter(this);
    }
    ~WhenActivated() override { window_->removeEventFilter(this); }
    WhenActivated(const WhenActivated&) = delete;
    WhenActivated& operator=(const WhenActivated&) = delete;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::WindowActivate && then_)
            QTimer::singleShot(0, window_, std::exchange(then_, nullptr));
        return false;
    }

  private:
    QWidget* window_;
    std::function<void()> then_;
};

// Reports the current entry of `list` (the first when none is) as focused each time the list
// takes the focus: the toolkit
// reports the list alone, and a screen reader then says "List with 44 items" but not which one
// the reader is on. Lives as long as the list.
class EntryOnFocus : public QObject {
  public:
    // `makeCurrent`: a list without a current entry makes its first one current then (not
    // selected), as the toolkit does for a list that never had one, so that the next key
    // moves on from the entry that was said.
    explicit EntryOnFocus(QAbstractItemView* list, bool makeCurrent = false)
        : QObject(list), list_(list), makeCurrent_(makeCurrent) {
        list->installEventFilter(this);
        // A list focused while empty and filled after (a disc read after the window came up)
        // has its first entries reported too.
        connect(list->model(), &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex&, int first, int last) {
                    if (first == 0 && list_->model()->rowCount() == last + 1) reportSoon();
                });
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == list_ && event->type() == QEvent::FocusIn) reportSoon();
        return false;
    }

  private:
    // After the list's own focus has been reported, and the entries being added are in.
    void reportSoon() {
        QTimer::singleShot(0, this, [this] {
            if (!list_ || !list_->hasFocus() || list_->model()->rowCount() == 0) return;
            if (makeCurrent_ && !list_->currentIndex().isValid()) {
                // The list, which has the focus, reports its new current entry itself.
                list_->selectionModel()->setCurrentIndex(list_->model()->index(0, 0),
                                                         QItemSelectionModel::NoUpdate);
                return;
            }
            // Without a current entry, the first, which the first key moves to.
            const QModelIndex current = list_->currentIndex();
            QAccessibleEvent focus(list_, QAccessible::Focus);
            focus.setChild(current.isValid() ? current.row() : 0);
            QAccessible::updateAccessibility(&focus);
        });
    }

    QPointer<QAbstractItemView> list_;
    bool makeCurrent_;
};

// A line edit that Tab enters without selecting its text. The toolkit selects it on Tab, and a
// screen reader, told of the selection before the focus, moves to the field without saying it.
class ReaderField : public QLineEdit {
  public:
    using QLineEdit::QLineEdit;

  protected:
    void focusInEvent(QFocusEvent* event) override {
        QFocusEvent entered(event->type(), Qt::OtherFocusReason);
        QLineEdit::focusInEvent(&entered);
    }
};

// A list that tells a screen reader its current entry has the focus only when the list has it.
// The toolkit's list reports every change of its current entry as the focus moving there, also
// when the reading moves the list while the reader is in another control: the screen reader then
// speaks the entry and takes the focus to be in the list, where it is not.
class ReaderList : public QListWidget {
  public:
    using QListWidget::QListWidget;

  protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
        if (hasFocus())
            QListWidget::currentChanged(current, previous);
        else
            QAbstractItemView::currentChanged(current, previous);  // all but the report
    }
};

}  // namespace orvalle
