#!/usr/bin/env bash
# Builds the example section of docs/adding-a-pane.md and runs, with it in,
# its tests and the suites that walk over every section, so the guide cannot
# drift from the code and a new section made by it passes them: the example's
# files are kept in docs/examples/screenshots/ at the paths the guide puts
# them, and are applied here as the guide says, to a copy of this checkout,
# in a build folder of the copy's own (the compiler cache shares what the
# change does not touch).
# The compiler cache the build fills is read, never written: the test
# touches nothing outside its own folder.
# usage: guide_example_test.sh SOURCE_DIR [COMPILER_CACHE_DIR]
set -euo pipefail
source_dir=$1
compiler_cache=${2:-}
example="$source_dir/docs/examples/screenshots"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "guide_example_test: $*" >&2
  exit 1
}

copy="$work/src"
mkdir "$copy"
for part in CMakeLists.txt cmake platform apps; do
  cp -a "$source_dir/$part" "$copy/"
done

# 1. Its line in the registry list, after Power's, as the guide says.
list="$copy/apps/settings/src/section_list.hpp"
grep -q '^    X(power) ' "$list" || fail "section_list.hpp has no X(power) line to put the example after"
sed -i 's/^\(    X(power) *\\\)$/&\n    X(screenshots)                                                                                                     \\/' "$list"
grep -q '^    X(screenshots) ' "$list" || fail "the example's line was not added to section_list.hpp"
# 2. Its two folders, the pane's and its tests'.
cp -a "$example/apps/." "$copy/apps/"

# The build's own runtime folder, where the compiler cache keeps its
# temporary files.
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run"
export CCACHE_BASEDIR="$copy" CCACHE_NOHASHDIR=true CCACHE_TEMPDIR="$work/compiler-cache-tmp"
if [ -n "$compiler_cache" ]; then
  export CCACHE_DIR="$compiler_cache" CCACHE_READONLY=true CCACHE_NOSTATS=true
else
  export CCACHE_DIR="$work/compiler-cache"
fi
cmake -S "$copy" -B "$copy/build" -G Ninja -DCMAKE_BUILD_TYPE=Debug > "$work/configure.log" 2>&1 ||
  { cat "$work/configure.log" >&2; fail "the tree with the example does not configure"; }
# The program, the example's tests, the shared frame's, and the two suites
# whose cases read the registry and walk over every section: the
# application's and the catalogue's. Two jobs, as CTest was told this test
# takes.
suites=(settings_pane_screenshots_tests settings_panes_tests settings_tests settings_catalogue_tests)
cmake --build "$copy/build" -j2 --target vesk-settings "${suites[@]}" > "$work/build.log" 2>&1 ||
  { tail -n 60 "$work/build.log" >&2; fail "the example does not build"; }

# The cases that state the sidebar, the suite SidebarAsStated whatever its
# cases are named now, fail on purpose when a section is added, until the
# person decides on them (the guide's "The tests that state the sidebar");
# every other case passes as it is.
stating='^SidebarAsStated\.'
labels=$(IFS='|'; echo "^(${suites[*]})\$")
# The pictures of the outer run are not drawn again here.
unset VESK_SETTINGS_PICTURES
# The press walks press every button of every page, each page opened on its
# own: the other pages are walked by the outer run and the example changes
# none of them, so here they walk the example's page alone.
export PRESS_WALK_SECTIONS=Screenshots
ctest --test-dir "$copy/build" -L "$labels" -E "$stating" -j2 --timeout 300 --output-on-failure --no-tests=error ||
  fail "with the example in, the suites it touches do not pass"
# One of them lists every section's title, so a new section fails it.
if ctest --test-dir "$copy/build" -L "^settings_tests\$" -R "$stating" --no-tests=error > "$work/stating.log" 2>&1; then
  fail "every case of SidebarAsStated passes with the example in, but the guide says a new section fails them until the sidebar's new state is written in them"
fi
grep -q "Failed" "$work/stating.log" || { cat "$work/stating.log" >&2; fail "no case of SidebarAsStated ran"; }
echo "built the guide's example section; its tests and the suites over every section pass with it"
