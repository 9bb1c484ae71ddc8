#!/usr/bin/env python3
"""Finishes the linked stub in place: what ld cannot be told to write.

- The base relocation directory. The relocations sit at the end of .text (cmake/sfxstub.ld),
  and ld fills the directory entry only from a section named .reloc; this points it at the
  bytes between the linker script's __reloc_start__ and __reloc_end__, read from the map, after
  checking that they parse as relocation blocks ending exactly there, and clears the
  "relocations stripped" flag that ld sets for want of that section.
- The import address table directory. The address table is the import slots in the shared
  block in .bss, which the linker script cannot name; this sets the entry to the span of the
  descriptors' FirstThunk arrays, read through the import directory, after checking that it
  lies in a writable section with no file bytes and that every descriptor has its lookup table
  and no time stamp.
- The headers in one 512-byte file-alignment unit. GNU ld always writes a 128-byte MS-DOS part
  (header and message program) before the PE header. This rewrites the DOS program with a
  shorter message and moves the PE header, optional header and section table up behind it;
  if ld's headers took 1024 bytes in the file, the 512 bytes of padding go and the sections'
  file offsets drop by 512, nothing else moves. Every field a loader or scanner reads keeps its
  standard value: alignments, directories, the 16 data directory entries, the section table.
- The resource section loses the write permission ld gives it by its name: nothing writes to
  it, and the payload resource is read in place.

The image checksum is computed again. Anything unexpected (another DOS part than ld's, a
symbol table, a debug or security directory, data in the bytes to be dropped, relocations
that do not parse) fails the build rather than being rewritten.

Usage: finish_stub_image.py IMAGE MAP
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
    sys.exit(f"finish_stub_image: {sys.argv[1]}: {why}")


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
    set_relocation_directory(image, optional, map_symbols(sys.argv[2]))
    set_address_table_directory(image, optional)
    if headers_size not in (FILE_UNIT, 2 * FILE_UNIT) or new_table_end > FILE_UNIT:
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
        if raw and headers_size != FILE_UNIT:
            struct.pack_into("<I", headers, h + 20, raw - FILE_UNIT)
        if headers[h:h + 8] == b".rsrc\0\0\0":
            flags = struct.unpack_from("<I", headers, h + 36)[0]
            struct.pack_into("<I", headers, h + 36, flags & ~MEM_WRITE)
    out = headers + image[headers_size:]
    struct.pack_into("<I", out, o + 64, 0)
    struct.pack_into("<I", out, o + 64, checksum(out))
    with open(path, "wb") as f:
        f.write(out)


def map_symbols(path):
    """The values of the symbols the linker script assigns, from ld's map file."""
    symbols = {}
    with open(path) as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 3 and fields[0].startswith("0x") and fields[2] == "=":
                symbols[fields[1]] = int(fields[0], 16)
    return symbols


def set_relocation_directory(image, optional, symbols):
    """Points data directory 5 at the relocation blocks that end .text."""
    if "__reloc_start__" not in symbols or "__reloc_end__" not in symbols:
        fail("no __reloc_start__/__reloc_end__ in the map")
    base = struct.unpack_from("<I", image, optional + 28)[0]
    start, end = symbols["__reloc_start__"] - base, symbols["__reloc_end__"] - base
    entry = optional + 96 + 8 * 5
    if struct.unpack_from("<II", image, entry) not in ((0, 0), (start, end - start)):
        fail("ld filled the base relocation directory itself: is there a .reloc section again?")
    if end - start < 8:
        fail("no base relocations: the image would not load at another address")
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    table = optional + struct.unpack_from("<H", image, pe + 20)[0]
    offset = None
    for i in range(struct.unpack_from("<H", image, pe + 6)[0]):
        size, va, raw_size, raw = struct.unpack_from("<IIII", image, table + 40 * i + 8)
        if va <= start and end <= va + min(size, raw_size):
            offset = raw + (start - va)
    if offset is None:
        fail("the relocations are not in one section's file bytes")
    at = offset
    while at < offset + (end - start):
        page, block = struct.unpack_from("<II", image, at)
        if block < 8 or block % 4 or page % 4096:
            fail(f"a relocation block at RVA {start + at - offset:#x} does not parse")
        at += block
    if at != offset + (end - start):
        fail("the relocation blocks overrun __reloc_end__")
    struct.pack_into("<II", image, entry, start, end - start)
    # Without a .reloc section ld also marks the image as having none, which would keep the
    # loader from moving it (no ASLR, and no load at all where the preferred address is taken).
    characteristics = pe + 22
    struct.pack_into("<H", image, characteristics, struct.unpack_from("<H", image, characteristics)[0] & ~1)


def sections_of(image, optional):
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    table = optional + struct.unpack_from("<H", image, pe + 20)[0]
    for i in range(struct.unpack_from("<H", image, pe + 6)[0]):
        h = table + 40 * i
        size, va, raw_size, raw = struct.unpack_from("<IIII", image, h + 8)
        yield va, size, raw, raw_size, struct.unpack_from("<I", image, h + 36)[0]


def file_offset(image, optional, rva):
    for va, size, raw, raw_size, _ in sections_of(image, optional):
        if va <= rva < va + min(size, raw_size):
            return raw + (rva - va)
    fail(f"RVA {rva:#x} is not in the file")


def set_address_table_directory(image, optional):
    """Points data directory 12 at the import slots the descriptors name."""
    u32 = lambda at: struct.unpack_from("<I", image, at)[0]
    descriptors = file_offset(image, optional, u32(optional + 96 + 8 * 1))
    low, high = None, None
    while any(image[descriptors:descriptors + 20]):
        lookup, stamp, _, name, first = struct.unpack_from("<IIIII", image, descriptors)
        if not lookup or stamp or not name or not first:
            fail("an import descriptor without lookup table, name or slots, or with a time stamp")
        at, count = file_offset(image, optional, lookup), 0
        while u32(at + 4 * count):
            count += 1
        low = first if low is None else min(low, first)
        high = first + 4 * count if high is None else max(high, first + 4 * count)
        descriptors += 20
    if low is None:
        fail("no imports")
    if not any(va <= low and high <= va + size and raw_size == 0 and flags & MEM_WRITE
               for va, size, _, raw_size, flags in sections_of(image, optional)):
        fail("the import slots are not in the zero-filled writable section")
    struct.pack_into("<II", image, optional + 96 + 8 * 12, low, high - low)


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
