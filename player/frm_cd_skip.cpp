// The main window's Skip menu: the structures the reading passes over (page numbers, notes,
// sidebars...), leaving the structure being read, and reading a note where it is referred to.
#include "choices.h"
#include "frm_cd.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace orvalle {

namespace {

// The Skip menu's kinds, in its order; "note" covers notes and their references.
constexpr const char* kMenuKinds[] = {"pagenumber", "note",       "sidebar",
                                      "prodnote",   "annotation", "linenumber"};

// The menu's kind of a clip's skippable kind.
QString menuKind(const std::string& kind) {
    return kind == "noteref" ? QStringLiteral("note") : QString::fromStdString(kind);
}

}  // namespace

void FrmCD::buildSkipMenu() {
    // S is the Stop button's access key.
    skipMenu_ = menuBar()->addMenu(tr("S&kip"));
    skipMenu_->setObjectName(QStringLiteral("mnuSkip"));
    skipMenu_->addSeparator()->setObjectName(QStringLiteral("mnuSkipKindsEnd"));
    QAction* defaults = skipMenu_->addAction(tr("&Book's Choice"));
    defaults->setObjectName(QStringLiteral("mnuSkipBookChoice"));
    connect(defaults, &QAction::triggered, this, [this] { useBookSkipping(); });
    skipMenu_->addSeparator();
    addCommand(skipMenu_, tr("&Leave Structure"), "mnuSkipLeave", Qt::CTRL | Qt::Key_E,
               [this] { leaveStructure(); });
    addCommand(skipMenu_, tr("Read &Note"), "mnuSkipReadNote", Qt::CTRL | Qt::Key_N,
               [this] { readNote(); });
    refreshSkipping();
}

bool FrmCD::skips(const QString& kind) const {
    if (const std::optional<bool> chosen = choices_->skips(kind)) return *chosen;
    // The book's own default, where it gives one; else everything is read.
    for (const auto& [bookKind, read] : book_.skippable)
        if (menuKind(bookKind) == kind && !read) return true;
    return false;
}

void FrmCD::refreshSkipping() {
    if (skipMenu_ == nullptr) return;
    if (book_.isBook()) {
        for (const auto& [kind, read] : book_.skippable) kindsHeld_.insert(menuKind(kind));
        if (const std::optional<std::size_t> section = reading_.section())
            for (const Book::Clip& clip : reading_.clips(*section))
                if (!clip.skippable.empty()) kindsHeld_.insert(menuKind(clip.skippable));
    }
    std::set<std::string> skipped;
    for (const char* kind : kMenuKinds) {
        const QString name = QString::fromLatin1(kind);
        if (!skips(name)) continue;
        skipped.insert(kind);
        if (name == QLatin1String("note")) skipped.insert("noteref");
    }
    if (skipped != reading_.skipped()) reading_.setSkipped(skipped);
    if (kindsShown_ == kindsHeld_) {
        for (QAction* action : skipMenu_->actions())
            if (action->isCheckable()) action->setChecked(skips(action->data().toString()));
        return;
    }
    kindsShown_ = kindsHeld_;
    // The entries are made again in the menu's order, for the kinds this book holds.
    QAction* end = findChild<QAction*>(QStringLiteral("mnuSkipKindsEnd"));
    for (QAction* action : skipMenu_->actions())
        if (action->isCheckable() || action->objectName() == QLatin1String("mnuSkipNothing"))
            delete action;
    const auto caption = [this](const QString& kind) {
        if (kind == QLatin1String("pagenumber")) return tr("&Page Numbers");
        if (kind == QLatin1String("note")) return tr("&Notes and Note References");
        if (kind == QLatin1String("sidebar")) return tr("&Sidebars");
        if (kind == QLatin1String("prodnote")) return tr("P&roducer's Notes");
        if (kind == QLatin1String("annotation")) return tr("&Annotations");
        return tr("Line N&umbers");
    };
    bool any = false;
    for (const char* kind : kMenuKinds) {
        const QString name = QString::fromLatin1(kind);
        if (kindsHeld_.count(name) == 0) continue;
        any = true;
        auto* action = new QAction(caption(name), skipMenu_);
        // The kind's name after "mnuSkip", as the menu's other entries are named.
        action->setObjectName(QStringLiteral("mnuSkip") + name.left(1).toUpper() + name.mid(1));
        action->setData(name);
        action->setCheckable(true);
        action->setChecked(skips(name));
        connect(action, &QAction::triggered, this,
                [this, name](bool checked) { setSkipping(name, checked); });
        skipMenu_->insertAction(end, action);
    }
    if (!any) {
        auto* nothing = new QAction(tr("Nothing to Skip in This Book"), skipMenu_);
        nothing->setObjectName(QStringLiteral("mnuSkipNothing"));
        nothing->setEnabled(false);
        skipMenu_->insertAction(end, nothing);
    }
}

