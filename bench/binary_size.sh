#!/usr/bin/env bash
# What the library adds to a game's stripped program, at -Os, for each way of
# building it: bench/size/ links the smallest game twice (with the library and
# without it) from a build that adds this tree as a subdirectory, as a game's
# build would. For each variant it prints the two stripped sizes, their
# difference, and the library's code and data by subsystem folder as the
# linker placed them (from the link map), with the stand-ins the library pulls
# in besides (platform/sdk and platform/kit objects the bare game does not use),
# and the library's own figure: the difference less those stand-ins.
#   bench/binary_size.sh [BUILD_ROOT]     (default build-size/)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
OUT="${1:-$ROOT/build-size}"
JOBS="${ZENTLIB_JOBS:-$(nproc)}"
mkdir -p "$OUT"

# name | compile flags | link flags | objects of | library options. The
# library's own objects always have a section per function and object
# (cmake/Library.cmake), so the game's link flag alone decides whether unused
# ones are dropped; with link-time optimisation the code is generated at the
# link, which must ask for the sections itself. A variant that names another
# one's objects differs from it at the link alone: it relinks that build (which
# then holds its programs) instead of compiling everything again. The linkers'
# own size options: identical code folding (lld, gold; not GNU ld) and packed
# relative relocations (GNU ld; not gold, and Debian 12's lld writes them
# without the version mark its C library requires, so the program does not
# start). Of lld and gold only gold takes g++'s link-time optimisation. The
# last variants build the library with the one ad network the game's
# configuration names (ZENTLIB_ADS_NETWORKS), and without the attribution and
# app-analytics services (ZENTLIB_SDK_SERVICES), as a game that uses neither
# SDK can.
LTO="-Wl,--gc-sections -flto=auto -ffunction-sections -fdata-sections"
VARIANTS=(
  "plain|-Os|||"
  "gc-sections|-Os|-Wl,--gc-sections||"
  "gc-sections+relr|-Os|-Wl,--gc-sections -Wl,-z,pack-relative-relocs|gc-sections|"
  "gc-sections+icf-lld|-Os|-fuse-ld=lld -Wl,--gc-sections -Wl,--icf=all|gc-sections|"
  "gc-sections+lto|-Os -flto=auto|$LTO||"
  "gc-sections+lto+relr|-Os -flto=auto|$LTO -Wl,-z,pack-relative-relocs|gc-sections+lto|"
  "gc-sections+lto+icf-gold|-Os -flto=auto|-fuse-ld=gold $LTO -Wl,--icf=all|gc-sections+lto|"
  "gc-sections+admob-only|-Os|-Wl,--gc-sections||-DZENTLIB_ADS_NETWORKS=AdMob"
  "gc-sections+lto+relr+admob-only|-Os -flto=auto|$LTO -Wl,-z,pack-relative-relocs||-DZENTLIB_ADS_NETWORKS=AdMob"
  "gc-sections+admob-only+no-sdk-services|-Os|-Wl,--gc-sections||-DZENTLIB_ADS_NETWORKS=AdMob -DZENTLIB_SDK_SERVICES="
  "gc-sections+lto+relr+admob-only+no-sdk-services|-Os -flto=auto|$LTO -Wl,-z,pack-relative-relocs||-DZENTLIB_ADS_NETWORKS=AdMob -DZENTLIB_SDK_SERVICES="
)

for v in "${VARIANTS[@]}"; do
  IFS='|' read -r name cflags lflags objects options <<<"$v"
  if [[ "$lflags" =~ -fuse-ld=([a-z]+) ]] && ! command -v "ld.${BASH_REMATCH[1]}" >/dev/null; then
    echo "== $name: skipped (no ld.${BASH_REMATCH[1]} on this machine)"
    continue
  fi
  dir="$OUT/${objects:-$name}"
  cmake -S "$ROOT/bench/size" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DCMAKE_CXX_FLAGS_MINSIZEREL="$cflags -DNDEBUG" -DCMAKE_EXE_LINKER_FLAGS="$lflags" \
    -DZENTLIB_BUILD_TESTS=OFF -DZENTLIB_BUILD_BENCH=OFF -DZENTLIB_BUILD_TOOLS=OFF \
    -DZENTLIB_INSTALL=OFF $options >/dev/null
  cmake --build "$dir" -j "$JOBS" --target size_game_bare size_game_library >/dev/null
  "$dir/size_game_library" "$ROOT/game_integration/resources" >/dev/null \
    || { echo "binary_size: the game with the library did not run ($name)" >&2; exit 1; }
  for g in bare library; do strip -o "$dir/size_game_$g.stripped" "$dir/size_game_$g"; done
  bare=$(stat -c %s "$dir/size_game_bare.stripped")
  lib=$(stat -c %s "$dir/size_game_library.stripped")
  echo "== $name: bare game $((bare / 1024)) KB, with the library $((lib / 1024)) KB, added $(((lib - bare) / 1024)) KB"
  python3 "$ROOT/bench/size/map_by_folder.py" "$ROOT" "$dir/size_game_library" "$dir/size_game_bare" \
    $((lib - bare))
done
