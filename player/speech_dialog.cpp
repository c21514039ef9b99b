/*
 * Builds a form for the voice, rate, pitch and volume and reports each change through chosen. The
 * constructor fills the fields from the settings it is given and connects their signals
 * afterwards, so opening the dialog reports nothing. The Try and Defaults buttons are passed on as
 * signals too. The fields themselves go back to the defaults when showDefaults() is called, which
 * holds their signals back meanwhile.
 */
#include "speech_dialog.h"

#include "announcer.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <cctype>

namespace orvalle {

namespace platform = quillo::platform;

namespace {

// A voice as the list shows it: its name, then its language and kind where the server says.
QString voiceText(const platform::ISpeechEngine::Voice& voice) {
    QStringList about;
    if (!voice.language.empty()) about << QString::fromStdString(voice.language);
    if (!voice.variant.empty()) about << QString::fromStdString(voice.variant);
    const QString name = QString::fromStdString(voice.name);
    // Both values go in with one arg call, so a "%2" inside a voice's name stays as it is. A voice
    // "Anna" with "en" and "f1" reads "Anna (en, f1)".
    return about.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, about.join(", "));
}

// Whether a voice speaks the language `tag` ("en-GB" speaks "en" and "en-US").
bool speaks(const std::string& voice, const std::string& tag) {
    // The part before the first "-" or "_", in lower case: "en-GB" and "EN_us" both give "en". A
    // code with neither is taken whole.
    const auto primary = [](const std::string& code) {
        std::string part = code.substr(0, code.find_first_of("-_"));
        std::transform(part.begin(), part.end(), part.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return part;
    };
    // Two empty codes would compare equal, so a voice or book without a language is ruled out
    // first.
    return !tag.empty() && !voice.empty() && primary(voice) == primary(tag);
}

}  // namespace

SpeechDialog::SpeechDialog(std::vector<platform::ISpeechEngine::Voice> voices,
                           const std::string& bookLanguage,
                           const platform::ISpeechEngine::Settings& now, QWidget* parent)
    : QDialog(parent), voice_(new QComboBox(this)) {
    setObjectName(QStringLiteral("dlgSpeech"));
    setWindowTitle(tr("Speech Settings"));
    new Announcer(this);
    auto* form = new QFormLayout(this);
    voice_->setObjectName(QStringLiteral("cboVoice"));
    // The voices for the book's language first, then the others.
    voice_->addItem(tr("Chosen by the book's language"), QString());
    // A stable partition keeps the given order within both groups; when no voice matches, the list
    // stays as it came.
    std::stable_partition(voices.begin(), voices.end(), [&bookLanguage](const auto& each) {
        return speaks(each.language, bookLanguage);
    });
    for (const auto& each : voices)
        voice_->addItem(voiceText(each), QString::fromStdString(each.name));
    // findData gives -1 for a voice that is not in the list, and the first entry is then shown
    // instead.
    voice_->setCurrentIndex(std::max(0, voice_->findData(QString::fromStdString(now.voice))));
    const auto number = [this](const char* name, int value) {
        auto* box = new QSpinBox(this);
        box->setObjectName(QLatin1String(name));
        box->setRange(-100, 100);
        box->setSingleStep(10);
        box->setValue(value);
        return box;
    };
    rate_ = number("spnRate", now.rate);
    pitch_ = number("spnPitch", now.pitch);
    volume_ = number("spnVolume", now.volume);
    form->addRow(tr("&Voice:"), voice_);
    form->addRow(tr("&Rate:"), rate_);
    form->addRow(tr("&Pitch:"), pitch_);
    form->addRow(tr("V&olume:"), volume_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* tryIt = buttons->addButton(tr("&Try"), QDialogButtonBox::ActionRole);
    QPushButton* defaults = buttons->addButton(tr("&Defaults"), QDialogButtonBox::ResetRole);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    connect(voice_, &QComboBox::currentIndexChanged, this, [this] {
        const QString name = voice_->currentData().toString();
        emit chosen(QStringLiteral("voice"),
                    name.isEmpty() ? QJsonValue(QJsonValue::Undefined) : QJsonValue(name));
    });
    // The name is captured as a bare pointer, so it must outlive the connection, as a string
    // literal does. A spin box also reports while digits are typed: entering 50 from the keyboard
    // can send 5, then 50.
    const auto keep = [this](QSpinBox* box, const char* name) {
        connect(box, &QSpinBox::valueChanged, this,
                [this, name](int value) { emit chosen(QLatin1String(name), value); });
    };
    keep(rate_, "rate");
    keep(pitch_, "pitch");
    keep(volume_, "volume");
    connect(tryIt, &QPushButton::clicked, this, &SpeechDialog::tryAsked);
    connect(defaults, &QPushButton::clicked, this, &SpeechDialog::defaultsAsked);
    voice_->setFocus();
}

void SpeechDialog::showDefaults() {
    const QSignalBlocker a(voice_), b(rate_), c(pitch_), d(volume_);
    voice_->setCurrentIndex(0);
    rate_->setValue(0);
    pitch_->setValue(0);
    volume_->setValue(0);
}

}  // namespace orvalle
