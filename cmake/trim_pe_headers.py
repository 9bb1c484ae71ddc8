#!/usr/bin/env python3
"""Fits the stub's headers into one 512-byte file-alignment unit, in place.

GNU ld always writes a 128-byte MS-DOS part (header and message program) before the PE header.
With the stub's four sections the headers then take 536 bytes, and so 1024 in the file. This
rewrites the DOS program with a shorter message, moves the PE header, optional header and
section table up behind it, and takes the 512 bytes of padding out of the file: the sections'
file offsets drop by 512, nothing else moves. Every field a loader or scanner reads keeps its
standard value: alignments, directories, the 16 data directory entries, the section table.
The resource section also loses the write permission ld gives it by its name: nothing writes
to it, and the payload resource is read in place.

The image checksum is computed again. Anything unexpected (another DOS part than ld's, a
symbol table, a debug or security directory, data in the bytes to be dropped) fails the build
rather than being rewritten.

Usage: trim_pe_headers.py IMAGE
"""
import struct
import sys

FILE_UNIT = 0x200
# The usual MS-DOS program (print the message at DS:000E, exit with 1) and a message short
# enough that the headers fit: 14 bytes of code, 26 of text, the PE header at 0x68.
DOS_CODE = bytes.fromhex("0e1fba0e00b409cd21b8014ccd21")
DOS_MESSAGE = b"This needs Windows.\r\n$"
NEW_PE = 0x68
MEM_WRITE = 0x80000000


def fail(why):
    sys.exit(f"trim_pe_headers: {sys.argv[1]}: {why}")


def main():
    path = sys.argv[1]
    with open(path, "rb") as f:
        image = bytearray(f.read())
    u16 = lambda at: struct.unpack_from("<H", image, at)[0]
    u32 = lambda at: struct.unpack_from("<I", image, at)[0]

    if image[:2] != b"MZ" or u32(0x3C) != 0x80 or image[0x40:0x40 + len(DOS_CODE)] != DOS_CODE:
        fail("not the MS-DOS part GNU ld writes")
    pe = 0x80
    if image[pe:pe + 4] != b"PE\0\0":
        fail("no PE header")
    sections, optional_size = u16(pe + 6), u16(pe + 20)
    optional = pe + 24
    if u16(optional) != 0x10B or optional_size != 0xE0 or u32(optional + 92) != 16:
        fail("not a PE32 image with 16 data directories")
    if u32(pe + 12) or u32(pe + 16):
        fail("the image has a symbol table")
    file_alignment, headers_size = u32(optional + 36), u32(optional + 60)
    if file_alignment != FILE_UNIT:
        fail("file alignment is not 512")
    directory = lambda i: (u32(optional + 96 + 8 * i), u32(optional + 100 + 8 * i))
    if directory(4) != (0, 0) or directory(6) != (0, 0):
        fail("the image has a security or debug directory, which hold file offsets")
    table_end = optional + optional_size + 40 * sections
    new_table_end = table_end - (pe - NEW_PE)
    if headers_size == FILE_UNIT:
        return  # already fits
    if headers_size != 2 * FILE_UNIT or new_table_end > FILE_UNIT:
        fail(f"headers of {headers_size} bytes, {new_table_end} without the long DOS part: cannot trim")
    if any(image[table_end:headers_size]):
        fail("data between the section table and the first section")

    headers = bytearray(FILE_UNIT)
    headers[:0x40] = image[:0x40]
    struct.pack_into("<I", headers, 0x3C, NEW_PE)
    program = DOS_CODE + DOS_MESSAGE
    headers[0x40:0x40 + len(program)] = program
    assert 0x40 + len(program) <= NEW_PE
    headers[NEW_PE:new_table_end] = image[pe:table_end]
    o = NEW_PE + 24
    struct.pack_into("<I", headers, o + 60, FILE_UNIT)
    for i in range(sections):
        h = o + optional_size + 40 * i
        raw = struct.unpack_from("<I", headers, h + 20)[0]
        if raw:
            struct.pack_into("<I", headers, h + 20, raw - FILE_UNIT)
        if headers[h:h + 8] == b".rsrc\0\0\0":
            flags = struct.unpack_from("<I", headers, h + 36)[0]
            struct.pack_into("<I", headers, h + 36, flags & ~MEM_WRITE)
    out = headers + image[headers_size:]
    struct.pack_into("<I", out, o + 64, 0)
    struct.pack_into("<I", out, o + 64, checksum(out))
    with open(path, "wb") as f:
        f.write(out)


def checksum(image):
    """The PE image checksum: 16-bit one's-complement-style sum of the file plus its length."""
    data = bytes(image) + b"\0" * (len(image) & 1)
    total = 0
    for (word,) in struct.iter_unpack("<H", data):
        total += word
        total = (total & 0xFFFF) + (total >> 16)
    return (total & 0xFFFF) + len(image)


if __name__ == "__main__":
    main()
