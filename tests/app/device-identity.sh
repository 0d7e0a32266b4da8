#!/usr/bin/env bash
# The device identifier a page sees belongs to the app on this machine: the
# same across launches with one data folder, another for another app.
set -euo pipefail
pallad=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A bundle whose page logs its device identifier and closes.
make_app() {
  "$pallad" create "$work/$1" >/dev/null
  cat >"$work/$1/www/index.html" <<'PAGE'
<!DOCTYPE html><html><head><meta charset="utf-8"><script src="pallad.js"></script></head><body><script>
pallad.plugins.core.ready
  .then(() => pallad.plugins.device.info())
  .then((info) => console.log('UUID ' + info.uuid), (error) => console.log('UUID failed: ' + error.message))
  .then(() => window.close());
</script></body></html>
PAGE
}

# Runs app $1 with data folder $2; prints the identifier its page saw.
identifier() {
  "$pallad" run "$work/$1" --headless --timeout 60 --data-dir "$work/$2" 2>"$work/log" || { cat "$work/log" >&2; exit 1; }
  sed -n 's/.*UUID \([0-9A-F-]\{36\}\)$/\1/p' "$work/log"
}

make_app notes
make_app mail
first=$(identifier notes data-notes)
second=$(identifier notes data-notes)
other=$(identifier mail data-mail)
echo "notes: $first, again: $second, mail: $other"
[[ -n "$first" && "$first" == "$second" && -n "$other" && "$other" != "$first" ]]

# Where the machine has an identity, the app's identifier is derived from it,
# not drawn at random: a new data folder brings back the same one.
if grep -Eqx '[0-9a-fA-F]{32}' /etc/machine-id 2>/dev/null; then
  fresh=$(identifier notes data-notes-again)
  echo "notes with a new data folder: $fresh"
  [[ "$fresh" == "$first" ]]
else
  echo "no machine id here: the derived identifier is not checked"
fi
