#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the project needs.
# Does nothing when all of them are already there.
set -euo pipefail

packages=(
  # build
  cmake g++ make pkg-config
  qt6-base-dev qt6-tools-dev qt6-l10n-tools
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  libcdio-dev libudev-dev libglib2.0-dev libxml2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libspeechd-dev libarchive-dev libicu-dev libcurl4-openssl-dev
  # fuzzing: clang with libFuzzer; the sources' format
  clang libclang-rt-14-dev clang-format
  # run: decoders (MP3; AAC in MP4 through libav), CD audio source, a font for the window
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly gstreamer1.0-libav
  fonts-dejavu-core
  # tests and the sample book: CD images, speech, a virtual display
  python3 sox espeak-ng lame xvfb xauth dbus libglib2.0-bin at-spi2-core python3-pyatspi xdotool imagemagick
  # the threads of a program under test that stopped answering, printed by the suites
  gdb
  # the benchmark check: instructions counted by callgrind
  valgrind
  # the screen-reader tests: Orca speaking through speech-dispatcher
  orca speech-dispatcher speech-dispatcher-espeak-ng openbox
  # what a reader hears: private sound servers with a null sink, recorded from its monitor
  pulseaudio pulseaudio-utils pipewire pipewire-pulse wireplumber gstreamer1.0-tools
  # the desktop settings the player follows (high contrast)
  gsettings-desktop-schemas
  # the Debian packages and their checks
  dpkg-dev debhelper lintian appstream git
  # the online library: its server for the tests (PHP), the secret store for the password
  php-cli php-soap php-sqlite3 php-xml curl libsecret-1-dev gnome-keyring libsecret-tools util-linux
  # a library behind a certificate no one vouches for, made for the test
  openssl
  # math spoken: speech-rule-engine (from npm, below) run by Node.js
  nodejs
)
# speech-rule-engine is in no Debian package: npm's, at the version the tests' words are from.
math_engine=speech-rule-engine@4.1.5

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# Debian's npm, unless Node.js came with an npm of its own (as Node.js's own packages do).
command -v npm >/dev/null || missing+=(npm)

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
engine=$(npm root -g)/speech-rule-engine/package.json
if ! grep -q "\"version\": \"${math_engine#*@}\"" "$engine" 2>/dev/null; then
  $sudo npm install -g --no-audit --no-fund "$math_engine"
fi
