#!/usr/bin/env bash
# Builds the system, registers its services as the installer does, and starts the desktop client
# (engine, services, middleware and the main window) on the user's display; without a display it
# starts a virtual one (Xvfb) and runs there. Arguments go to the client.
# run.sh --handheld starts the handheld client instead (marvane-handheld: a device of its own,
# in $XDG_DATA_HOME/marvane-handheld), on the display or a virtual one alike.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
handheld=0
if [ "${1:-}" = "--handheld" ]; then
  handheld=1
  shift
fi
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
bin="$root/build/bin"

if [ -z "${DISPLAY:-}" ]; then
  number=90
  while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do
    number=$((number + 1))
  done
  echo "run.sh: no display (DISPLAY is not set): starting a virtual one, Xvfb :$number (1024 x 768)," \
    "and the client on it" >&2
  # -noreset: the display stays while the handheld's set-up hands over to the client it starts
  Xvfb ":$number" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill "$xvfb" 2>/dev/null || true' EXIT
  for _ in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X$number" ] && break
    kill -0 "$xvfb" 2>/dev/null || { echo "run.sh: Xvfb did not start" >&2; exit 1; }
    sleep 0.1
  done
  export DISPLAY=":$number"
fi

if [ "$handheld" = 1 ]; then
  # The launcher sets a fresh device up (marvane-ce-setup, which offers to start the client)
  # and starts the client of a device set up before. The client the set-up started runs on in a
  # session of its own, perhaps before it has taken its home's lock: the virtual display stays
  # while any process of the device's home runs (the set-up started it with that home).
  status=0
  "$bin/marvane-handheld" "$@" || status=$?
  home="${XDG_DATA_HOME:-${HOME:?}/.local/share}/marvane-handheld"
  while grep -qzxF "MARVANE_HOME=$home" /proc/[0-9]*/environ 2>/dev/null; do
    sleep 1
  done
  exit $status
fi

# The services beside the client, registered into this user's hive as the installer would; the
# client runs them in its own process.
for service in LUM_MMS NEB_VREN LUM_IMS LUM_CHS LUM_FTS NEB_PSS NEB_PDS NEB_WBS NEB_DBG NEB_PIM_OUTLOOK; do
  "$bin/regsvr32" /s "$bin/$service.so" || { echo "run.sh: $service could not be registered" >&2; exit 1; }
done
"$bin/marvane-desktop" "$@"
