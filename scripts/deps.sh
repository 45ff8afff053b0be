#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
set -euo pipefail
PKGS=(
  cmake ninja-build ccache g++ pkg-config
  qtbase5-dev qtbase5-private-dev qtbase5-dev-tools libqt5sql5-sqlite libqt5serialport5-dev
  libqt5charts5-dev libqt5svg5-dev qttools5-dev qttools5-dev-tools
  libquazip1-qt5-dev zlib1g-dev libpcap-dev libsqlite3-dev qtkeychain-qt5-dev
  libqrencode-dev libzbar-dev libbenchmark-dev libmodbus-dev libssl-dev openssl binutils sqlite3 unzip
  dbus gnome-keyring libsecret-tools xvfb xdotool x11-apps libxcb1-dev libxcb-damage0-dev openbox
  fonts-wqy-microhei fonts-symbola qttranslations5-l10n lld python3
  tigervnc-viewer tigervnc-standalone-server
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
