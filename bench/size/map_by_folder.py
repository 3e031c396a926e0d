#!/usr/bin/env python3
"""Sums a GNU ld link map's kept input sections by the source folder of the
object they came from: what each subsystem of the library puts into a game, and
which stand-ins of platform/ it pulls in beyond those the bare game links.
The stand-ins are what a port replaces with its engine and SDK bindings, so the
library's own figure is the stripped difference less their share. A link with
link-time optimisation names no input objects, and lld writes a map of its own
form: there the stand-ins' share is
taken from the unstripped programs' symbols in their namespaces instead (code
and data only, without unwind tables).

    map_by_folder.py SOURCE_ROOT LIBRARY_GAME BARE_GAME ADDED_BYTES
        (each game's link map is GAME.map beside it)
"""
import collections
import os
import re
import subprocess
import sys

# The namespaces of platform/: the engine, the task library and the SDKs, and
# the match-3 kit.
STAND_IN_NAMESPACES = ("Vexel::", "Tasks::", "Sdk::", "Kit::")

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


def stand_in_symbol_bytes(program):
    """Sizes of the program's symbols that belong to the stand-ins."""
    out = subprocess.run(["nm", "-S", "-C", program], capture_output=True, text=True,
                         check=True).stdout
    total = 0
    for line in out.splitlines():
        parts = line.split(None, 3)
        if len(parts) == 4 and parts[3].startswith(STAND_IN_NAMESPACES):
            total += int(parts[1], 16)
    return total


def main():
    root, library_game, bare_game, added = sys.argv[1:5]
    added = int(added)
    folders = sources_by_object(root)
    library = kept_sections(library_game + ".map")
    bare_members = {(a, m) for a, m, _, _ in kept_sections(bare_game + ".map")}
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
        stand_ins = max(0, stand_in_symbol_bytes(library_game) - stand_in_symbol_bytes(bare_game))
        print(f"   library only, without the stand-ins: {(added - stand_ins) // 1024} KB "
              f"(stand-ins' symbols {stand_ins // 1024} KB: no objects named in this link's map)")
        return
    stand_ins = sum(v for k, v in by_folder.items() if k.startswith("platform/"))
    print(f"   library only, without the stand-ins: {(added - stand_ins) // 1024} KB "
          f"(stand-ins {stand_ins // 1024} KB)")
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
