// GIO before any Qt header: Qt defines `signals` as a keyword, and GIO uses it as a name.
#include <gio/gio.h>

#include "desktop_contrast.h"
#include "glib_ptr.h"

namespace orvalle {

namespace {
constexpr const char* kSchema = "org.gnome.desktop.a11y.interface";
constexpr const char* kKey = "high-contrast";
}  // namespace

// The signal handler is given this object's address, so it lives on the heap and must not move
// while connected.
struct HighContrastSetting::Watch {
    quillo::GObjectPtr<GSettings> settings;
    std::function<void(bool)> changed;
    gulong handler = 0;

    // Runs before the members are destroyed, so the handler cannot call `changed` once it is gone.
    ~Watch() {
        if (handler != 0) g_signal_handler_disconnect(settings.get(), handler);
    }
};

// Without the schema or the key, watch_ stays null: on() then gives false and `changed` is never
// called. The starting value is not reported through `changed`; on() gives it.
HighContrastSetting::HighContrastSetting(std::function<void(bool on)> changed) {
    // GSettings aborts on a schema or key it does not know: look both up first.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema =
        source != nullptr ? g_settings_schema_source_lookup(source, kSchema, TRUE) : nullptr;
    if (schema == nullptr) return;
    const bool hasKey = g_settings_schema_has_key(schema, kKey);
    g_settings_schema_unref(schema);
    if (!hasKey) return;

    watch_ = std::make_unique<Watch>();
    watch_->settings.reset(g_settings_new(kSchema));
    watch_->changed = std::move(changed);
    // The name after "::" limits the signal to one key and must stay the same as kKey.
    watch_->handler = g_signal_connect(
        watch_->settings.get(), "changed::high-contrast",
        G_CALLBACK(+[](GSettings* settings, gchar*, gpointer data) {
            static_cast<Watch*>(data)->changed(g_settings_get_boolean(settings, kKey));
        }),
        watch_.get());
}

// Defaulted here, where Watch is a complete type, as deleting it through watch_ requires.
HighContrastSetting::~HighContrastSetting() = default;

bool HighContrastSetting::on() const {
    return watch_ != nullptr && g_settings_get_boolean(watch_->settings.get(), kKey);
}

QPalette highContrastPalette() {
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    const QColor grey(0xb0, 0xb0, 0xb0);  // disabled text: 9.7:1 on black
    // In order: window text, button, light, dark, mid, text, bright text, base, window. Light,
    // dark and mid are white too, so edges drawn with them show on black.
    QPalette palette(white, black, white, white, white, white, white, black, black);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Highlight, Qt::yellow);
        palette.setColor(group, QPalette::HighlightedText, black);
        palette.setColor(group, QPalette::Link, Qt::cyan);
        palette.setColor(group, QPalette::ToolTipBase, black);
        palette.setColor(group, QPalette::ToolTipText, white);
        palette.setColor(group, QPalette::PlaceholderText, grey);
    }
    // The constructor gave all groups the same white text; only the disabled group is turned grey,
    // so that it can be told apart.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, grey);
    return palette;
}

// Focus changes the border's width as well as its colour, so it does not rest on colour alone. The
// disabled border repeats the palette's grey, so change the two together.
QString highContrastStyleSheet() {
    return QStringLiteral(
        "QAbstractScrollArea, QPushButton { border: 1px solid white; }"
        "QPushButton { padding: 2px; }"
        "QPushButton:disabled { border-color: #b0b0b0; }"
        "QAbstractScrollArea:focus, QPushButton:focus, QSlider:focus { border: 3px solid yellow; "
        "}");
}

}  // namespace orvalle
