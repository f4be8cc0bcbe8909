#!/usr/bin/env bash
# Takes the handheld's pictures again: its screen with a peer in the list, a file offer's band,
# a chat and the Options sheet, as PNG files in the folder given (default build/screenshots/handheld),
# from the handheld test host beside a peer in network namespaces (needs root). With
# IDLE_SECONDS=<n> it also measures the handheld's processor share while it idles beside one peer.
# Builds what it needs first: MARVANE_JOBS=3 scripts/handheld-screens.sh [folder]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
folder="$(realpath -m "${1:-$root/build/screenshots/handheld}")"
"$root/scripts/build.sh" test_huxce_netns >/dev/null
mkdir -p "$folder"
filter="HandheldScreens.TheMainWindowAnOffersBandAChatAndOptions"
[ -n "${IDLE_SECONDS:-}" ] && filter="$filter:HandheldScreens.TheIdleProcessorShareBesideOnePeer"
program="$(find "$root/build" -name test_huxce_netns -type f -perm -u+x | head -n 1)"
MARVANE_SHOTS_DIR="$folder" MARVANE_IDLE_SECONDS="${IDLE_SECONDS:-}" "$program" --gtest_filter="$filter"
ls -1 "$folder"/*.png
