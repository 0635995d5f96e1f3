#!/usr/bin/env bash
# Installs the Debian 12 packages ringbeat needs. Usage: install-deps.sh [build|test]
#   build: what building and running the visualiser needs
#   test:  also what the test suite, benchmarks and packaging checks need
set -euo pipefail
mode=${1:-build}

build_pkgs=(
  build-essential cmake pkg-config
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
  libfftw3-dev libpulse-dev libgtk-3-dev
  freeglut3-dev libgl-dev libx11-dev
  libegl-dev libswscale-dev libegl-mesa0
  libpango1.0-dev libcairo2-dev
  libtag1-dev
)
test_pkgs=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils imagemagick
  pulseaudio pulseaudio-utils ffmpeg aubio-tools
  pipewire pipewire-bin pipewire-pulse wireplumber dbus-daemon
  clang libclang-rt-14-dev
  inotify-tools stress-ng time strace python3 python3-mutagen bsdutils
  lintian desktop-file-utils man-db dpkg-dev file
  xclip librsvg2-bin
  # Lyrics in CJK drawn with real glyphs (tests/video/render_lyrics_test.sh); Arabic comes
  # with DejaVu.
  fonts-noto-cjk
  # A transparent WebM laid over a page (tests/video/render_transparency_test.sh).
  chromium
  dbus-daemon libglib2.0-bin libxfixes-dev libxtst-dev libxres-dev gdb playerctl
  # The tempo accuracy table's peers and its real music (bench/tempo): measurement only.
  bpm-tools sox libsox-fmt-mp3 soundstretch libqm-dsp-dev libopenmpt-dev pingus-data
  # The octave levers' study (bench/tempo/octave_levers.py).
  python3-numpy python3-scipy
)

pkgs=("${build_pkgs[@]}")
[ "$mode" = test ] && pkgs+=("${test_pkgs[@]}")

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
