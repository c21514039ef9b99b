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
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
