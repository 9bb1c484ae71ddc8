# Prints what pefile, a reader apart from ours, finds of a package's version resource and its
# icon group 1: one line per fact.
import sys
import zlib

import pefile

pe = pefile.PE(sys.argv[1])
pe.parse_data_directories()
for fixed in getattr(pe, "VS_FIXEDFILEINFO", []):
    def quad(ms, ls):
        return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    print("fixed file", quad(fixed.FileVersionMS, fixed.FileVersionLS))
    print("fixed product", quad(fixed.ProductVersionMS, fixed.ProductVersionLS))
for info in getattr(pe, "FileInfo", []):
    for block in info:
        for table in getattr(block, "StringTable", []):
            for k, v in sorted(table.entries.items()):
                print("string %s %s=%s" % (table.LangID.decode(), k.decode(), v.decode("utf-8")))
        for var in getattr(block, "Var", []):
            for k, v in var.entry.items():
                print("var %s=%s" % (k.decode(), v))

icons, groups = {}, {}
for e in pe.DIRECTORY_ENTRY_RESOURCE.entries:
    for n in e.directory.entries:
        lang = n.directory.entries[0]
        data = pe.get_data(lang.data.struct.OffsetToData, lang.data.struct.Size)
        if e.id == 3:
            icons[n.id] = data
        if e.id == 14:
            groups[n.id] = data
print("icon ids", " ".join(str(i) for i in sorted(icons)))
group = groups.get(1, b"")
count = int.from_bytes(group[4:6], "little") if len(group) >= 6 else 0
print("group 1 count", count)
for i in range(count):
    e = group[6 + 14 * i: 20 + 14 * i]
    ident = int.from_bytes(e[12:14], "little")
    data = icons.get(ident, b"")
    print("group 1 image %dx%d bpp %d size %d id %d data %d crc %08x" % (
        e[0] or 256, e[1] or 256, int.from_bytes(e[6:8], "little"), int.from_bytes(e[8:12], "little"),
        ident, len(data), zlib.crc32(data)))
