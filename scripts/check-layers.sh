#!/usr/bin/env bash
# Checks that the folders of the source include one another in one direction only (README,
# "Layout of the source"): every #include "folder/..." of a file names a folder its own
# folder may use. Prints each include that reaches the wrong way and fails if there is any.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

allowed() {
    case "$1" in
        core) echo "core" ;;
        io) echo "core io" ;;
        platform) echo "core platform" ;;
        lines) echo "core lines" ;;
        desk) echo "core platform lines desk" ;;
        windows) echo "core io platform lines desk windows" ;;
        testing) echo "core platform testing" ;;
    esac
}

bad=0
for folder in core io platform lines desk windows testing; do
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
