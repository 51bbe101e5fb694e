#!/usr/bin/env bash
# The program on Debian 12's desktop sound, PipeWire with its Pulse and JACK interfaces, tried
# once by hand (docs/desarrollo.md): installs PipeWire when it is missing (only here; the
# program and its tests do not need it), starts it headless in a session bus and a runtime
# folder of its own with a null sink as the only sink, and runs tests/test_pipewire twice:
# the built-in synthesizer heard through the Pulse interface and recorded at the sink, then
# under pw-jack the JACK output delivering to a port of PipeWire's JACK interface.
# Usage: scripts/pipewire-check.sh [BUILD]. Everything it starts is ended with SIGTERM.
set -euo pipefail
build=$(realpath "${1:-build}")
test="$build/tests/test_pipewire"
[ -x "$test" ] || { echo "no $test: build the tests first (make test)" >&2; exit 1; }

packages=(pipewire pipewire-jack wireplumber pipewire-pulse dbus)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    "${missing[@]}"
fi

if [ "${TAMBOREL_IN_SESSION:-}" != 1 ]; then
  # A session bus of its own: WirePlumber does not run without one.
  exec env TAMBOREL_IN_SESSION=1 dbus-run-session -- bash "$0" "$@"
fi

runtime=$(mktemp -d /tmp/tamborel-pipewire.XXXXXX)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime" PIPEWIRE_RUNTIME_DIR="$runtime"
unset PULSE_SERVER JACK_DEFAULT_SERVER DISPLAY WAYLAND_DISPLAY
pids=()
finish() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill -TERM "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$runtime"
}
trap finish EXIT
waitFor() {
  for _ in $(seq 100); do [ -e "$1" ] && return 0; sleep 0.1; done
  echo "PipeWire did not start: no $1" >&2
  exit 1
}

pipewire >"$runtime/pipewire.log" 2>&1 &
pids+=($!)
waitFor "$runtime/pipewire-0"
wireplumber >"$runtime/wireplumber.log" 2>&1 &
pids+=($!)
pipewire-pulse >"$runtime/pipewire-pulse.log" 2>&1 &
pids+=($!)
waitFor "$runtime/pulse/native"

sink=tamborel-nulo
pw-cli create-node adapter "{ factory.name=support.null-audio-sink node.name=$sink
  media.class=Audio/Sink object.linger=true audio.position=[FL FR] }" >/dev/null
# WirePlumber makes the only sink the default one.
for _ in $(seq 50); do
  timeout 5 pw-metadata 0 default.audio.sink 2>/dev/null | grep -q "\"$sink\"" && break
  sleep 0.1
done
echo "== PipeWire $(pipewire --version | sed -n 's/^Linked with libpipewire //p'), default sink $sink"

export TAMBOREL_PIPEWIRE_SINK=$sink QT_QPA_PLATFORM=offscreen
echo "== the built-in synthesizer through the Pulse interface"
"$test" builtInSynthesizerHeard
echo "== the JACK output through pw-jack"
pw-jack "$test" jackOutputThroughPwJack
echo "== PipeWire: both heard"
