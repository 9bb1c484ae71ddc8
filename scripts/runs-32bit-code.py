#!/usr/bin/env python3
"""Exit 0 when this x86-64 machine runs 32-bit x86 code natively, 1 when it does not.

A 64-bit process switches to the kernel's 32-bit code segment and back, as i386 programs and
Wine's 32-bit side rely on. Some hypervisors offer no 32-bit code segment at all: the switch
then faults, and i386 programs cannot run without an emulator. Executing an i386 file would not
tell, since binfmt_misc may already hand it to one. The switch runs in a child process, so that
its fault ends the child only.
"""
import ctypes
import os
import platform
import resource
import struct
import sys

PROT_RWX = 0x7
MAP_PRIVATE = 0x02
MAP_ANONYMOUS = 0x20
MAP_32BIT = 0x40  # below 2 GiB, where the 32-bit code can address it
USER32_CS = 0x23
USER64_CS = 0x33


def switch_and_back() -> int:
    libc = ctypes.CDLL(None, use_errno=True)
    libc.mmap.restype = ctypes.c_void_p
    libc.mmap.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_long]
    page = libc.mmap(None, 4096, PROT_RWX, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0)
    if page in (None, ctypes.c_void_p(-1).value):
        return 3
    code32 = page + 0x100
    back64 = page + 0x200
    # 64-bit: far return into the 32-bit segment.
    entry = b"\x6a" + bytes([USER32_CS]) + b"\x68" + struct.pack("<I", code32) + b"\x48\xcb"
    # 32-bit: mov eax, 42; far jump back to the 64-bit segment.
    body = b"\xb8" + struct.pack("<I", 42) + b"\xea" + struct.pack("<IH", back64, USER64_CS)
    ctypes.memmove(page, entry, len(entry))
    ctypes.memmove(code32, body, len(body))
    ctypes.memmove(back64, b"\xc3", 1)  # ret to the caller of entry
    result = ctypes.CFUNCTYPE(ctypes.c_int)(page)()
    return 0 if result == 42 else 2


def main() -> int:
    machine = platform.machine().lower()
    if machine in ("i386", "i486", "i586", "i686"):
        return 0
    if machine not in ("x86_64", "amd64"):
        return 1
    pid = os.fork()
    if pid == 0:
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))  # the expected fault leaves no core file
        os._exit(switch_and_back())
    _, status = os.waitpid(pid, 0)
    return 0 if os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
