/* The stub's sections, fewest the loader and the package builder need:
 *   .text   code, read-only data and the import table: read and execute, never write. The
 *           loader makes the import address table writable while it binds it (it finds it
 *           through the IAT directory) and restores the protection after.
 *   .bss    every variable, all zero-initialised: no bytes in the file.
 *   .reloc  the base relocations, so the image loads at any address (ASLR).
 *   .rsrc   the resources, last in the file and in memory, so that sfx pack rebuilds the
 *           section in place and adds no section of its own.
 * Each section boundary costs up to a file-alignment unit (512 bytes) of padding; these four
 * are the ones whose page protections differ, or that a builder rewrites.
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
    /* ld fills the import and IAT directory entries from these symbols when it finds
       them (else it looks for a section named .idata, which there is not); they hold RVAs.
       No import lookup table (.idata$4, discarded below): each descriptor's lookup-table RVA
       is then zero, and the loader reads the hint/name RVAs from the import address table
       itself, which holds the same values until it is bound; 4 bytes an import. */
    ".idata$2" = ABSOLUTE(.) - __image_base__;
    KEEP (SORT(*)(.idata$2))
    KEEP (SORT(*)(.idata$3))
    LONG (0); LONG (0); LONG (0); LONG (0); LONG (0);  /* the end of the descriptor list */
    ".idata$4" = ABSOLUTE(.) - __image_base__;  /* where the descriptors end, for ld */
    ".idata$5" = ABSOLUTE(.) - __image_base__;
    __IAT_start__ = .;
    KEEP (SORT(*)(.idata$5))
    __IAT_end__ = .;
    ".idata$6" = ABSOLUTE(.) - __image_base__;
    KEEP (SORT(*)(.idata$6))
    /* The DLL names, one in each import library's closing member (libkernel32t.o and the
       like). Every member for one routine has a .idata$7 of its own as well: 4 bytes naming
       the library's opening member, which only makes the linker take that member in; the
       loader never reads them, and they go (discarded below), 4 bytes an import. */
    KEEP (*:*t.o(.idata$7))
  }
  /* Initialised writable data would need a section with file bytes of its own; the stub has
     none, and this keeps it so. */
  .data BLOCK(__section_alignment__) : { *(.data) *(.data2) *(SORT(.data$*)) }
  ASSERT(SIZEOF(.data) == 0, "the stub holds initialised writable data: make it zero-initialised or const")
  .bss BLOCK(__section_alignment__) : { *(.bss) *(COMMON) }
  .reloc BLOCK(__section_alignment__) (READONLY) : { *(.reloc) }
  .rsrc BLOCK(__section_alignment__) (READONLY) : { KEEP (*(.rsrc)) KEEP (*(SORT(.rsrc$*))) }
  /DISCARD/ :
  {
    *(.idata$4) *(.idata$7) *(.debug$S) *(.debug$T) *(.debug$F) *(.drectve) *(.note.GNU-stack) *(.gnu.lto_*)
  }
}
