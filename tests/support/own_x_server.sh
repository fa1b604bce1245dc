#!/bin/sh
# Runs a command on a virtual X server of its own, so that a picture of the screen shows
# only that command's windows even while other tests run beside it. The server picks a
# free display number itself (-displayfd), so servers started in parallel never race for one.
# The screen size comes from VORN_X_SCREEN (default 1280x800x24).
set -eu
dir=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 "${VORN_X_SCREEN:-1280x800x24}" -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -rf "$dir"' EXIT
while [ ! -s "$dir/display" ]; do
  if ! kill -0 "$server" 2>/dev/null; then
    echo "own_x_server: the X server did not start" >&2
    cat "$dir/log" >&2
    exit 1
  fi
  sleep 0.1
done
status=0
DISPLAY=:$(tr -d '\n' <"$dir/display") "$@" || status=$?
exit "$status"
