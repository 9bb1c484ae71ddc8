#!/usr/bin/env python3
"""The stub's bytes by section, and what a package adds to its archive, as table rows.

Usage: stub-sections.py STUB [PACKAGE]
Prints one line per row, three fields separated by tabs (subject, figure, comparison):
the headers, each section with its bytes in the file and in memory, the whole file, and for
PACKAGE its bytes less the archive it carries (resource 4444/1), that is the stub as the
package holds it, the resource directory, the padding and the trailer, and how much of that
is more than the stub.
"""
import struct
import sys


def u16(b, at):
    return struct.unpack_from("<H", b, at)[0]


def u32(b, at):
    return struct.unpack_from("<I", b, at)[0]


def sections(image):
    pe = u32(image, 0x3C)
    optional = pe + 24
    table = optional + u16(image, pe + 20)
    for i in range(u16(image, pe + 6)):
        h = table + 40 * i
        name = image[h:h + 8].rstrip(b"\0").decode("latin-1")
        yield name, u32(image, h + 8), u32(image, h + 12), u32(image, h + 16), u32(image, h + 20)


def headers_size(image):
    return u32(image, u32(image, 0x3C) + 24 + 60)


def payload_size(image):
    """The size of resource 4444/1 (its first language), read from the resource directory."""
    optional = u32(image, 0x3C) + 24
    rva = u32(image, optional + 96 + 2 * 8)

    def offset(at):
        for _, vsize, va, raw, raw_at in sections(image):
            if va <= at < va + max(vsize, raw):
                return raw_at + at - va
        raise ValueError("resource outside every section")

    root = offset(rva)

    def find(directory, wanted):
        count = u16(image, root + directory + 12) + u16(image, root + directory + 14)
        for i in range(count):
            e = root + directory + 16 + 8 * i
            if wanted is None or u32(image, e) == wanted:
                return u32(image, e + 4) & 0x7FFFFFFF
        raise ValueError("no resource 4444/1")

    leaf = find(find(find(0, 4444), 1), None)
    return u32(image, root + leaf + 4)


def main():
    stub = open(sys.argv[1], "rb").read()
    print(f"headers\t{headers_size(stub)} bytes\t")
    for name, vsize, _, raw, _ in sections(stub):
        print(f"{name}\t{raw} bytes\t{vsize} in memory")
    print(f"whole file\t{len(stub)} bytes\t{len(stub) / 1024:.2f} KiB")
    if len(sys.argv) > 2:
        package = open(sys.argv[2], "rb").read()
        archive = payload_size(package)
        print(f"package less its archive\t{len(package) - archive} bytes\t"
              f"{len(package) - archive - len(stub)} bytes more than the stub")


if __name__ == "__main__":
    main()
