#!/usr/bin/env bash
# Runs the install lines of README.md as they stand, read from the README
# itself so the two cannot drift apart, with HOME (and so ~/.local) and the
# build folder in a temporary folder of this test's own:
#   the configure line really configures that build folder;
#   the build line is not run (a Release build is far too long for a test):
#     instead its targets must build every file the install takes from the
#     build folder, and those files come from the build tree of this test run;
#   the install line really installs;
#   the installed program is started headless from its prefix, and must find
#     its helpers there and paint its first screen; its desktop entry must
#     pass desktop-file-validate.
# usage: readme_install_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
built=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "readme_install_test: $*" >&2
  exit 1
}

# The block is the first fenced block after the marking comment.
mapfile -t lines < <(awk '
  /The test settings_readme_install runs the lines of the next block/ { marked = 1; next }
  marked && /^```/ { if (inside) exit; inside = 1; next }
  inside && NF { print }
' "$source_dir/README.md")
[ ${#lines[@]} -gt 0 ] || fail "README.md has no marked block of install lines"

# The block names one build folder; it is made here instead.
folder=$(printf '%s\n' "${lines[@]}" | sed -n 's/^cmake -S \. -B \([^ ]*\).*/\1/p' | head -n 1)
[ -n "$folder" ] || fail "the README's install lines configure no build folder (cmake -S . -B FOLDER)"
tree="$work/$folder"

mkdir -m 700 "$work/home" "$work/config" "$work/data" "$work/cache" "$work/state" "$work/run"
# A fresh login: nothing of the caller's environment but its tools.
run_line() {
  (cd "$source_dir" && env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$work/home" \
    XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" \
    XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/run" "$@")
}

# The files the install copies out of the build folder, relative to it.
installed_from_tree() {
  grep -rhoE 'FILES "[^"]+"' --include=cmake_install.cmake "$tree" | sed -E 's/^FILES "(.*)"$/\1/' |
    sed -n "s|^$tree/||p" | sort -u
}

# Everything building the targets makes in the build folder.
made_by_targets() {
  local targets=("$@")
  (cd "$tree" && {
    ninja -t inputs "${targets[@]}"
    for target in "${targets[@]}"; do
      ninja -t query "$target" | awk '/^  input:/ { on = 1; next } /^  outputs:/ { on = 0 } on { print $1 }'
    done
  }) | sort -u
}

configured=0
staged=0
installed=""
started=0
for line in "${lines[@]}"; do
  own=${line//$folder/$tree}
  case "$line" in
  "cmake -S . -B $folder"*)
    run_line bash -c "$own" > "$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "failed: $line"; }
    configured=1
    ;;
  "cmake --build $folder"*)
    [ $configured = 1 ] || fail "the build line comes before the configure line: $line"
    read -r -a targets <<< "$(sed -n 's/.* --target \(.*\)/\1/p' <<< "$line")"
    [ ${#targets[@]} -gt 0 ] || targets=(all)
    made=$(made_by_targets "${targets[@]}")
    while read -r file; do
      [ -n "$file" ] || continue
      grep -qxF "$file" <<< "$made" || fail "\"$line\" does not build $file, which the install takes"
      [ -f "$built/$file" ] || fail "this test run's build tree has no $file to stand in for the Release one"
      mkdir -p "$(dirname "$tree/$file")"
      cp -l "$built/$file" "$tree/$file" 2> /dev/null || cp "$built/$file" "$tree/$file"
    done < <(installed_from_tree)
    staged=1
    ;;
  "cmake --install $folder --prefix "*)
    [ $staged = 1 ] || fail "the install line comes before the build line: $line"
    run_line bash -c "$own" > "$work/install.log" 2>&1 || { cat "$work/install.log" >&2; fail "failed: $line"; }
    installed=$(run_line bash -c "echo ${line##* --prefix }")
    ;;
  *)
    [ -n "$installed" ] || fail "a line the test cannot run before the install: $line"
    case "$line" in "${line##* }") ;; *) fail "the program is started with more than its path: $line" ;; esac
    [ "$(run_line bash -c "echo $line")" = "$installed/bin/vesk-settings" ] ||
      fail "the line after the install does not start the installed vesk-settings: $line"
    run_line VESK_UI_HEADLESS=1 VESK_UI_SCREENSHOT="$work/first.png" timeout 60 bash -c "$own" \
      > "$work/run.log" 2>&1 || { cat "$work/run.log" >&2; fail "the installed program did not start: $line"; }
    started=1
    ;;
  esac
done
[ $started = 1 ] || fail "the README's install lines never start the installed program"

prefix=$installed
for file in bin/vesk-settings bin/vesk-action libexec/vesk-settings/vesk-sim-tool \
            libexec/vesk-settings/vesk-system-backend.so \
            share/applications/so.vesk.settings.desktop \
            share/icons/hicolor/scalable/apps/so.vesk.settings.svg; do
  [ -e "$prefix/$file" ] || fail "not installed: $file"
done
desktop-file-validate "$prefix/share/applications/so.vesk.settings.desktop" ||
  fail "the installed desktop entry does not validate"

[ -s "$work/first.png" ] || { cat "$work/run.log" >&2; fail "the installed program painted no first screen"; }
# The simulated machine's programs are the installed helper, found beside
# the installed program rather than in any build tree.
stand_in=$(readlink "$work/state/vesk/sim-root/usr/bin/wpctl" || true)
[ "$stand_in" = "$prefix/libexec/vesk-settings/vesk-sim-tool" ] ||
  fail "the installed program's stand-in programs run \"$stand_in\", not its own helper"
# The test suite's mark changes nothing of what an installed program does:
# no installed file reads it, and the installed program started with it
# carries out an action that runs its stand-in programs as it does without.
if grep -rlaF VESK_UNDER_TEST "$prefix" >&2; then
  fail "an installed file reads the test mark VESK_UNDER_TEST"
fi
(cd "$source_dir" && exec env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$work/home" \
  XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" \
  XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/run" VESK_UNDER_TEST=1 VESK_UI_HEADLESS=1 \
  "$prefix/bin/vesk-settings") > "$work/marked.log" 2>&1 &
marked=$!
socket="$work/run/vesk/actions/so.vesk.settings.sock"
for _ in $(seq 1 600); do
  [ -S "$socket" ] && break
  kill -0 "$marked" 2> /dev/null || break
  sleep 0.1
done
[ -S "$socket" ] || { cat "$work/marked.log" >&2; fail "the installed program started with VESK_UNDER_TEST=1 never listened"; }
run_line "$prefix/bin/vesk-action" --timeout 60 start settings.section:updates check > "$work/check.log" 2>&1 ||
  { cat "$work/check.log" "$work/marked.log" >&2; fail "with VESK_UNDER_TEST=1 the installed program did not check for updates"; }
kill -TERM "$marked"
status=0
wait "$marked" || status=$?
[ "$status" = 0 ] || { cat "$work/marked.log" >&2; fail "with VESK_UNDER_TEST=1 the installed program ended with $status"; }
echo "ran the README's install lines into $prefix; the installed program started from there"
