/* The stub's sections, fewest the loader and the package builder need:
 *   .text   code, read-only data, the import table and, last, the base relocations (so the
 *           image loads at any address, ASLR): read and execute, never write. The loader
 *           makes the import address table writable while it binds it (it finds it through the
 *           IAT directory) and restores the protection after; it reads the relocations through
 *           their data directory entry, which cmake/finish_stub_image.py sets, as ld fills it
 *           only for a section named .reloc.
 *   .bss    every variable, all zero-initialised: no bytes in the file.
 *   .rsrc   the resources, last in the file and in memory, so that sfx pack rebuilds the
 *           section in place and adds no section of its own.
 * Each section boundary costs up to a file-alignment unit (512 bytes) of padding; these three
 * are the ones whose page protections differ, or that a builder rewrites. The relocations
 * need no section of their own: the loader only reads them, before the code runs.
 */
OUTPUT_FORMAT(pei-i386)
SECTIONS
{
  . = SIZEOF_HEADERS;
  . = ALIGN(__section_alignment__);
  .text __image_base__ + __section_alignment__ (READONLY) :
  {
    *(.text) *(SORT(.text$*)) *(.text.*)
    *(.rdata) *(SORT(.rdata$*))
    . = ALIGN(4);
    /* The import table, which shell/entry_point.cpp writes: the descriptors, then the lookup
       tables, then the names. ld fills the import directory entry from these two symbols (it
       looks for a section named .idata otherwise, which there is not); they hold RVAs. The
       address table is the import slots in .bss, which a linker script cannot name: ld,
       which insists on the pair for it, gets an empty one here, and
       cmake/finish_stub_image.py sets that directory entry from the descriptors. */
    ".idata$2" = ABSOLUTE(.) - __image_base__;
    KEEP (*(.idata$2))
    ".idata$4" = ABSOLUTE(.) - __image_base__;
    ".idata$5" = ".idata$4";
    ".idata$6" = ".idata$4";
    KEEP (*(.idata$4))
    KEEP (*(.idata$6))
    /* The base relocations, last: ld sizes them only after laying out everything else, and
       here nothing moves when it does. */
    . = ALIGN(4);
    __reloc_start__ = .;
    *(.reloc)
    __reloc_end__ = .;
  }
  /* Initialised writable data would need a section with file bytes of its own; the stub has
     none, and this keeps it so. */
  .data BLOCK(__section_alignment__) : { *(.data) *(.data2) *(SORT(.data$*)) }
  ASSERT(SIZEOF(.data) == 0, "the stub holds initialised writable data: make it zero-initialised or const")
  .bss BLOCK(__section_alignment__) : { *(.bss) *(COMMON) }
  .rsrc BLOCK(__section_alignment__) (READONLY) : { KEEP (*(.rsrc)) KEEP (*(SORT(.rsrc$*))) }
  /DISCARD/ :
  {
    *(.debug$S) *(.debug$T) *(.debug$F) *(.drectve) *(.note.GNU-stack) *(.gnu.lto_*)
  }
}
