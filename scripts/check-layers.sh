#!/usr/bin/env bash
# Checks that the folders of the source include one another in one direction only (README,
# "Layout of the source"): every #include "folder/..." of a file names a folder its own
# folder may use. Prints each include that reaches the wrong way and fails if there is any.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

allowed() {
    case "$1" in
        model) echo "model" ;;
        engine) echo "model engine" ;;
        io) echo "model engine io" ;;
        platform) echo "model engine io platform" ;;
        ui) echo "model engine io platform ui" ;;
        app) echo "model engine io platform ui app" ;;
        testing) echo "model engine io platform testing" ;;
    esac
}

bad=0
for folder in model engine io platform ui app testing; do
    [ -d "$folder" ] || continue
    ok=" $(allowed "$folder") "
    while IFS= read -r line; do
        file=${line%%:*}
        target=$(sed -E 's/^[^:]*:[0-9]+:[[:space:]]*#include "([^/"]+)\/.*$/\1/' <<<"$line")
        if [[ "$ok" != *" $target "* ]]; then
            echo "$line  ($folder may include only:$ok)"
            bad=1
        fi
    done < <(grep -rnE '^[[:space:]]*#include "[^/"]+/' --include='*.cpp' --include='*.h' "$folder" || true)
done
exit $bad
