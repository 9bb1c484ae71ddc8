// The installer's imports, one list for both of their halves: the address slots in the shared
// block (common/state.h), which the loader fills, and the import table that tells the loader
// what to fill them with (StubStart, shell/entry_point.cpp). Each slot's type is that of the
// routine's declaration in windows.h, so a call through it is checked as a direct call is.
//
// SFX_IMPORTS(LIBRARY, ROUTINE, END): LIBRARY(name) opens a library's routines, END() closes
// them. A library's slots lie together, in the list's order; the most-called come first, as
// the first slots lie within the 8-bit reach of the block's base register.
#pragma once

#define SFX_IMPORTS(LIBRARY, ROUTINE, END) \
  LIBRARY(USER32)                          \
  ROUTINE(MessageBoxA)                     \
  ROUTINE(wsprintfA)                       \
  ROUTINE(EndDialog)                       \
  ROUTINE(KillTimer)                       \
  ROUTINE(SetDlgItemTextA)                 \
  ROUTINE(MessageBoxW)                     \
  ROUTINE(BeginPaint)                      \
  ROUTINE(DialogBoxParamA)                 \
  ROUTINE(DrawIcon)                        \
  ROUTINE(EndPaint)                        \
  ROUTINE(FillRect)                        \
  ROUTINE(GetDC)                           \
  ROUTINE(GetDlgItem)                      \
  ROUTINE(GetWindowRect)                   \
  ROUTINE(LoadIconA)                       \
  ROUTINE(PostMessageA)                    \
  ROUTINE(ReleaseDC)                       \
  ROUTINE(SetTimer)                        \
  ROUTINE(PeekMessageA)                    \
  ROUTINE(DispatchMessageA)                \
  END()                                    \
  LIBRARY(KERNEL32)                        \
  ROUTINE(CloseHandle)                     \
  ROUTINE(DeleteFileA)                     \
  ROUTINE(Sleep)                           \
  ROUTINE(GetProcAddress)                  \
  ROUTINE(GlobalAlloc)                     \
  ROUTINE(GlobalFree)                      \
  ROUTINE(FindResourceA)                   \
  ROUTINE(LoadResource)                    \
  ROUTINE(SizeofResource)                  \
  ROUTINE(GetLastError)                    \
  ROUTINE(SetCurrentDirectoryW)            \
  ROUTINE(CreateFileA)                     \
  ROUTINE(CreateDirectoryW)                \
  ROUTINE(CreateFileW)                     \
  ROUTINE(CreateProcessA)                  \
  ROUTINE(DosDateTimeToFileTime)           \
  ROUTINE(ExitProcess)                     \
  ROUTINE(GetExitCodeProcess)              \
  ROUTINE(GetFileSize)                     \
  ROUTINE(GetModuleFileNameW)              \
  ROUTINE(GetModuleHandleA)                \
  ROUTINE(GetTempPathW)                    \
  ROUTINE(LoadLibraryA)                    \
  ROUTINE(LocalFileTimeToFileTime)         \
  ROUTINE(ReadFile)                        \
  ROUTINE(RemoveDirectoryW)                \
  ROUTINE(SetEndOfFile)                    \
  ROUTINE(SetFileTime)                     \
  ROUTINE(WriteFile)                       \
  END()                                    \
  LIBRARY(GDI32)                           \
  ROUTINE(CreateSolidBrush)                \
  ROUTINE(DeleteObject)                    \
  ROUTINE(GetStockObject)                  \
  ROUTINE(SetBkMode)                       \
  ROUTINE(SetTextColor)                    \
  ROUTINE(TextOutA)                        \
  END()
