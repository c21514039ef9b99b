#include "announcer.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <utility>

namespace orvalle {

namespace {

// A notification inside a status bar: Orca 43 speaks its name, without a role, each time it
// becomes showing. Later Qt versions have an event made for announcements, used where it exists.
class AnnouncerAccessible : public QAccessibleWidget {
  public:
    explicit AnnouncerAccessible(Announcer* announcer)
        : QAccessibleWidget(announcer, QAccessible::Notification) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return static_cast<const Announcer*>(widget())->shown();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* announcerFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(Announcer::staticMetaObject.className()) &&
        object->isWidgetType())
        return new AnnouncerAccessible(static_cast<Announcer*>(object));
    return nullptr;
}

}  // namespace

void installAnnouncerAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(announcerFactory);
        return true;
    }();
    (void)installed;
}

Announcer::Announcer(QWidget* statusBar) : Announcer(statusBar, Twin{}) {
    twin_ = new Announcer(statusBar, Twin{});
    twin_->setObjectName(QStringLiteral("announcerTwin"));
}

Announcer::Announcer(QWidget* parent, Twin) : QWidget(parent) {
    installAnnouncerAccessibility();
    setObjectName(QStringLiteral("announcer"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(0, 0);
    hide();
}

void Announcer::appear(const QString& text) {
    shown_ = text;
    // Hidden and shown again: the screen reader hears a notification appear, with its new name.
    hide();
    show();
}

void Announcer::announce(const QString& text) {
    if (text.isEmpty()) return;
    text_ = text;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    shown_ = text;
    QAccessibleAnnouncementEvent event(this, text);
    QAccessible::updateAccessibility(&event);
#else
    // The two take turns, so that an announcement made just after another is heard too.
    if (std::exchange(twinNext_, !twinNext_) && twin_ != nullptr)
        twin_->appear(text);
    else
        appear(text);
#endif
    emit announced(text);
}

}  // namespace orvalle
