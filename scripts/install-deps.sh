#!/usr/bin/env bash
# Installs the Debian packages Tavora needs to build, run and test.
# Fast when everything is already there: only missing packages are installed.
set -euo pipefail

PACKAGES=(
  # build tools
  cmake ninja-build g++ clang pkg-config
  # toolkit
  qt6-base-dev qt6-image-formats-plugins libqt6svg6
  # the Wayland platform plugin: Tavora runs as a Wayland client or under X11
  qt6-wayland
  # pictures; HEIF/HEIC and AVIF through libheif with its HEVC (libde265)
  # and AV1 (dav1d, aom) decoders
  libjpeg62-turbo-dev libpng-dev zlib1g-dev
  libheif-dev libheif1 libde265-0 libdav1d6 libaom3
  # scanners
  libsane-dev sane-utils
  # printing
  cups printer-driver-cups-pdf ghostscript
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev xvfb poppler-utils fonts-dejavu-core
  libclang-rt-14-dev
  # heif-enc, which makes the HEIF and AVIF pictures the tests read
  libheif-examples
  # djpeg and vipsthumbnail, the references the thumbnail benchmarks are timed against
  libjpeg-turbo-progs libvips-tools
  # the print benchmark compares with ImageMagick's montage
  imagemagick
  # the real-window tests drive the program from outside, with keys and
  # clicks, under a small window manager; xwininfo and xprop read its windows
  xdotool openbox x11-utils
  # desktop integration checks: desktop-file-validate, appstreamcli, gio
  desktop-file-utils appstream libglib2.0-bin
  # the Debian package: dpkg-shlibdeps computes its dependencies, lintian
  # checks it; update-mime-database and xdg-mime (through the mimetype tool
  # of libfile-mimeinfo-perl, as on a desktop) check its document type
  dpkg-dev lintian shared-mime-info xdg-utils libfile-mimeinfo-perl
  # a headless Wayland compositor the Wayland test runs the program under,
  # and its headers for the test module that types keys into it
  weston libweston-10-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
