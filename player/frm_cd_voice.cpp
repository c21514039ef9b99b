// The main window's voice and rest: the reader's speech settings, the text read aloud in place of
// the recordings, the pauses after headings and paragraphs, the sleep timer, and the key
// describer.
#include "choices.h"
#include "frm_cd.h"
#include "speech_dialog.h"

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

namespace {

constexpr const char* kPauseLengths[] = {"none", "short", "long"};
// The sleep timer's choices, in minutes; 0 is the end of the section.
constexpr int kSleepMinutes[] = {15, 30, 45, 60, 90, 0};

}  // namespace

void FrmCD::buildVoiceMenu() {
    // E: the other letters of the name are the buttons', the list's and the other menus'.
    QMenu* voice = menuBar()->addMenu(tr("Voic&e"));
    voice->setObjectName(QStringLiteral("mnuVoice"));
    addCommand(voice, tr("&Speech Settings..."), "mnuVoiceSettings",
               Qt::CTRL | Qt::SHIFT | Qt::Key_V, [this] { showSpeechSettings(); });
    QAction* readText = addCommand(voice, tr("&Read with Synthetic Speech"), "mnuVoiceReadText",
                                   Qt::CTRL | Qt::SHIFT | Qt::Key_R,
                                   [this] { setReadsText(!reading_.speaksText()); });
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
        connect(entry, &QAction::triggered, this, [this, length] { setPauseLength(length); });
    }

    QMenu* controls = findChild<QMenu*>(QStringLiteral("mnuControls"));
    controls->addSeparator();
    QMenu* sleep = controls->addMenu(tr("Sleep &Timer"));
    sleep->setObjectName(QStringLiteral("mnuControlsSleep"));
    // One key goes through the choices, as on a player in the hand; the menu names each.
    addCommand(sleep, tr("&Next Choice"), "mnuControlsSleepNext", Qt::CTRL | Qt::SHIFT | Qt::Key_Z,
               [this] {
                   const auto* at = std::find(std::begin(kSleepMinutes), std::end(kSleepMinutes),
                                              sleep_.minutes().value_or(-1));
                   if (!sleep_.minutes()) return setSleepTimer(kSleepMinutes[0]);
                   if (at + 1 < std::end(kSleepMinutes)) return setSleepTimer(*(at + 1));
                   setSleepTimer(std::nullopt);
               });
    sleep->addSeparator();
    auto* times = new QActionGroup(sleep);
    const auto addTime = [&](const QString& caption, const QString& name,
                             std::optional<int> minutes) {
        QAction* entry = sleep->addAction(caption);
        entry->setObjectName(name);
        entry->setCheckable(true);
        times->addAction(entry);
        connect(entry, &QAction::triggered, this, [this, minutes] { setSleepTimer(minutes); });
    };
    addTime(tr("&Off"), QStringLiteral("mnuControlsSleepOff"), std::nullopt);
    for (int minutes : kSleepMinutes) {
        if (minutes == 0)
            addTime(tr("&End of Section"), QStringLiteral("mnuControlsSleepSection"), 0);
        else
            addTime(tr("&%1 Minutes").arg(minutes),
                    QStringLiteral("mnuControlsSleep%1").arg(minutes), minutes);
    }
    connect(&sleep_, &SleepTimer::said, this,
            [this](const QString& words) { setStatusText(words, Announce::Always); });
    connect(&sleep_, &SleepTimer::ended, this, [this] {
        if (QAction* action = menuAction(QStringLiteral("mnuControlsSleepOff")))
            action->setChecked(true);
    });
    // The fade: of the slider's volume, and of the voice.
    connect(&sleep_, &SleepTimer::soundFaded, this, [this] {
        reading_.setVolume(
            static_cast<int>(std::lround(session_.volume() * std::min(1.0, sleep_.soundShare()))));
    });
    connect(&sleep_, &SleepTimer::voiceFaded, this, [this] {
        if (speech_) speech_->setSettings(speechSettings());
    });
}

