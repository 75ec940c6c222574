#!/usr/bin/env python3
"""Include layering: each argument after the source folder is
FOLDER=ALLOWED,ALLOWED,... ; every project include ("folder/file.h") in the
files of src/FOLDER must name an allowed folder. A folder of src without an
entry, or an include of a folder that is not a subsystem, fails too."""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]+"', re.M)


def main():
    src = sys.argv[1]
    allowed = {}
    for arg in sys.argv[2:]:
        name, _, deps = arg.partition("=")
        allowed[name] = set(deps.split(","))
    faults = []
    for folder in sorted(os.listdir(src)):
        path = os.path.join(src, folder)
        if not os.path.isdir(path):
            continue
        if folder not in allowed:
            faults.append("%s: a folder with no subsystem" % folder)
            continue
        for name in sorted(os.listdir(path)):
            if not name.endswith((".h", ".cpp")):
                continue
            with open(os.path.join(path, name), encoding="utf-8") as f:
                text = f.read()
            for used in INCLUDE.findall(text):
                if used not in allowed[folder]:
                    faults.append("%s/%s includes %s/, which %s does not link" % (folder, name, used, folder))
    for fault in faults:
        print("FAIL: " + fault)
    if faults:
        sys.exit(1)
    print("%d subsystems, every include downward" % len(allowed))


if __name__ == "__main__":
    main()
