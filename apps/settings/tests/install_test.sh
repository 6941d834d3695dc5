#!/usr/bin/env bash
# Installs the build into a fresh prefix, checks the desktop entry and starts
# the installed program headless from there, with a home of its own.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

cmake --install "$build" --prefix "$prefix" > "$work/install.log"

for file in bin/vesk-settings bin/vesk-action libexec/vesk-settings/vesk-sim-tool \
            libexec/vesk-settings/vesk-system-backend.so \
            share/applications/so.vesk.settings.desktop \
            share/icons/hicolor/scalable/apps/so.vesk.settings.svg; do
  if [ ! -e "$prefix/$file" ]; then
    echo "not installed: $file" >&2
    exit 1
  fi
done

if command -v desktop-file-validate > /dev/null; then
  desktop-file-validate "$prefix/share/applications/so.vesk.settings.desktop"
fi

mkdir -m 700 "$work/home" "$work/config" "$work/data" "$work/cache" "$work/state" "$work/run"
env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
  XDG_CACHE_HOME="$work/cache" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/run" \
  VESK_UI_HEADLESS=1 VESK_UI_SCREENSHOT="$work/first.png" \
  timeout 60 "$prefix/bin/vesk-settings" > "$work/run.log" 2>&1 || {
  echo "the installed program did not start:" >&2
  cat "$work/run.log" >&2
  exit 1
}
if [ ! -s "$work/first.png" ]; then
  echo "the installed program painted no first screen" >&2
  cat "$work/run.log" >&2
  exit 1
fi
echo "installed into $prefix and started from there"
