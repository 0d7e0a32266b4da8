#!/usr/bin/env bash
# A bundle that `pallad create` writes runs at once: its page reaches the
# native side through the modules, writes a file and says so, with no error
# logged on the way. Started again with the local-server engine chosen on the
# command line, it runs the same from that engine's origin.
set -euo pipefail
pallad=$1
work=$(mktemp -d)
runner=
trap '[[ -n "$runner" ]] && kill "$runner" 2>/dev/null; rm -rf "$work"' EXIT

"$pallad" create "$work/hello" >/dev/null

# Runs the bundle until its page says `ready`; fails with the log unless it
# does, without an error, and the log has every further line given.
run_until_ready() {
  local ready=$1
  shift
  local -a wanted=()
  while [[ $1 != -- ]]; do wanted+=("$1"); shift; done
  shift
  "$pallad" run "$work/hello" --headless --timeout 60 --data-dir "$work/data" "$@" 2>"$work/log" &
  runner=$!
  while kill -0 "$runner" 2>/dev/null && ! grep -qF "$ready" "$work/log"; do sleep 0.1; done
  kill "$runner" 2>/dev/null || true
  wait "$runner" 2>/dev/null || true
  runner=
  local line
  for line in "$ready" "${wanted[@]}"; do
    if ! grep -qF "$line" "$work/log"; then
      echo "missing: $line"
      cat "$work/log"
      exit 1
    fi
  done
  if grep -q 'ERROR\|was not found' "$work/log"; then
    cat "$work/log"
    exit 1
  fi
}

run_until_ready 'The app is ready (visit 1)' -- 
run_until_ready 'The app is ready (visit 2)' 'Using Vorel WKWebView' -- \
  --preference PalladWebViewEngine=PLDWKWebViewEngine --preference Hostname=hello.local
