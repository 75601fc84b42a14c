#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the benchmarks need.
# Idempotent: only packages that are missing are installed.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache mold pkg-config clang libclang-rt-14-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  mpv  # the player benchmark's reference: the same streams as a mosaic with the voice
  # libraries
  zlib1g-dev libsqlite3-dev libpugixml-dev libfdisk-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev libx264-dev
  # outside tools that check our formats and protocols
  ffmpeg sqlite3 zip unzip dosfstools mtools fdisk desktop-file-utils xdg-utils shared-mime-info
  libfile-mimeinfo-perl libxml2-dev libxml2-utils
  libsecret-1-dev gnome-keyring dbus dbus-daemon libsecret-tools  # the client's password in the desktop keyring; tests run a private one
  dante-server microsocks tinyproxy
  python3-cryptography openssl  # independent check of the map database's page cipher
  locales  # localedef builds a decimal-comma locale for the locale-independence tests
  # display backend, UI and programs: Qt 6 widgets and web view, fonts (Latin and CJK), sound
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-qpa-plugins libqt6opengl6-dev
  qt6-translations-l10n  # Qt's own dialogs and buttons in the program's language
  libxcb1-dev  # the window type of a message box, which the window manager reads
  libjs-leaflet  # the map page's map library, copied beside the player
  fontconfig fonts-dejavu-core fonts-wqy-zenhei
  libpulse-dev pulseaudio pulseaudio-utils
  # real windows under a window manager, screenshots, and the Win32 numbers to check ours against
  xvfb openbox xdotool xclip x11-utils imagemagick mingw-w64-i686-dev g++-mingw-w64-i686
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  # Services from these packages must not start on install: tests start their own instances.
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
  $SUDO chmod +x /usr/sbin/policy-rc.d
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
  $SUDO rm -f /usr/sbin/policy-rc.d
fi
