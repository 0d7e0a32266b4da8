#!/usr/bin/env bash
# Push on the desktop, end to end, on a session bus of the test's own: the
# runner's page is sent a notification over a stream on loopback, the
# notification service (a fake that clicks what it shows) receives its title
# and body, and the click reaches the page as the opened notification. The
# next start resumes the stream after that message and shows nothing twice,
# and one that quits while the stream is gone ends in order.
# Usage: push-desktop.sh PALLAD PALLAD_DEMO_PUSH PALLAD_DEMO_NOTIFICATIONS SOURCE_DIR
set -euo pipefail
export pallad=$1 push_program=$2 notifications_program=$3
source_dir=$4
export work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/app/www"
cp "$source_dir/js/pallad.js" "$work/app/www/"
cat >"$work/app/config.xml" <<'XML'
<?xml version='1.0' encoding='utf-8'?>
<widget id="org.pallad.push-test" version="1.0.0" xmlns="http://www.w3.org/ns/widgets">
    <content src="index.html" />
    <feature name="OneSignalPush"><param name="ios-package" value="OneSignalPush" /></feature>
</widget>
XML
cat >"$work/app/Info.plist" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
    <key>CFBundleIdentifier</key><string>org.pallad.push-test</string>
    <key>CFBundleDisplayName</key><string>Push Test</string>
</dict></plist>
XML
cat >"$work/app/www/index.html" <<'HTML'
<!DOCTYPE html>
<html><head><meta charset="utf-8"><script src="pallad.js"></script></head><body>
<script type="module">
const { core, push } = pallad.plugins;
const say = (text) => console.log('[push] ' + text);
await core.ready;
const opened = new Promise((resolve) => push.onNotificationOpened(resolve));
push.onNotificationWillShowInForeground(({ complete }) => complete(true));
push.init('push-test');
say('allowed ' + (await push.promptForPushNotificationsWithUserResponse(false)));
const result = await Promise.race([opened, new Promise((resolve) => setTimeout(() => resolve(null), 3000))]);
say(result ? `opened "${result.notification.title}" / ${result.notification.body} / ${result.action.type}` : 'nothing opened');
say('subscribed ' + (await push.getDeviceState()).isSubscribed);
window.webkit.messageHandlers.palladHeadlessExit.postMessage(0);
</script>
</body></html>
HTML

dbus-run-session -- bash -c '
  set -euo pipefail
  "$notifications_program" "$work/shown" & service=$!
  "$push_program" "Dinner <b>&</b> more" "Ready at 8 — table 4" "$work/stream" & stream=$!
  trap "kill $service $stream 2>/dev/null" EXIT
  for _ in $(seq 50); do
    [[ -s $work/stream && -e $work/shown ]] && break
    sleep 0.1
  done
  for run in 1 2 3; do
    # The third start finds the stream gone and quits while it waits to try again.
    if [[ $run == 3 ]]; then kill $stream; wait $stream || true; fi
    "$pallad" run "$work/app" --headless --timeout 60 --data-dir "$work/data" --answer-alerts Allow \
      --preference "PushDeliveryURL=$(cat "$work/stream")" 2>"$work/log$run" || { cat "$work/log$run"; exit 1; }
  done'

expect() {
  local file=$1 line
  shift
  for line in "$@"; do
    grep -qF -- "$line" "$file" || { echo "missing in $(basename "$file"): $line"; cat "$file"; exit 1; }
  done
}
expect "$work/log1" '[push] allowed true' '[push] opened "Dinner <b>&</b> more" / Ready at 8 — table 4 / Opened' \
       '[push] subscribed true'
expect "$work/shown" 'shown: Dinner <b>&</b> more | Ready at 8 — table 4'
# The second start resumed after the message it had: nothing new to show.
expect "$work/log2" '[push] allowed true' '[push] nothing opened'
expect "$work/log3" '[push] allowed true' '[push] nothing opened' 'could not be read'
[[ $(grep -c '^shown:' "$work/shown") == 1 ]] || { echo "a notification was shown twice"; cat "$work/shown"; exit 1; }
[[ $(stat -c %a "$work/data/Library/Push/state.json") == 600 ]] || { echo "push state not owner-only"; exit 1; }
echo "push on the desktop: shown by the notification service, its click opened in the page, not shown again"
