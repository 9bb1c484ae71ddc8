# Prints what pefile, a reader apart from ours, finds of a package's version resource, its
# icon group 1, the installer's texts (4444/2) and dialog 1's caption: one line per fact, texts
# as JSON strings.
import json
import sys
import zlib

import pefile

sys.stdout.reconfigure(encoding="utf-8")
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

icons, groups, texts, dialog = {}, {}, None, None
for e in pe.DIRECTORY_ENTRY_RESOURCE.entries:
    for n in e.directory.entries:
        lang = n.directory.entries[0]
        data = pe.get_data(lang.data.struct.OffsetToData, lang.data.struct.Size)
        if e.id == 3:
            icons[n.id] = data
        if e.id == 14:
            groups[n.id] = data
        if e.id == 4444 and n.id == 2:
            texts = data
        if e.id == 5 and n.id == 1:
            dialog = data

if texts is not None:
    print("texts entries", int.from_bytes(texts[:4], "little"))
    # Three texts, each ended by a zero unit, and nothing after: four parts, the last empty.
    parts = texts[4:].decode("utf-16-le", "surrogatepass").split("\0")
    for name, value in zip(("question", "caption", "workdir"), parts):
        print("texts %s=%s" % (name, json.dumps(value, ensure_ascii=False)))
    print("texts parts", len(parts), "rest", json.dumps(parts[-1]))
if dialog is not None:
    at = 18
    for _ in range(2):  # menu, class: none, an ordinal or a text
        first = dialog[at:at + 2]
        if first == b"\xff\xff":
            at += 4
        else:
            while dialog[at:at + 2] != b"\0\0":
                at += 2
            at += 2
    end = at
    while dialog[end:end + 2] != b"\0\0":
        end += 2
    caption = dialog[at:end].decode("utf-16-le", "surrogatepass")
    print("dialog 1 caption=%s" % json.dumps(caption, ensure_ascii=False))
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
