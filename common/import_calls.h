// The installer's calls to Windows go through the address slots in the shared block that the
// loader fills (common/imports.h says why): each routine's name stands for its slot, so that the
// calls keep their Win32 names, and the same code builds unchanged against the native build's
// stand-ins. Included ahead of every source file of the installer (cmake/windows.cmake); a
// routine missing here fails the link, which has no import library to find it in.
#pragma once

#include <windows.h>

#include "common/state.h"

#if SFX_SHARED_BLOCK
#define GlobalFree (Shared().Imports.GlobalFree)
#define GlobalAlloc (Shared().Imports.GlobalAlloc)
#define Sleep (Shared().Imports.Sleep)
#define DeleteFileA (Shared().Imports.DeleteFileA)
#define CloseHandle (Shared().Imports.CloseHandle)
#define SetCurrentDirectoryW (Shared().Imports.SetCurrentDirectoryW)
// The slot's type, a pointer, loses the declaration's noreturn: said again at each call.
#define ExitProcess(code) (Shared().Imports.ExitProcess(code), __builtin_unreachable())
#define CreateDirectoryW (Shared().Imports.CreateDirectoryW)
#define CreateFileA (Shared().Imports.CreateFileA)
#define CreateFileW (Shared().Imports.CreateFileW)
#define CreateProcessA (Shared().Imports.CreateProcessA)
#define DosDateTimeToFileTime (Shared().Imports.DosDateTimeToFileTime)
#define FindResourceA (Shared().Imports.FindResourceA)
#define GetExitCodeProcess (Shared().Imports.GetExitCodeProcess)
#define GetFileSize (Shared().Imports.GetFileSize)
#define GetLastError (Shared().Imports.GetLastError)
#define GetModuleHandleA (Shared().Imports.GetModuleHandleA)
#define GetModuleFileNameW (Shared().Imports.GetModuleFileNameW)
#define LoadLibraryA (Shared().Imports.LoadLibraryA)
#define GetProcAddress (Shared().Imports.GetProcAddress)
#define GetTempPathW (Shared().Imports.GetTempPathW)
#define LoadResource (Shared().Imports.LoadResource)
#define LocalFileTimeToFileTime (Shared().Imports.LocalFileTimeToFileTime)
#define ReadFile (Shared().Imports.ReadFile)
#define RemoveDirectoryW (Shared().Imports.RemoveDirectoryW)
#define SetEndOfFile (Shared().Imports.SetEndOfFile)
#define SetFileTime (Shared().Imports.SetFileTime)
#define SizeofResource (Shared().Imports.SizeofResource)
#define WriteFile (Shared().Imports.WriteFile)
#define wsprintfA (Shared().Imports.wsprintfA)
#define SetDlgItemTextA (Shared().Imports.SetDlgItemTextA)
#define MessageBoxA (Shared().Imports.MessageBoxA)
#define MessageBoxW (Shared().Imports.MessageBoxW)
#define KillTimer (Shared().Imports.KillTimer)
#define EndDialog (Shared().Imports.EndDialog)
#define BeginPaint (Shared().Imports.BeginPaint)
#define DialogBoxParamA (Shared().Imports.DialogBoxParamA)
#define DrawIcon (Shared().Imports.DrawIcon)
#define EndPaint (Shared().Imports.EndPaint)
#define FillRect (Shared().Imports.FillRect)
#define GetDC (Shared().Imports.GetDC)
#define GetDlgItem (Shared().Imports.GetDlgItem)
#define GetWindowRect (Shared().Imports.GetWindowRect)
#define LoadIconA (Shared().Imports.LoadIconA)
#define PostMessageA (Shared().Imports.PostMessageA)
#define ReleaseDC (Shared().Imports.ReleaseDC)
#define SetTimer (Shared().Imports.SetTimer)
#define PeekMessageA (Shared().Imports.PeekMessageA)
#define DispatchMessageA (Shared().Imports.DispatchMessageA)
#define CreateSolidBrush (Shared().Imports.CreateSolidBrush)
#define DeleteObject (Shared().Imports.DeleteObject)
#define GetStockObject (Shared().Imports.GetStockObject)
#define SetBkMode (Shared().Imports.SetBkMode)
#define SetTextColor (Shared().Imports.SetTextColor)
#define TextOutA (Shared().Imports.TextOutA)
#endif