void FrmCD::setSkipping(const QString& kind, bool skip) {
    QString error;
    const bool kept = choices_->setSkips(kind, skip, &error);
    refreshSkipping();
    const auto said = [&] {
        if (kind == QLatin1String("pagenumber"))
            return skip ? tr("Page numbers are skipped.") : tr("Page numbers are read.");
        if (kind == QLatin1String("note"))
            return skip ? tr("Notes are skipped.") : tr("Notes are read.");
        if (kind == QLatin1String("sidebar"))
            return skip ? tr("Sidebars are skipped.") : tr("Sidebars are read.");
        if (kind == QLatin1String("prodnote"))
            return skip ? tr("Producer's notes are skipped.") : tr("Producer's notes are read.");
        if (kind == QLatin1String("annotation"))
            return skip ? tr("Annotations are skipped.") : tr("Annotations are read.");
        return skip ? tr("Line numbers are skipped.") : tr("Line numbers are read.");
    }();
    // Not kept (the file cannot be written): it still holds while the player runs.
    if (!kept) {
        setStatusText(said + QLatin1Char(' ') + error, Announce::Always);
        return;
    }
    setStatusText(said, Announce::Always);
}

void FrmCD::useBookSkipping() {
    QString error;
    if (!choices_->forgetSkipping(&error)) return setStatusText(error, Announce::Always);
    refreshSkipping();
    setStatusText(tr("What is skipped is the book's choice again."), Announce::Always);
}

void FrmCD::leaveStructure() {
    if (!book_.isBook() || !reading_.position())
        return setStatusText(tr("Nothing is being read."), Announce::Always);
    const std::optional<Reading::Position> here = reading_.position();
    const std::optional<std::string> left = reading_.escape();
    if (!left)
        return setStatusText(tr("This phrase is in no structure to leave."), Announce::Always);
    const QString kind = QString::fromStdString(*left);
    if (kind.isEmpty())
        return setStatusText(tr("The book ends before this structure does."), Announce::Always);
    session_.jumpedFrom(*here);  // Back returns into it
    const QString said = kind == QLatin1String("table")        ? tr("Left the table")
                         : kind == QLatin1String("list")       ? tr("Left the list")
                         : kind == QLatin1String("figure")     ? tr("Left the figure")
                         : kind == QLatin1String("note")       ? tr("Left the note")
                         : kind == QLatin1String("sidebar")    ? tr("Left the sidebar")
                         : kind == QLatin1String("prodnote")   ? tr("Left the producer's note")
                         : kind == QLatin1String("annotation") ? tr("Left the annotation")
                         : kind == QLatin1String("aside")      ? tr("Left the aside")
                                                               : tr("Left the structure");
    setStatusText(said, Announce::Always);
}

void FrmCD::readNote() {
    if (!book_.isBook() || !reading_.position())
        return setStatusText(tr("Nothing is being read."), Announce::Always);
    const Reading::Position before = *reading_.position();
    if (!reading_.readNote())
        return setStatusText(tr("No note is referred to here."), Announce::Always);
    // A note read is a jump: Back returns to the reference.
    session_.jumpedFrom(before);
    // The note's own recording says what it is; the status bar shows it.
    setStatusText(tr("Reading the note"), Announce::Never);
}

}  // namespace orvalle
