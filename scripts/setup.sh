#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing need.
# Run as root; packages already present are skipped, so a second run is quick.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libqt6svg6-dev
  libsqlite3-dev sqlite3
  qtkeychain-qt6-dev libssl-dev libargon2-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev libcpp-httplib-dev
  fonts-noto-cjk fonts-noto-color-emoji tzdata
  xvfb xauth x11-apps x11-utils imagemagick openbox xdotool desktop-file-utils
  dbus dbus-x11 gnome-keyring libsecret-tools
  python3 python3-argon2 python3-cryptography python3-dbus python3-gi
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: these packages are missing and installing them needs root: ${missing[*]}" >&2
    exit 1
  fi
  echo "setup: installing ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
