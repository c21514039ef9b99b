#include "status_line.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QTimer>

#include <cstdio>
#include <utility>

namespace orvalle {

StatusLine::StatusLine(QMainWindow& window, bool print)
    : QObject(&window), window_(window), print_(print) {
    // The text shows in a label; a screen reader hears it through the announcer.
    label_ = new QLabel(&window);
    label_->setObjectName(QStringLiteral("sbMain"));
    label_->setTextFormat(Qt::PlainText);
    QStatusBar* bar = window.statusBar();
    bar->setObjectName(QStringLiteral("sbMainBar"));
    bar->setAccessibleName(tr("Status"));
    bar->setSizeGripEnabled(false);
    bar->addWidget(label_, 1);
    announcer_ = new Announcer(bar);
}

QString StatusLine::text() const {
    return label_->text();
}

void StatusLine::say(const QString& text, Announce announce) {
    const bool isNew = text != label_->text();
    label_->setText(text);
    if (!heardInTheList_.isEmpty() && announce != Announce::Never) {
        if (text == tr("Playing - %1").arg(heardInTheList_)) announce = Announce::Never;
        heardInTheList_.clear();
    }
    if (announce == Announce::Always || (announce == Announce::IfNew && isNew)) {
        Announcer* said = announcer_;
        if (QWidget* modal = QApplication::activeModalWidget();
            modal != nullptr && modal != &window_ && modal->parentWidget() != nullptr &&
            modal->parentWidget()->window() == &window_)
            if (auto* own = modal->findChild<Announcer*>(QStringLiteral("announcer"),
                                                         Qt::FindDirectChildrenOnly))
                said = own;
        said->announce(text);
    }
    if (print_ && !text.isEmpty()) {
        std::printf("%s\n", text.toUtf8().constData());
        std::fflush(stdout);
    }
}

void StatusLine::sayOnceActive(const QString& text) {
    if (window_.isActiveWindow()) return say(text, Announce::Always);
    // A screen reader passes over what the window says until it is active again, and hears it
    // then; at the latest after a few seconds, for a desktop that does not give the focus back.
    say(text, Announce::Never);
    sayWhenActive_ = text;
    QTimer::singleShot(3000, this, [this, text] {
        if (sayWhenActive_ == text) announcer_->announce(std::exchange(sayWhenActive_, QString()));
    });
}

void StatusLine::windowActivated() {
    if (std::exchange(sayAgain_, false))
        announcer_->announce(announcer_->text());
    else if (!sayWhenActive_.isEmpty())
        // Once the focus that comes with the activation has been reported: a screen reader
        // stops what it says to say where the focus is.
        QTimer::singleShot(
            0, this, [this] { announcer_->announce(std::exchange(sayWhenActive_, QString())); });
}

}  // namespace orvalle
