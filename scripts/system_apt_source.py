#!/usr/bin/env python3
"""Prints an apt source, in the deb822 format, for another suite of the archive this system
already installs its release from: the mirror (URI) and the key (Signed-By) are the system's
own, read from its apt sources, so that no archive address is written into this project.

Usage: system_apt_source.py TYPE SUITE [RELEASE] [--root DIR]
  TYPE     deb or deb-src (the type of the source printed)
  SUITE    the suite wanted, e.g. bookworm-backports
  RELEASE  the suite that identifies the archive among the system's sources (default: the part
           of SUITE before its first '-', e.g. bookworm)
  --root   read DIR/etc/apt instead of /etc/apt (for tests)

Reads sources.list and sources.list.d/*.list (one-line format) and sources.list.d/*.sources
(deb822), in apt's order, and takes the first enabled entry of type deb or deb-src whose
suites include RELEASE, one of type TYPE before one of the other type. Exits 1 with a message when there is none.
"""
import glob
import os
import sys


def one_line_entries(path):
    """Entries of a one-line sources file: (types, uris, suites, signed_by)."""
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            kind, _, rest = line.partition(" ")
            if kind not in ("deb", "deb-src"):
                continue
            rest = rest.strip()
            options = {}
            if rest.startswith("["):
                inside, _, rest = rest[1:].partition("]")
                for option in inside.split():
                    key, _, value = option.partition("=")
                    options[key] = value
            words = rest.split()
            if len(words) < 2:
                continue
            yield [kind], [words[0]], [words[1]], options.get("signed-by")


def deb822_stanzas(path):
    """Each stanza of a deb822 file as {field (lower case): [lines]}, continuation lines kept."""
    stanza, field = {}, None
    with open(path, encoding="utf-8", errors="replace") as f:
        for raw in f:
            line = raw.rstrip("\n")
            if line.startswith("#"):
                continue
            if not line.strip():
                if stanza:
                    yield stanza
                stanza, field = {}, None
            elif line[0] in " \t" and field:
                stanza[field].append(line)
            else:
                name, _, value = line.partition(":")
                field = name.strip().lower()
                stanza[field] = [value.strip()]
    if stanza:
        yield stanza


def deb822_entries(path):
    for s in deb822_stanzas(path):
        if " ".join(s.get("enabled", ["yes"])).strip().lower() == "no":
            continue
        words = lambda name: " ".join(s.get(name, [])).split()
        signed_by = s.get("signed-by")
        yield words("types"), words("uris"), words("suites"), signed_by


def system_entries(root):
    apt = os.path.join(root, "etc/apt")
    main = os.path.join(apt, "sources.list")
    if os.path.isfile(main):
        yield from one_line_entries(main)
    for path in sorted(glob.glob(os.path.join(apt, "sources.list.d", "*"))):
        if path.endswith(".list"):
            yield from one_line_entries(path)
        elif path.endswith(".sources"):
            yield from deb822_entries(path)


def main(argv):
    root = "/"
    if "--root" in argv:
        at = argv.index("--root")
        root = argv[at + 1]
        del argv[at:at + 2]
    if len(argv) not in (3, 4) or argv[1] not in ("deb", "deb-src"):
        sys.stderr.write(__doc__)
        return 2
    kind, suite = argv[1], argv[2]
    release = argv[3] if len(argv) == 4 else suite.split("-", 1)[0]
    # An entry of the type asked for first: a system's deb-src entries may name another host.
    entries = [e for e in system_entries(root) if e[1] and release in e[2]]
    entries = [e for e in entries if kind in e[0]] + [e for e in entries if kind not in e[0]]
    for types, uris, suites, signed_by in entries:
        print(f"Types: {kind}")
        print(f"URIs: {uris[0]}")
        print(f"Suites: {suite}")
        print("Components: main")
        if isinstance(signed_by, list):  # deb822: a path, or a key block over several lines
            print(f"Signed-By: {signed_by[0]}".rstrip())
            for line in signed_by[1:]:
                print(line)
        elif signed_by:
            print(f"Signed-By: {signed_by}")
        return 0
    sys.stderr.write(f"system_apt_source: no apt source of this system serves '{release}'\n")
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
