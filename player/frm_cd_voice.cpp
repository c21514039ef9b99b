// The main window's Voice menu and sleep timer over the Voice, the Speech Settings dialog, and
// the key describer.
#include "choices.h"
#include "frm_cd.h"
#include "speech_dialog.h"
#include "voice.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace orvalle {

namespace platform = quillo::platform;

void FrmCD::buildVoiceMenu() {
    // E: the other letters of the name are the buttons', the list's and the other menus'.
    QMenu* voice = menuBar()->addMenu(tr("Voic&e"));
    voice->setObjectName(QStringLiteral("mnuVoice"));
    addCommand(voice, tr("&Speech Settings..."), "mnuVoiceSettings",
               Qt::CTRL | Qt::SHIFT | Qt::Key_V, [this] { showSpeechSettings(); });
    QAction* readText = addCommand(voice, tr("&Read with Synthetic Speech"), "mnuVoiceReadText",
                                   Qt::CTRL | Qt::SHIFT | Qt::Key_R,
                                   [this] { voice_->setReadsText(!voice_->readsText()); });
    readText->setCheckable(true);
    QMenu* pauses = voice->addMenu(tr("&Pauses After Headings and Paragraphs"));
    pauses->setObjectName(QStringLiteral("mnuVoicePauses"));
    auto* lengths = new QActionGroup(pauses);
    const QString captions[] = {tr("&None"), tr("&Short"), tr("&Long")};
    for (int length = 0; length < 3; ++length) {
        QAction* entry = pauses->addAction(captions[length]);
        entry->setObjectName(QStringLiteral("mnuVoicePauses%1").arg(length));
        entry->setCheckable(true);
        lengths->addAction(entry);
        connect(entry, &QAction::triggered, this,
                [this, length] { voice_->setPauseLength(length); });
    }

    QMenu* controls = findChild<QMenu*>(QStringLiteral("mnuControls"));
    controls->addSeparator();
    QMenu* sleep = controls->addMenu(tr("Sleep &Timer"));
    sleep->setObjectName(QStringLiteral("mnuControlsSleep"));
    // One key goes through the choices, as on a player in the hand; the menu names each.
    addCommand(sleep, tr("&Next Choice"), "mnuControlsSleepNext", Qt::CTRL | Qt::SHIFT | Qt::Key_Z,
               [this] { voice_->nextSleepChoice(); });
    sleep->addSeparator();
    auto* times = new QActionGroup(sleep);
    const auto addTime = [&](const QString& caption, std::optional<int> minutes) {
        QAction* entry = sleep->addAction(caption);
        entry->setObjectName(!minutes        ? QStringLiteral("mnuControlsSleepOff")
                             : *minutes == 0 ? QStringLiteral("mnuControlsSleepSection")
                                             : QStringLiteral("mnuControlsSleep%1").arg(*minutes));
        entry->setCheckable(true);
        entry->setData(minutes ? QVariant(*minutes) : QVariant());
        times->addAction(entry);
        connect(entry, &QAction::triggered, this,
                [this, minutes] { voice_->setSleepTimer(minutes); });
    };
    addTime(tr("&Off"), std::nullopt);
    for (int minutes : Voice::kSleepMinutes)
        addTime(minutes == 0 ? tr("&End of Section") : tr("&%1 Minutes").arg(minutes), minutes);

    // The menus show the voice's choices as they are.
    const auto showChoices = [this, readText, lengths, times] {
        readText->setChecked(voice_->readsText());
        lengths->actions().at(voice_->pauseLength())->setChecked(true);
        const std::optional<int> minutes = voice_->sleepTimer();
        for (QAction* entry : times->actions())
            if (entry->data() == (minutes ? QVariant(*minutes) : QVariant()))
                entry->setChecked(true);
    };
    connect(voice_.get(), &Voice::changed, this, showChoices);
    connect(voice_.get(), &Voice::said, this,
            [this](const QString& text) { setStatusText(text, Announce::Always); });
    showChoices();
}

