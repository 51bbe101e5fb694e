#!/usr/bin/env bash
# Checks that the folders of the source include one another in one direction only (README,
# "Layout of the source"): every #include "folder/..." of a file names a folder its own
# folder may use. Prints each include that reaches the wrong way and fails if there is any.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

# The layer of a path: its top folder, but for the window controllers' folders in ui/, which
# are layers of their own (a line window knows neither the desk nor the other windows).
layer() {
    case "$1" in
        ui/lines/*) echo "ui/lines" ;;
        ui/desk/*) echo "ui/desk" ;;
        ui/windows/*) echo "ui/windows" ;;
        *) echo "${1%%/*}" ;;
    esac
}

allowed() {
    case "$1" in
        model) echo "model" ;;
        engine) echo "model engine" ;;
        io) echo "model engine io" ;;
        platform) echo "model engine io platform" ;;
        ui) echo "model engine io platform ui" ;;
        ui/lines) echo "model engine ui ui/lines" ;;
        ui/desk) echo "model engine io platform ui ui/lines ui/desk" ;;
        ui/windows) echo "model engine io platform ui ui/lines ui/desk ui/windows" ;;
        app) echo "model engine io platform ui ui/lines ui/desk ui/windows app" ;;
        testing) echo "model engine io platform testing" ;;
    esac
}

folders=()
for f in model engine io platform ui app testing; do
    [ -d "$f" ] && folders+=("$f")
done

bad=0
while IFS= read -r line; do
    file=${line%%:*}
    folder=$(layer "$file")
    ok=" $(allowed "$folder") "
    target=$(layer "$(sed -E 's/^[^:]*:[0-9]+:[[:space:]]*#include "([^"]+)".*$/\1/' <<<"$line")")
    if [[ "$ok" != *" $target "* ]]; then
        echo "$line  ($folder may include only:$ok)"
        bad=1
    fi
done < <(grep -rnE '^[[:space:]]*#include "[^/"]+/' --include='*.cpp' --include='*.h' "${folders[@]}" || true)
exit $bad
