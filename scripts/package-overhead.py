#!/usr/bin/env python3
"""What a package adds to its stub and its archive: package size - stub size - archive size.

The archive is the package's resource 4444/1 (its first language), found through the PE
headers and the resource tree.
Usage: scripts/package-overhead.py PACKAGE.exe STUB.exe
Prints "N bytes (package P, stub S, archive A)".
"""
import os
import struct
import sys


def archive_size(path):
    with open(path, "rb") as f:
        image = f.read()
    u16 = lambda at: struct.unpack_from("<H", image, at)[0]
    u32 = lambda at: struct.unpack_from("<I", image, at)[0]
    pe = u32(0x3C)
    optional = pe + 24
    table = optional + u16(pe + 20)
    rva = u32(optional + 96 + 2 * 8)
    for i in range(u16(pe + 6)):
        s = table + 40 * i
        va, raw_size, raw = u32(s + 12), u32(s + 16), u32(s + 20)
        if va <= rva < va + raw_size:
            root = raw + rva - va
            break
    else:
        sys.exit(f"{path}: no resource section")

    def entry(directory, wanted):
        count = u16(root + directory + 12) + u16(root + directory + 14)
        for k in range(count):
            name, target = u32(root + directory + 16 + 8 * k), u32(root + directory + 20 + 8 * k)
            if wanted is None or name == wanted:
                return target & 0x7FFFFFFF
        sys.exit(f"{path}: no resource 4444/1")

    data = entry(entry(entry(0, 4444), 1), None)
    return u32(root + data + 4)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: scripts/package-overhead.py PACKAGE.exe STUB.exe")
    package, stub = sys.argv[1:]
    p, s, a = os.path.getsize(package), os.path.getsize(stub), archive_size(package)
    print(f"{p - s - a} bytes (package {p}, stub {s}, archive {a})")


if __name__ == "__main__":
    main()
