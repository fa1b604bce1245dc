#!/bin/sh
# Fails when one of the given programs loads QtWidgets or the web engine: the services
# (store, feed, backend) and their tests are built without widgets.
status=0
for program in "$@"; do
  found=$(ldd "$program" | grep -E 'libQt6(Widgets|WebEngine)' || true)
  if [ -n "$found" ]; then
    echo "$(basename "$program") loads widgets or the web engine:"
    echo "$found"
    status=1
  fi
done
exit $status
