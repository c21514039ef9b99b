// Runs something once a window has been activated and the events of that have been handled: a
// dialog's first focus is reported again then, where a screen reader hears it.
#pragma once

#include <QEvent>
#include <QObject>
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

}  // namespace orvalle
