#!/usr/bin/env python3
"""Sums a GNU ld link map's kept input sections by the source folder of the
object they came from: what each subsystem of the library puts into a game, and
which stand-ins of platform/ it pulls in beyond those the bare game links.

    map_by_folder.py SOURCE_ROOT LIBRARY_GAME.map BARE_GAME.map
"""
import collections
import os
import re
import sys

ALLOCATED = (".text", ".rodata", ".data", ".bss", ".tbss", ".tdata", ".eh_frame",
             ".gcc_except_table", ".init_array", ".fini_array")
INPUT = re.compile(r"^ (\S+)\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S.*)$")
CONTINUED = re.compile(r"^\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S.*)$")
MEMBER = re.compile(r"lib(\w+)\.a\((.+?)\)$")


def sources_by_object(root):
    """Object file name (beacon_sender.cpp.o) -> folder (zentlib/analytics)."""
    found = {}
    for top in ("zentlib", "platform"):
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in files:
                if name.endswith(".cpp"):
                    found[name + ".o"] = os.path.relpath(folder, root)
    return found


def kept_sections(path):
    """(archive, member, section, size) for every allocated input section kept."""
    rows = []
    with open(path, errors="replace") as f:
        lines = f.read().split("\n")
    try:
        start = lines.index("Linker script and memory map")
    except ValueError:
        return rows
    pending = None
    for line in lines[start:]:
        m = INPUT.match(line)
        if m:
            section, size, origin = m.group(1), int(m.group(2), 16), m.group(3)
        elif pending and CONTINUED.match(line):
            c = CONTINUED.match(line)
            section, size, origin = pending, int(c.group(1), 16), c.group(2)
        else:
            s = line.strip()
            pending = s if line.startswith(" .") and " " not in s else None
            continue
        pending = None
        if not section.startswith(ALLOCATED) or size == 0:
            continue
        lib = MEMBER.search(origin)
        if lib:
            rows.append((lib.group(1), lib.group(2), section, size))
        else:
            rows.append(("", os.path.basename(origin), section, size))
    return rows


def main():
    root, library_map, bare_map = sys.argv[1:4]
    folders = sources_by_object(root)
    library = kept_sections(library_map)
    bare_members = {(a, m) for a, m, _, _ in kept_sections(bare_map)}
    by_folder = collections.Counter()
    for archive, member, _, size in library:
        if archive in ("zentlib", "vexel"):
            folder = folders.get(member, archive + "/?")
            if archive == "vexel" and (archive, member) in bare_members:
                continue  # the bare game links it too
            by_folder[folder] += size
        elif archive == "zentlib_json_instances":
            by_folder["json pieces (zentlib_json)"] += size
    if not by_folder:
        print("   (no per-object attribution: the link map names no archive members)")
        return
    lib_total = sum(v for k, v in by_folder.items() if k.startswith("zentlib/"))
    print(f"   library code and data, by folder ({lib_total // 1024} KB in all):")
    for folder, size in sorted(by_folder.items(), key=lambda kv: -kv[1]):
        if folder.startswith("zentlib/"):
            print(f"     {folder:32} {size // 1024:5} KB")
    pulled = [(k, v) for k, v in by_folder.items() if not k.startswith("zentlib/")]
    if pulled:
        print("   pulled in besides (not in the bare game):")
        for folder, size in sorted(pulled, key=lambda kv: -kv[1]):
            print(f"     {folder:32} {size // 1024:5} KB")


if __name__ == "__main__":
    main()
