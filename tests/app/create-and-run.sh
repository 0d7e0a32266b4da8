#!/usr/bin/env bash
# A bundle that `pallad create` writes runs at once: its page reaches the
# native side through the modules, writes a file and says so, with no error
# logged on the way.
set -euo pipefail
pallad=$1
work=$(mktemp -d)
runner=
trap '[[ -n "$runner" ]] && kill "$runner" 2>/dev/null; rm -rf "$work"' EXIT

"$pallad" create "$work/hello" >/dev/null
"$pallad" run "$work/hello" --headless --timeout 60 --data-dir "$work/data" 2>"$work/log" &
runner=$!
ready='The app is ready (visit 1)'
while kill -0 "$runner" 2>/dev/null && ! grep -qF "$ready" "$work/log"; do sleep 0.1; done
if ! grep -qF "$ready" "$work/log" || grep -q 'ERROR' "$work/log"; then
  cat "$work/log"
  exit 1
fi
