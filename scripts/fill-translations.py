#!/usr/bin/env python3
"""Fills translations into a Qt .ts file from tab-separated lists.

Each line of a list is CONTEXT<TAB>SOURCE<TAB>TRANSLATION, with \\n standing for a newline inside
a field. A message of the .ts file whose context and source match gets the translation and is no
longer marked unfinished. Lists name texts lupdate has put into the file already; a line that
matches no message is reported, and the exit status is 1 when any did not match.

    scripts/fill-translations.py console/translations/parklane_en.ts LIST.tsv [LIST.tsv ...]
"""
import sys
import xml.etree.ElementTree as ET


def read_lists(paths):
    wanted = {}
    for path in paths:
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                line = line.rstrip("\n")
                if not line.strip() or line.startswith("#"):
                    continue
                fields = line.split("\t")
                if len(fields) != 3:
                    sys.exit(f"{path}:{number}: expected CONTEXT, SOURCE and TRANSLATION")
                context, source, translation = (x.replace("\\n", "\n") for x in fields)
                wanted[(context, source)] = (translation, f"{path}:{number}")
    return wanted


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    ts_path = sys.argv[1]
    wanted = read_lists(sys.argv[2:])
    tree = ET.parse(ts_path)
    used = set()
    for context in tree.getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            key = (name, message.findtext("source"))
            if key not in wanted:
                continue
            element = message.find("translation")
            element.text = wanted[key][0]
            element.attrib.pop("type", None)
            used.add(key)
    with open(ts_path, "wb") as f:
        f.write(b'<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>\n')
        tree.write(f, encoding="utf-8", xml_declaration=False)
        f.write(b"\n")
    missed = [where for key, (_, where) in wanted.items() if key not in used]
    for where in missed:
        print(f"{where}: no such text in {ts_path}", file=sys.stderr)
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
