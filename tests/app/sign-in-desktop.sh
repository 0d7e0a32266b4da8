#!/usr/bin/env bash
# Sign-in on the desktop, end to end: the runner's page signs in at an
# identity provider on loopback through the desktop's URL handler (a stand-in
# browser that follows the redirects), and the next start of the program
# restores the account without the browser, disconnects and keeps nothing.
# Usage: sign-in-desktop.sh PALLAD PALLAD_DEMO_IDP SOURCE_DIR
set -euo pipefail
pallad=$1
idp_program=$2
source_dir=$3
work=$(mktemp -d)
idp=
trap '[[ -n "$idp" ]] && kill "$idp" 2>/dev/null; rm -rf "$work"' EXIT

client=signin-test.apps.example.org
"$idp_program" "$client" "$work/issuer" &
idp=$!
for _ in $(seq 50); do [[ -s $work/issuer ]] && break; sleep 0.1; done
issuer=$(cat "$work/issuer")

mkdir -p "$work/app/www" "$work/xdg"
cp -r "$source_dir/examples/demo/browser/." "$work/xdg/"
cp "$source_dir/js/pallad.js" "$work/app/www/"
cat >"$work/app/config.xml" <<'XML'
<?xml version='1.0' encoding='utf-8'?>
<widget id="org.pallad.signin-test" version="1.0.0" xmlns="http://www.w3.org/ns/widgets">
    <content src="index.html" />
    <feature name="GooglePlus"><param name="ios-package" value="GooglePlus" /></feature>
    <feature name="SignInWithApple"><param name="ios-package" value="SignInWithApple" /></feature>
    <preference name="AppleSignInClientId" value="signin-test.apps.example.org" />
    <preference name="SignInTimeout" value="20" />
</widget>
XML
cat >"$work/app/Info.plist" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
    <key>CFBundleIdentifier</key><string>org.pallad.signin-test</string>
    <key>CFBundleURLTypes</key><array><dict>
        <key>CFBundleURLName</key><string>REVERSED_CLIENT_ID</string>
        <key>CFBundleURLSchemes</key><array><string>org.example.apps.signin-test</string></array>
    </dict></array>
</dict></plist>
XML
cat >"$work/app/www/index.html" <<'HTML'
<!DOCTYPE html>
<html><head><meta charset="utf-8"><script src="pallad.js"></script></head><body>
<script type="module">
const { core, googleSignIn, appleSignIn } = pallad.plugins;
const say = (text) => console.log('[signin] ' + text);
const failure = (error) => error.message;
await core.ready;
try {
  const restored = await googleSignIn.trySilentLogin({});
  say('restored ' + restored.displayName);
  say(await googleSignIn.disconnect());
  say('afterwards: ' + (await googleSignIn.trySilentLogin({}).then(() => 'restored again', failure)));
} catch (error) {
  say('nothing kept: ' + error.message);
  const account = await googleSignIn.login({ scopes: 'email profile' }).catch(failure);
  say(`signed in ${account.displayName} <${account.email}>, ${account.idToken.split('.').length} token parts`);
  const apple = await appleSignIn.signin({ requestedScopes: [0, 1] }).catch((error) => error.record);
  say(`apple ${apple.fullName.givenName} <${apple.email}>`);
}
window.webkit.messageHandlers.palladHeadlessExit.postMessage(0);
</script>
</body></html>
HTML

run() {
  XDG_DATA_HOME="$work/xdg" XDG_CONFIG_HOME="$work/xdg" \
    "$pallad" run "$work/app" --headless --timeout 60 --data-dir "$work/data" \
    --preference "GoogleSignInIssuer=$issuer" --preference "AppleSignInIssuer=$issuer" 2>"$work/log" || {
    cat "$work/log"
    exit 1
  }
}
expect() {
  local line
  for line in "$@"; do
    grep -qF -- "$line" "$work/log" || { echo "missing: $line"; cat "$work/log"; exit 1; }
  done
}

run
expect '[signin] nothing kept: ' '[signin] signed in Ada Lovelace <ada@example.org>, 3 token parts' \
       '[signin] apple Ada <ada@example.org>'
# The browser was handed the sign-in page; the log shows it without its query.
expect "Opening $issuer/authorize with the desktop's default handler"
if grep -qE 'code=|state=|nonce=|code_challenge' "$work/log"; then
  echo "a secret of the sign-in reached the log"
  cat "$work/log"
  exit 1
fi
[[ $(stat -c %a "$work/data/Library/SignIn/GooglePlus.json") == 600 ]] || { echo "credentials not owner-only"; exit 1; }

run
expect '[signin] restored Ada Lovelace' '[signin] disconnected' '[signin] afterwards: The operation'
if grep -q 'Opening' "$work/log"; then
  echo "restoring opened the browser"
  cat "$work/log"
  exit 1
fi
[[ ! -e $work/data/Library/SignIn/GooglePlus.json ]] || { echo "disconnect kept the credentials"; exit 1; }
echo "sign-in on the desktop: signed in, restored at the next start, disconnected"
