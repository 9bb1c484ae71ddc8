#!/usr/bin/env python3
"""What the Wine runs need to know about and do to a package, apart from the project's own code.

Kept independent of the sfx tool on purpose: the harness breaks packages in ways that sfx would
never produce, and checks the installer's output against the source files by its own means.

  entries PKG                  the archive's entries in order: header offset, method, size, name
  flip PKG OUT OFFSET          copy PKG with the byte at OFFSET inverted (trailer left as it was)
  break-header PKG OUT INDEX   copy PKG with the header id of entry INDEX (1 = first file) spoiled
                               and the trailer recomputed, so that only the header is wrong
  trailer-ok PKG               exit 0 when the trailer matches the package's bytes
  wine-text TEXT               TEXT as Wine's trace shows a message box's text
  compare REPORT DIR [NAME=FILE ...]
                               check a SETUP.EXE report against the files of DIR; NAME=FILE
                               says that the reported NAME must hold the bytes of FILE instead
"""
import os
import struct
import sys
import zlib

HEADER_ID = b"\x60\xea"
HEADER_SIZE_MAX = 2600
MASK = 0xFFFFFFFF


def read_header(data, pos):
    """Returns (basic header bytes, offset after the extended headers) or None at the end marker."""
    if data[pos:pos + 2] != HEADER_ID:
        raise ValueError("no header id at %d" % pos)
    (size,) = struct.unpack_from("<H", data, pos + 2)
    if size == 0:
        return None
    basic = data[pos + 4:pos + 4 + size]
    (crc,) = struct.unpack_from("<I", data, pos + 4 + size)
    if zlib.crc32(basic) != crc:
        raise ValueError("header CRC mismatch at %d" % pos)
    cur = pos + 8 + size
    while True:
        (ext,) = struct.unpack_from("<H", data, cur)
        cur += 2
        if ext == 0:
            return basic, cur
        cur += ext + 4


def find_archive(data):
    """Offset of the main header: the first header id with a plausible size and a matching CRC."""
    pos = data.find(HEADER_ID)
    while pos >= 0:
        if pos + 8 <= len(data):
            (size,) = struct.unpack_from("<H", data, pos + 2)
            if 0 < size <= HEADER_SIZE_MAX and pos + 8 + size <= len(data):
                (crc,) = struct.unpack_from("<I", data, pos + 4 + size)
                if zlib.crc32(data[pos + 4:pos + 4 + size]) == crc:
                    return pos
        pos = data.find(HEADER_ID, pos + 1)
    raise ValueError("no archive in the package")


def entries(data):
    main = read_header(data, find_archive(data))
    pos = main[1]
    found = []
    while True:
        header = read_header(data, pos)
        if header is None:
            return found
        basic, data_start = header
        method = basic[5]
        (compressed,) = struct.unpack_from("<I", basic, 12)
        name_start = basic[0]
        name = basic[name_start:basic.index(b"\0", name_start)].decode("latin-1")
        found.append({"offset": pos, "method": method, "compressed": compressed, "name": name})
        pos = data_start + compressed


def package_sums(covered):
    """The two 32-bit sums of the package check over the covered bytes."""
    first = len(covered) & MASK
    second = 0x6129F9A5
    for i, b in enumerate(covered):
        if b == 0:
            continue
        a = b - 256 if b >= 128 else b
        k = (33 * i * i * i - 342 * i * i + 4143 * i + 3) & MASK
        a2 = a * a
        first += 8558551 * a + 593409 * a * k + 881277199 * a * k * k + 18197147 * a2 * k \
            + 103863 * a2 * k * k + 78 * a2 * a
        second += 183948776 * a + a2 * k
    return first & MASK, second & MASK


def header_fields(data):
    """Offsets of the image checksum and of the security directory entry (PE32)."""
    (pe,) = struct.unpack_from("<I", data, 0x3C)
    optional = pe + 24
    return optional + 64, optional + 128


