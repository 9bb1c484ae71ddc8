# Prints what an independent reader (pefile) sees in a PE image: whether its checksum is
# right, the header fields a resource writer touches, the sections, and every resource with
# the CRC-32 of its bytes.
import sys
import zlib

import pefile

pe = pefile.PE(sys.argv[1])
opt = pe.OPTIONAL_HEADER
print("checksum", "ok" if opt.CheckSum == pe.generate_checksum() else "wrong")
print("sizeofimage", opt.SizeOfImage)
print("sizeofinitializeddata", opt.SizeOfInitializedData)
print("alignment", opt.FileAlignment, opt.SectionAlignment)
res = opt.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]]
print("rsrc-directory", res.VirtualAddress, res.Size)
print("sections", len(pe.sections))
for s in pe.sections:
    print("section %s %d %d %d %d %08x" % (s.Name.rstrip(b"\0").decode("latin-1"), s.VirtualAddress,
          s.Misc_VirtualSize, s.PointerToRawData, s.SizeOfRawData, s.Characteristics))
overlay = pe.get_overlay_data_start_offset()
print("overlay", "none" if overlay is None else overlay)
# pefile's guess from the share of zero bytes says nothing about the structure; small programs
# with aligned sections always trip it.
warnings = [w for w in pe.get_warnings() if "makes up" not in w]
print("warnings", len(warnings))
for w in warnings:
    print("warning", w)


def key(entry):
    return str(entry.id) if entry.name is None else str(entry.name)


root = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
for e in root.entries if root else []:
    for n in e.directory.entries:
        for lang in n.directory.entries:
            s = lang.data.struct
            data = pe.get_data(s.OffsetToData, s.Size)
            print("resource %s/%s/%d size %d crc %08x" % (key(e), key(n), lang.id, s.Size, zlib.crc32(data)))
