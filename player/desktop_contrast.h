// The desktop's high-contrast setting. GNOME keeps it in GSettings
// (org.gnome.desktop.a11y.interface high-contrast); the toolkit of Debian 12 does not pass it
// on to programs, so the player watches it itself and takes a high-contrast palette while it is on.
#pragma once

#include <QPalette>
#include <QString>

#include <functional>
#include <memory>

namespace orvalle {

class HighContrastSetting {
  public:
    // `changed` is called on the GLib main context when the setting is turned on or off. Where
    // the desktop has no such setting (its schema is not installed), it is off and never changes.
    explicit HighContrastSetting(std::function<void(bool on)> changed);
    ~HighContrastSetting();
    HighContrastSetting(const HighContrastSetting&) = delete;
    HighContrastSetting& operator=(const HighContrastSetting&) = delete;

    bool on() const;

  private:
    struct Watch;
    std::unique_ptr<Watch> watch_;
};

// Light text on black, a yellow selection with black text: every pair of a text colour and its
// ground has a contrast of at least 7:1.
QPalette highContrastPalette();

// The edges that the style draws a shade darker than the window, which on black are lost: the
// list, the text pane and the buttons get white edges, and the control with the focus a thick
// yellow one.
QString highContrastStyleSheet();

}  // namespace orvalle
