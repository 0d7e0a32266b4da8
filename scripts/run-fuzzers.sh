#!/usr/bin/env bash
# Runs every libFuzzer target in a folder for a bounded time each.
# Usage: run-fuzzers.sh BIN_DIR SECONDS
set -euo pipefail
bin_dir=$1
seconds=$2
corpus_root=$(dirname "$0")/../fuzz/corpus
dictionaries=$(dirname "$0")/../fuzz/dictionaries

# The dictionary of tokens for the grammar a target reads.
dictionary_of() {
  case $1 in
    json-parse|command-batch|result-encoding|http-encoders) echo json ;;
    config-xml|property-list|allow-list) echo "$1" ;;
    filesystem-url|path-normalization) echo url ;;
    jws) echo jws ;;
    sse) echo sse ;;
  esac
}
status=0
for target in "$bin_dir"/fuzz-*; do
  [[ -x "$target" ]] || continue
  name=$(basename "$target")
  work=$(mktemp -d)
  seeds="$corpus_root/${name#fuzz-}"
  [[ -d "$seeds" ]] && cp -r "$seeds"/. "$work"/
  dict=$(dictionary_of "${name#fuzz-}")
  options=()
  [[ -n "$dict" ]] && options+=("-dict=$dictionaries/$dict.dict")
  echo "== $name (${seconds}s${dict:+, $dict tokens})"
  mkdir -p "$bin_dir/../artifacts"
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$bin_dir/../artifacts/$name-" \
        -print_final_stats=1 "${options[@]}" "$work" 2>"$work.log"; then
    tail -n 60 "$work.log"
    status=1
  else
    grep -E 'stat::number_of_executed_units|Done' "$work.log" | tail -n 2 || true
  fi
  rm -rf "$work" "$work.log"
done
exit $status
