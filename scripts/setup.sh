#!/usr/bin/env bash
# Installs the Debian packages that building and testing Quorvane needs, and nothing when all
# of them are already there. Runs apt-get as root, or through sudo. Further package names given
# as arguments are installed too (the benchmark's peers, the screenshot tools).
set -euo pipefail

# Qt 6 Widgets, PrintSupport and Test (qt6-base-dev), its platform plugins (offscreen for the
# headless widget tests, xcb for the desktop) and one set of fonts that every form can fall back on.
packages=(g++ cmake ninja-build libgtest-dev libgmock-dev qt6-base-dev qt6-qpa-plugins
          fonts-dejavu-core "$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "Missing packages (${missing[*]}) and no sudo to install them." >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
