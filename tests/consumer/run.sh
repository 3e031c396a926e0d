#!/usr/bin/env bash
# Builds and runs the consumer beside this script the two ways a game takes
# Zentlib, reusing a build that ./dev already made (build-test by default):
#  (a) installed: `cmake --install` of that build into a temporary prefix, then
#      the consumer built with find_package(Zentlib), and once more with the
#      flags of pkg-config, each linked and run;
#  (b) as a subdirectory: the consumer configured with add_subdirectory of the
#      tree. Building it would compile the whole library once more, so this
#      compiles only the consumer's own file (the include interface: it fails
#      when tests/ or tools/ are on its path) and reads the consumer's link
#      command from the generated build (the link interface).
# Usage: tests/consumer/run.sh [BUILD_DIR]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
SRC="$ROOT/tests/consumer"
BUILD="$ROOT/${1:-build-test}"
die() { echo "consumer: $*" >&2; exit 1; }
[ -f "$BUILD/CMakeCache.txt" ] || die "no build in $BUILD (./dev test makes build-test)"

# The consumer uses the library's compiler, and no build type (no optimisation,
# no debug information: the cheapest compile, and a game's build type need not
# be the library's).
cached() { sed -n "s/^$1:[A-Z]*=//p" "$BUILD/CMakeCache.txt"; }
CXX="$(cached CMAKE_CXX_COMPILER)"
SAME=(-G Ninja -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_BUILD_TYPE=)

WORK="$(mktemp -d "${TMPDIR:-/tmp}/zentlib-consumer.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT

echo "consumer: (a) install $BUILD, find_package(Zentlib), build and run"
cmake --install "$BUILD" --prefix "$WORK/prefix" >/dev/null || die "cmake --install failed"
cmake -S "$SRC" -B "$WORK/installed" "${SAME[@]}" -DCMAKE_PREFIX_PATH="$WORK/prefix" >/dev/null \
  || die "configuring against the installed package failed"
cmake --build "$WORK/installed" >/dev/null || die "building against the installed package failed"
"$WORK/installed/zentlib_consumer" || die "the consumer built against the install failed"
# shellcheck disable=SC2046  # pkg-config's flags are words
"$CXX" -Wall -Wextra -Werror -o "$WORK/pkg-config-consumer" "$SRC/main.cpp" \
  $(PKG_CONFIG_PATH="$WORK/prefix/$(cached CMAKE_INSTALL_LIBDIR)/pkgconfig" pkg-config --cflags --libs zentlib) \
  || die "building with pkg-config's flags failed"
"$WORK/pkg-config-consumer" || die "the consumer built with pkg-config's flags failed"

echo "consumer: (b) add_subdirectory of the tree, compile, check the link command"
sanitize="$(cached ZENTLIB_SANITIZE)"
cmake -S "$SRC" -B "$WORK/tree" "${SAME[@]}" -DZENTLIB_TREE="$ROOT" -DZENTLIB_SANITIZE="$sanitize" \
  >/dev/null \
  || die "configuring with add_subdirectory failed"
cmake --build "$WORK/tree" --target CMakeFiles/zentlib_consumer.dir/main.cpp.o >/dev/null \
  || die "compiling against the source tree failed"
link="$(ninja -C "$WORK/tree" -t commands zentlib_consumer | tail -n 1)"
for lib in zentlib/zentlib/libzentlib.a zentlib/platform/libvexel.a libcurl; do
  [[ "$link" == *"$lib"* ]] || die "the consumer's link command lacks $lib: $link"
done
if [ -n "$sanitize" ]; then
  [[ "$link" == *"-fsanitize=$sanitize"* ]] || die "the consumer's link lacks -fsanitize=$sanitize: $link"
fi
echo "consumer: both ways work"