def trailer_for(covered):
    """The trailer over the bytes before it, whose image checksum and security entry the
    builder and a signer write afterwards and the check therefore reads as zero."""
    covered = bytearray(covered)
    checksum, security = header_fields(covered)
    covered[checksum:checksum + 4] = bytes(4)
    covered[security:security + 8] = bytes(8)
    first, second = package_sums(covered)
    return struct.pack("<II", first, second ^ first)


def write_image_checksum(data):
    """The PE checksum over the whole file, its own field read as zero, as sfx pack writes it."""
    checksum, _ = header_fields(data)
    data[checksum:checksum + 4] = bytes(4)
    padded = bytes(data) + bytes(len(data) & 1)
    total = 0
    for (word,) in struct.iter_unpack("<H", padded):
        total += word
        total = (total & 0xFFFF) + (total >> 16)
    struct.pack_into("<I", data, checksum, (total + len(data)) & MASK)


def wine_text(text):
    """A wide string as Wine's debug trace writes it: ASCII as is, a line break as \\n, a quote
    or backslash escaped, anything else as a backslash and four hex digits."""
    special = {"\n": "\\n", "\r": "\\r", "\t": "\\t", "\"": "\\\"", "\\": "\\\\"}
    out = []
    for c in text:
        if c in special:
            out.append(special[c])
        elif 32 <= ord(c) < 127:
            out.append(c)
        else:
            out.append("\\%04x" % ord(c))
    return "".join(out)


def read(path):
    with open(path, "rb") as f:
        return bytearray(f.read())


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def compare(report_path, source_dir, replaced):
    with open(report_path, "rb") as f:
        lines = f.read().decode("latin-1").split("\r\n")
    if "end" not in lines:
        return ["report is incomplete"]
    reported = {}
    for line in lines:
        fields = line.split("\t")
        if fields[0] == "file":
            reported[fields[1].upper()] = (int(fields[2]), int(fields[3], 16))
        elif fields[0] == "unreadable":
            reported[fields[1].upper()] = None
    expected = {}
    for name in os.listdir(source_dir):
        path = replaced.get(name.upper(), os.path.join(source_dir, name))
        size, crc = 0, 0
        # A slice at a time: the big packages' files run to gigabytes.
        with open(path, "rb") as f:
            for block in iter(lambda: f.read(1 << 20), b""):
                size += len(block)
                crc = zlib.crc32(block, crc)
        expected[name.upper()] = (size, crc)
    problems = []
    for name in sorted(set(reported) | set(expected)):
        if name not in reported:
            problems.append("%s: missing from the work directory" % name)
        elif name not in expected:
            problems.append("%s: not in the package, but in the work directory" % name)
        elif reported[name] != expected[name]:
            problems.append("%s: reported %s, expected size/CRC %s" % (name, reported[name], expected[name]))
    return problems


def main(argv):
    command = argv[1] if len(argv) > 1 else ""
    if command == "entries":
        for e in entries(read(argv[2])):
            print("%d\t%d\t%d\t%s" % (e["offset"], e["method"], e["compressed"], e["name"]))
    elif command == "flip":
        data = read(argv[2])
        data[int(argv[4])] ^= 0xFF
        write(argv[3], data)
    elif command == "break-header":
        data = read(argv[2])
        entry = entries(data)[int(argv[4]) - 1]
        data[entry["offset"]] ^= 0x01
        data[-8:] = trailer_for(data[:-8])
        write_image_checksum(data)
        write(argv[3], data)
        print(entry["name"])
    elif command == "wine-text":
        print(wine_text(argv[2]))
    elif command == "trailer-ok":
        data = read(argv[2])
        return 0 if trailer_for(data[:-8]) == bytes(data[-8:]) else 1
    elif command == "compare":
        replaced = dict(arg.split("=", 1) for arg in argv[4:])
        replaced = {k.upper(): v for k, v in replaced.items()}
        problems = compare(argv[2], argv[3], replaced)
        for p in problems:
            print("  " + p)
        return 1 if problems else 0
    else:
        print(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
