# Prints what an independent reader (pefile) sees in a PE image: whether its checksum is
# right, the sections, and every resource with the CRC-32 of its bytes.
import sys
import zlib

import pefile

pe = pefile.PE(sys.argv[1])
print("checksum", "ok" if pe.OPTIONAL_HEADER.CheckSum == pe.generate_checksum() else "wrong")
print("sizeofimage", pe.OPTIONAL_HEADER.SizeOfImage)
print("sections", len(pe.sections))
for e in pe.DIRECTORY_ENTRY_RESOURCE.entries:
    for n in e.directory.entries:
        for lang in n.directory.entries:
            s = lang.data.struct
            data = pe.get_data(s.OffsetToData, s.Size)
            print("resource %d/%d/%d size %d crc %08x" % (e.id, n.id, lang.id, s.Size, zlib.crc32(data)))
