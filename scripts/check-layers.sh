#!/usr/bin/env bash
# Fails on an include or a namespace that runs against the layers:
#   driver -> {sources, destination, listing, transfer, catalogue} -> model
#   -> {terminal, media} -> os, with search standalone below the model and
#   needing only the standard library;
# and on a system header (anything but the C++ standard library) included
# outside os/. Prints each offending line.
set -uo pipefail
cd "$(dirname "$0")/.."

features="sources|destination|listing|transfer|catalogue"
below() {
    case $1 in
    os | search) echo "$1" ;;
    terminal | media) echo "$1|os" ;;
    model) echo "model|search|terminal|media|os" ;;
    sources | destination | listing | transfer | catalogue) echo "$1|model|search|terminal|media|os" ;;
    driver) echo "driver|$features|model|search|terminal|media|os" ;;
    esac
}

status=0
for dir in os search terminal media model sources destination listing transfer catalogue driver; do
    allowed=$(below "$dir")
    # Quoted includes name a folder of the repository; only those below may appear.
    if grep -rnE '^\s*#\s*include\s+"' "$dir" --include='*.h' --include='*.cpp' |
        grep -vE "#\s*include\s+\"($allowed)/"; then
        status=1
    fi
    # A lower folder must not declare into a higher folder's namespace either.
    if grep -rnE '^\s*namespace\s+(driver|sources|destination|listing|transfer|catalogue|model|search|terminal|media|os)\b' \
        "$dir" --include='*.h' --include='*.cpp' | grep -vE "namespace\s+($allowed)\b"; then
        status=1
    fi
    # The C++ standard library has no ".h" and no '/' in its header names.
    if [ "$dir" != os ] && grep -rnE '^\s*#\s*include\s+<[^>]*[./][^>]*>' "$dir" --include='*.h' --include='*.cpp'; then
        status=1
    fi
done
[ $status -eq 0 ] || echo "check-layers: the lines above run against the layers" >&2
exit $status
