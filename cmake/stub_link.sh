#!/bin/sh
# Runs the stub's link command. The relocations end .text (cmake/sfxstub.ld), which ld
# handles but notes once for each input section as "base relocation for section `.text' above
# .reloc section": it expects a .reloc section of its own after everything it relocates. That
# note, and only it, is dropped; every other message and the exit status pass through.
out=$(mktemp) || exit 1
"$@" >"$out" 2>&1
status=$?
grep -v "base relocation for section \`\.text' above \.reloc section\$" "$out" >&2
rm -f "$out"
exit $status
