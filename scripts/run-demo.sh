#!/usr/bin/env bash
# Runs the demo application headless, with what it talks to started beside
# it: a loopback server for its downloads, an identity provider for its
# sign-ins (reached through a stand-in desktop browser), a push stream with
# one notification, and, on a session bus of the run's own, a stand-in
# notification service that shows and clicks every notification.
# Usage: run-demo.sh BUILD_DIR LOG [RUNNER ARGUMENTS...]
set -uo pipefail
build=$1
log=$2
shift 2
xdg=$(realpath -m "$build/demo-xdg")
rm -rf "$xdg" "$build"/demo-*.url "$build/demo-notifications.log"
mkdir -p "$xdg" && cp -r examples/demo/browser/. "$xdg/"
pids=()
trap 'kill "${pids[@]}" 2>/dev/null' EXIT

"$build/bin/pallad-demo-files" examples/demo/downloads "$build/demo-files.url" & pids+=($!)
"$build/bin/pallad-demo-idp" pallad-demo.apps.example.org "$build/demo-idp.url" & pids+=($!)
"$build/bin/pallad-demo-push" "Hello from the stream" "Sent by pallad-demo-push" "$build/demo-push.url" & pids+=($!)
for _ in $(seq 50); do
  [[ -s $build/demo-files.url && -s $build/demo-idp.url && -s $build/demo-push.url ]] && break
  sleep 0.1
done

export build log xdg
dbus-run-session -- bash -c '
  "$build/bin/pallad-demo-notifications" "$build/demo-notifications.log" & notifications=$!
  for _ in $(seq 50); do
    [[ -e $build/demo-notifications.log ]] && break
    sleep 0.1
  done
  XDG_DATA_HOME="$xdg" XDG_CONFIG_HOME="$xdg" "$build/bin/pallad" run examples/demo --headless --timeout 60 \
    --preference "GoogleSignInIssuer=$(cat "$build/demo-idp.url")" \
    --preference "AppleSignInIssuer=$(cat "$build/demo-idp.url")" \
    --preference "PushDeliveryURL=$(cat "$build/demo-push.url")" \
    --answer-alerts Allow \
    --open-url "pallad-demo://welcome?from=make-demo&files=$(cat "$build/demo-files.url")&signin=1&push=1" \
    "$@" 2>"$log"
  status=$?
  kill $notifications
  exit $status' run-demo "$@"
status=$?
cat "$log" >&2
exit $status
