#!/usr/bin/env bash
# Installs the Debian packages the program, its tests and its benchmarks need, when any is
# missing. Works as root and as a user with sudo. Nothing is downloaded from elsewhere.
# With --program, only those the program itself is built and run with (make run); with
# --package, those and what makes and checks its Debian package (make deb).
set -euo pipefail

# What building and running the program needs, with the General MIDI SoundFont it sounds
# best with (FluidR3_GM, a 114 MiB download: the sound is what the program is for).
packages=(
  build-essential cmake pkg-config ninja-build
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-qpa-plugins qt6-translations-l10n
  libfluidsynth-dev fluid-soundfont-gm
  librtmidi-dev
  libjack-jackd2-dev
  libsndfile1-dev
  ableton-link-dev
)
if [ "${1:-}" = "--package" ]; then
  packages+=(lintian)
# What the tests, the benchmarks and continuous integration need besides.
elif [ "${1:-}" != "--program" ]; then
  packages+=(
    clang-format clang
    fluidsynth timgm6mb-soundfont
    jackd2 jack-midi-clock
    python3 python3-mido midicsv sox
    xvfb xauth openbox imagemagick
    shared-mime-info lintian
    ableton-link-utils
  )
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
# jackd2 asks whether to allow real-time priority; answer for it.
echo "jackd2 jackd/tweak_rt_limits boolean false" | "${sudo[@]}" debconf-set-selections 2>/dev/null || true
"${sudo[@]}" apt-get update -q
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
