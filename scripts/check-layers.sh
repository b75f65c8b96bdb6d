#!/usr/bin/env bash
# Fails on an include or a namespace that runs against the layers:
#   driver -> {sources, destination, listing, transfer} -> model -> {search, platform},
# search needing only the standard library. Prints each offending line.
set -uo pipefail
cd "$(dirname "$0")/.."

below() {
    case $1 in
    platform | search) echo "$1" ;;
    model) echo "model|search|platform" ;;
    listing | sources | destination | transfer) echo "$1|model|search|platform" ;;
    driver) echo "driver|sources|destination|listing|transfer|model|search|platform" ;;
    esac
}

status=0
for dir in platform search model listing sources destination transfer driver; do
    allowed=$(below "$dir")
    # Quoted includes name a folder of the repository; only those below may appear.
    if grep -rnE '^\s*#\s*include\s+"' "$dir" --include='*.h' --include='*.cpp' |
        grep -vE "#\s*include\s+\"($allowed)/"; then
        status=1
    fi
    # A lower folder must not declare into a higher folder's namespace either.
    if grep -rnE '^\s*namespace\s+(driver|sources|destination|listing|transfer|model|search|platform)\b' "$dir" \
        --include='*.h' --include='*.cpp' | grep -vE "namespace\s+($allowed)\b"; then
        status=1
    fi
done
[ $status -eq 0 ] || echo "check-layers: the lines above run against the layers" >&2
exit $status
