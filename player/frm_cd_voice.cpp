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

void FrmCD::showSpeechSettings() {
    platform::ISpeechEngine* speech = voice_->speech();
    if (!speech) return status_->say(tr("Speech is not available."), Announce::Always);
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
    commands_->setDescribing(on);
    if (QAction* entry = menuAction(QStringLiteral("mnuHelpKeyDescriber"))) entry->setChecked(on);
    status_->say(on ? tr("Key describer on: each key says what it does. %1 again to leave.")
                          .arg(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K)
                                   .toString(QKeySequence::NativeText))
                    : tr("Key describer off."),
                 Announce::Always);
}

QString FrmCD::keyDescription(const QKeyEvent* key, QWidget* focus) const {
    const QKeyCombination combination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key()));
    const QString keyName = commands_->keyName(combination);
    // In the order the window's keys act: a focused button pressed on Enter or Space, then the
    // commands' keys; and the buttons' access keys (Alt and the letter underlined in each).
    if (auto* button = qobject_cast<QPushButton*>(focus);
        button != nullptr && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                              key->key() == Qt::Key_Space))
        return tr("%1: presses %2")
            .arg(keyName, button->accessibleName().isEmpty()
                              ? button->text().remove(QLatin1Char('&'))
                              : button->accessibleName());
    if (const QString what = commands_->describe(combination, focus == txtText()); !what.isEmpty())
        return what;
    if (combination.keyboardModifiers() == Qt::AltModifier)
        for (const QPushButton* button : controls_->buttons())
            if (QKeySequence::mnemonic(button->text()) == QKeySequence(combination))
                return tr("%1: presses %2").arg(keyName, button->text().remove(QLatin1Char('&')));
    return QString();
}

}  // namespace orvalle