void FrmCD::applyVoiceChoices() {
    const QString pauses = choices_->speech(QStringLiteral("pauses")).toString();
    int length = 1;
    for (int i = 0; i < 3; ++i)
        if (pauses == QLatin1String(kPauseLengths[i])) length = i;
    reading_.setPauseLength(length);
    if (QAction* entry = menuAction(QStringLiteral("mnuVoicePauses%1").arg(length)))
        entry->setChecked(true);
    const bool readText = speech_ && choices_->speech(QStringLiteral("readText")).toBool();
    reading_.setSpeaksText(readText);
    if (QAction* entry = menuAction(QStringLiteral("mnuVoiceReadText")))
        entry->setChecked(readText);
    if (speech_) speech_->setSettings(speechSettings());
}

platform::ISpeechEngine::Settings FrmCD::speechSettings() const {
    platform::ISpeechEngine::Settings settings;
    settings.voice = choices_->speech(QStringLiteral("voice")).toString().toStdString();
    const auto number = [this](const char* name) {
        return std::clamp(choices_->speech(QLatin1String(name)).toInt(), -100, 100);
    };
    settings.rate = number("rate");
    settings.pitch = number("pitch");
    settings.volume = number("volume") + sleep_.speechVolume();
    return settings;
}

bool FrmCD::setSpeechChoice(const QString& name, const QJsonValue& value) {
    QString error;
    if (!choices_->setSpeech(name, value, &error)) {
        setStatusText(error, Announce::Always);
        return false;
    }
    if (speech_) speech_->setSettings(speechSettings());
    return true;
}

void FrmCD::showSpeechSettings() {
    if (!speech_) return setStatusText(tr("Speech is not available."), Announce::Always);
    platform::ISpeechEngine::Settings now = speechSettings();
    now.volume -= sleep_.speechVolume();
    SpeechDialog dialog(speech_->voices(), book_.language, now, this);
    // Each change applies at once, to what is spoken next, and is kept.
    connect(&dialog, &SpeechDialog::chosen, this, &FrmCD::setSpeechChoice);
    connect(&dialog, &SpeechDialog::tryAsked, this, [this] {
        // The book's own reading aloud is the voice heard: nothing is said over it.
        if (reading_.state() == Reading::State::Playing && reading_.speaking())
            return setStatusText(tr("The book is being read in this voice."), Announce::Always);
        speech_->speak(tr("This is how the book's text is read.").toStdString(), book_.language);
    });
    connect(&dialog, &SpeechDialog::defaultsAsked, this, [this, &dialog] {
        QString error;
        if (!choices_->forgetVoice(&error)) return setStatusText(error, Announce::Always);
        dialog.showDefaults();
        speech_->setSettings(speechSettings());
        setStatusText(tr("The voice is the speech server's own again."), Announce::Always);
    });
    dialog.exec();
}

void FrmCD::setReadsText(bool on) {
    QAction* entry = menuAction(QStringLiteral("mnuVoiceReadText"));
    if (!speech_) {
        if (entry) entry->setChecked(false);
        return setStatusText(tr("Speech is not available."), Announce::Always);
    }
    if (entry) entry->setChecked(on);
    setSpeechChoice(QStringLiteral("readText"), on ? QJsonValue(true) : QJsonValue::Undefined);
    reading_.setSpeaksText(on);
    setStatusText(
        on ? tr("The text is read with synthetic speech.") : tr("The recordings are played."),
        Announce::Always);
}

void FrmCD::setPauseLength(int length) {
    reading_.setPauseLength(length);
    if (QAction* entry = menuAction(QStringLiteral("mnuVoicePauses%1").arg(length)))
        entry->setChecked(true);
    setSpeechChoice(QStringLiteral("pauses"), length == 1 ? QJsonValue(QJsonValue::Undefined)
                                                          : QJsonValue(kPauseLengths[length]));
    const QString said[] = {tr("No pauses after headings and paragraphs."),
                            tr("Short pauses after headings and paragraphs."),
                            tr("Long pauses after headings and paragraphs.")};
    setStatusText(said[length], Announce::Always);
}

// ---- Sleep timer ---------------------------------------------------------------------------

void FrmCD::setSleepTimer(std::optional<int> minutes) {
    const QString entry = !minutes        ? QStringLiteral("mnuControlsSleepOff")
                          : *minutes == 0 ? QStringLiteral("mnuControlsSleepSection")
                                          : QStringLiteral("mnuControlsSleep%1").arg(*minutes);
    if (QAction* action = menuAction(entry)) action->setChecked(true);
    sleep_.set(minutes, currentSection());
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