void FrmCD::showSpeechSettings() {
    platform::ISpeechEngine* speech = voice_->speech();
    if (!speech) return setStatusText(tr("Speech is not available."), Announce::Always);
    SpeechDialog dialog(speech->voices(), book_.language, voice_->settings(false), this);
    // Each change applies at once, to what is spoken next, and is kept.
    connect(&dialog, &SpeechDialog::chosen, voice_.get(), &Voice::setChoice);
    connect(&dialog, &SpeechDialog::tryAsked, this, [this] { voice_->tryVoice(book_.language); });
    connect(&dialog, &SpeechDialog::defaultsAsked, this, [this, &dialog] {
        if (voice_->forgetVoice()) dialog.showDefaults();
    });
    dialog.exec();
}

// ---- Key describer -------------------------------------------------------------------------

void FrmCD::setKeyDescriber(bool on) {
    describesKeys_ = on;
    if (QAction* entry = menuAction(QStringLiteral("mnuHelpKeyDescriber"))) entry->setChecked(on);
    setStatusText(on ? tr("Key describer on: each key says what it does. %1 again to leave.")
                           .arg(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K)
                                    .toString(QKeySequence::NativeText))
                     : tr("Key describer off."),
                  Announce::Always);
}

QString FrmCD::keyDescription(const QKeyEvent* key, QWidget* focus) const {
    const QKeyCombination combination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key()));
    // The key as the menus' hints name it, where one does ("Escape", where the toolkit would
    // say "Esc"): the reader hears the same name in the menu and here.
    QString keyName = QKeySequence(combination).toString(QKeySequence::NativeText);
    for (const QAction* action : findChildren<QAction*>()) {
        const QString hint = action->text().section(QLatin1Char('\t'), 1);
        if (!hint.isEmpty() &&
            QKeySequence(hint, QKeySequence::NativeText) == QKeySequence(combination)) {
            keyName = hint;
            break;
        }
    }
    const auto said = [&](const QAction* action) {
        QString what = action->text().section(QLatin1Char('\t'), 0, 0);
        what.remove(QLatin1Char('&'));
        if (what.endsWith(QLatin1String("..."))) what.chop(3);
        return QStringLiteral("%1: %2").arg(keyName, what);
    };
    if (const auto command = textKeys_.find(combination.toCombined());
        focus == txtText() && command != textKeys_.end())
        return said(command->second);
    if (const auto command = commandKeys_.find(combination.toCombined());
        command != commandKeys_.end())
        return said(command->second);
    // The window's other keys, and the keys of its menus' entries.
    for (QAction* action : findChildren<QAction*>())
        if (action->shortcuts().contains(QKeySequence(combination))) return said(action);
    // The buttons' own keys (Alt and the letter underlined in each).
    if (combination.keyboardModifiers() == Qt::AltModifier)
        for (const QPushButton* button :
             {controls_->cmdPrevious(), controls_->cmdPlay(), controls_->cmdNext(),
              controls_->cmdStop(), controls_->cmdPause()})
            if (QKeySequence::mnemonic(button->text()) == QKeySequence(combination))
                return tr("%1: presses %2").arg(keyName, button->text().remove(QLatin1Char('&')));
    const bool ctrl = combination.keyboardModifiers() == Qt::ControlModifier;
    if (auto* button = qobject_cast<QPushButton*>(focus);
        button != nullptr && combination.keyboardModifiers() == Qt::NoModifier &&
        (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
         key->key() == Qt::Key_Space))
        return tr("%1: presses %2")
            .arg(keyName, button->accessibleName().isEmpty()
                              ? button->text().remove(QLatin1Char('&'))
                              : button->accessibleName());
    switch (key->key()) {
        case Qt::Key_Left:
            if (ctrl) return tr("%1: Previous").arg(keyName);
            break;
        case Qt::Key_Right:
            if (ctrl) return tr("%1: Next").arg(keyName);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (combination.keyboardModifiers() == Qt::NoModifier)
                return tr("%1: Play").arg(keyName);
            break;
        case Qt::Key_Space:
            if (combination.keyboardModifiers() == Qt::NoModifier)
                return tr("%1: Pause or go on").arg(keyName);
            break;
        case Qt::Key_Escape:
            if (combination.keyboardModifiers() == Qt::NoModifier)
                return tr("%1: Stop").arg(keyName);
            break;
        default:
            break;
    }
    return QString();
}

}  // namespace orvalle
