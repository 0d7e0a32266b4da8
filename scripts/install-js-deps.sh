#!/usr/bin/env bash
# Installs the page package's npm dependencies (js/package-lock.json), once
# for each version of the lock file: when nothing changed it says nothing.
set -euo pipefail
package=$1
stamp="$package/node_modules/.installed-lock.json"
cmp -s "$package/package-lock.json" "$stamp" 2>/dev/null && exit 0
echo "Installing the npm dependencies of $package"
npm ci --prefix "$package" --no-audit --no-fund --loglevel=error
cp "$package/package-lock.json" "$stamp"
