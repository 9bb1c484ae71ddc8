// Native stand-in for the subset of <windows.h> that the installer's code calls.
//
// The same archive, decoder, checksum and shell sources compile against MinGW-w64's real
// header for the stub and against this one for the Linux tool, the unit tests and the fuzz
// targets. Each call does what its Win32 documentation says for the cases we use (return
// values and failure results included), over POSIX files and plain memory; everything that
// would touch a screen goes through the host hooks in win32/host.h instead.
#pragma once

#include <stddef.h>
#include <stdint.h>

// ---- Basic types, with Win32 widths (LONG is 32 bits even on LP64 hosts) ----
#define WINAPI
#define CALLBACK
#define APIENTRY
#define CONST const
#define VOID void

// BOOL is a plain int, so a result counts as true when it is nonzero, not only when it equals
// TRUE.
typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
// DWORD arithmetic wraps at 2^32, so (DWORD)-1 is 0xFFFFFFFF, the value that
// INVALID_SET_FILE_POINTER and INVALID_FILE_SIZE use.
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef unsigned int UINT;
typedef int INT;
typedef char CHAR;
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
// UTF-16 code units, as on Windows (where wchar_t is 16 bits; here it is not).
typedef char16_t WCHAR;
// Wide strings here are char16_t arrays; standin::Narrow and Widen convert them to and from the
// host's UTF-8.
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef DWORD* LPDWORD;
typedef LONG* PLONG;
// These are pointer-sized on every host, so a pointer fits in UINT_PTR, INT_PTR, WPARAM and
// LPARAM, as DialogBoxParamA's param and a message's lParam require.
typedef uintptr_t UINT_PTR;
typedef intptr_t INT_PTR;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef size_t SIZE_T;
typedef DWORD COLORREF;

// HANDLE is untyped. The files, processes and threads behind it are standin::Handle objects, and
// GetExitCodeProcess fails with ERROR_INVALID_HANDLE when AsHandle finds no Process behind one.
typedef void* HANDLE;
typedef HANDLE HGLOBAL;
// Most handle kinds point to their own incomplete struct, so an HWND does not convert to an
// HMODULE. HINSTANCE and HMODULE are the same type, as are HBRUSH, HPEN and HGDIOBJ.
typedef struct HostModule* HMODULE;
typedef HMODULE HINSTANCE;
typedef struct HostResource* HRSRC;
typedef struct HostWindow* HWND;
typedef struct HostDc* HDC;
typedef struct HostGdiObject* HGDIOBJ;
typedef HGDIOBJ HBRUSH;
typedef HGDIOBJ HPEN;
typedef struct HostIcon* HICON;
typedef struct HostMenu* HMENU;
typedef struct HostKey* HKEY;

#define TRUE 1
#define FALSE 0
#ifndef NULL
#define NULL 0
#endif

// All bits are set, so this value differs from NULL. CreateFile reports failure with it, while
// most other calls that return a handle return NULL.
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
// A file whose low size word is 0xFFFFFFFF also yields this value, so on Windows failure is told
// apart only through GetLastError.
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)
#define MAX_PATH 260

// The id is cut to 16 bits and carried as a pointer value: MAKEINTRESOURCE(70000) gives the id
// 4464, which FindResourceA reads back through a cast to uint16_t.
#define MAKEINTRESOURCEA(i) ((LPSTR)(uintptr_t)(WORD)(i))
#define MAKEINTRESOURCE(i) MAKEINTRESOURCEA(i)
// Any value below 0x10000 counts as an integer id. FindResourceA refuses a name or type for which
// this is false, so string names never match.
#define IS_INTRESOURCE(p) ((((uintptr_t)(p)) >> 16) == 0)
// Red sits in the low byte, then green, then blue: RGB(1, 2, 3) is 0x00030201, and GetRValue,
// GetGValue and GetBValue take the bytes back out.
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)(c))
#define GetGValue(c) ((BYTE)((c) >> 8))
#define GetBValue(c) ((BYTE)((c) >> 16))

// A 64-bit count is kept as two 32-bit halves, low half first, which gives the struct 4-byte
// alignment.
typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME, *LPFILETIME;

typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

// OVERLAPPED is declared without a body, so only pointers to it can be formed, and that is all the
// ReadFile and WriteFile prototypes take.
typedef struct _OVERLAPPED OVERLAPPED, *LPOVERLAPPED;

typedef struct tagPOINT {
  LONG x, y;
} POINT;

typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
} MSG, *LPMSG;

typedef struct tagRECT {
  LONG left, top, right, bottom;
} RECT, *LPRECT;

typedef struct tagPAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
} PAINTSTRUCT, *LPPAINTSTRUCT;

// CreateProcessA records cb in the host's ProcessStart and fails with ERROR_INVALID_PARAMETER when
// startup or info is null.
typedef struct _STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
  WORD wShowWindow, cbReserved2;
  BYTE* lpReserved2;
  HANDLE hStdInput, hStdOutput, hStdError;
} STARTUPINFOA, *LPSTARTUPINFOA;

typedef struct _PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION, *LPPROCESS_INFORMATION;

// ShellExecuteExW refuses the call unless cbSize equals sizeof(SHELLEXECUTEINFOW). It reads
// lpFile, lpParameters, lpDirectory, lpVerb and fMask, and it writes hProcess and hInstApp.
typedef struct _SHELLEXECUTEINFOW {
  DWORD cbSize;
  ULONG fMask;
  HWND hwnd;
  LPCWSTR lpVerb;
  LPCWSTR lpFile;
  LPCWSTR lpParameters;
  LPCWSTR lpDirectory;
  int nShow;
  HINSTANCE hInstApp;
  void* lpIDList;
  LPCWSTR lpClass;
  HKEY hkeyClass;
  DWORD dwHotKey;
  HANDLE hIcon;
  HANDLE hProcess;
} SHELLEXECUTEINFOW, *LPSHELLEXECUTEINFOW;

typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);
// GetProcAddress returns ShellExecuteExW cast to this type, so the pointer must be cast back to
// ShellExecuteExW's own signature before it is called.
typedef INT_PTR(WINAPI* FARPROC)(void);

// ---- Constants ----
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_SET_FILE_POINTER ((DWORD)-1)

#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_DISK_FULL 112L
#define ERROR_DIR_NOT_EMPTY 145L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_FILE_EXISTS 80L
#define ERROR_CANT_RESOLVE_FILENAME 1921L
#define ERROR_ELEVATION_REQUIRED 740L
#define ERROR_CANCELLED 1223L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L

// GlobalAlloc tests only GMEM_ZEROINIT, so GPTR (0x40) gets calloc'd memory and GMEM_FIXED alone
// gets memory from malloc.
#define GMEM_FIXED 0x0000u
#define GMEM_ZEROINIT 0x0040u
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

#define STILL_ACTIVE 259
#define NORMAL_PRIORITY_CLASS 0x00000020u
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800u

// With NOCLOSEPROCESS set, ShellExecuteExW hands the process handle back in hProcess; without it,
// the handle is closed before the call returns.
#define SEE_MASK_NOCLOSEPROCESS 0x00000040u
#define SEE_MASK_FLAG_NO_UI 0x00000400u
#define SW_SHOWNORMAL 1

// The button set lives in the low four bits, which the default message box masks out. MB_YESNO |
// MB_ICONQUESTION is 0x24, masks to 4, and is answered with IDNO; anything else gets IDOK.
#define MB_OK 0x00000000u
#define MB_YESNO 0x00000004u
#define MB_ICONERROR 0x00000010u
#define MB_ICONHAND MB_ICONERROR
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONINFORMATION 0x00000040u
#define IDOK 1
#define IDCANCEL 2
#define IDYES 6
#define IDNO 7

#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_TIMER 0x0113
#define WM_USER 0x0400

#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u

#define TRANSPARENT 1
#define OPAQUE 2
// These are index values for GetStockObject, not bit flags.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8

// ---- kernel32 ----
HMODULE WINAPI GetModuleHandleA(LPCSTR name);
// Only shell32 is found, matched without regard to ASCII case, with or without ".dll".
HMODULE WINAPI LoadLibraryA(LPCSTR name);
// A path that does not fit is cut to size - 1 characters plus a NUL. The call then returns size
// and sets error 122, ERROR_INSUFFICIENT_BUFFER.
DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR path, DWORD size);
DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR path, DWORD size);
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name);
DWORD WINAPI GetLastError(void);
void WINAPI SetLastError(DWORD code);

// Each successful call makes a new HostResource owned by the module, and it stays valid until
// host::FreeModule deletes that module.
HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource);
// LoadResource already returns the data address and LockResource hands back its argument
// unchanged, so either pointer is the resource's first byte.
LPVOID WINAPI LockResource(HGLOBAL data);
DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource);

HANDLE WINAPI CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                          DWORD disposition, DWORD flags, HANDLE templ);
HANDLE WINAPI CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                          DWORD disposition, DWORD flags, HANDLE templ);
BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED overlapped);
BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED overlapped);
DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method);
BOOL WINAPI SetEndOfFile(HANDLE file);
DWORD WINAPI GetFileSize(HANDLE file, LPDWORD sizeHigh);
BOOL WINAPI CloseHandle(HANDLE handle);
BOOL WINAPI DeleteFileA(LPCSTR name);

BOOL WINAPI DosDateTimeToFileTime(WORD date, WORD time, LPFILETIME result);
BOOL WINAPI LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME utc);
BOOL WINAPI SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* access, const FILETIME* write);

DWORD WINAPI GetTempPathA(DWORD size, LPSTR buffer);
BOOL WINAPI CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES security);
BOOL WINAPI SetCurrentDirectoryA(LPCSTR path);
DWORD WINAPI GetCurrentDirectoryA(DWORD size, LPSTR buffer);
BOOL WINAPI RemoveDirectoryA(LPCSTR path);
DWORD WINAPI GetTempPathW(DWORD size, LPWSTR buffer);
BOOL WINAPI CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security);
BOOL WINAPI SetCurrentDirectoryW(LPCWSTR path);
BOOL WINAPI RemoveDirectoryW(LPCWSTR path);

// No program runs. Every call, even one that fails its parameter checks, is recorded for
// host::ProcessStarts, and the process hook decides whether the program starts.
BOOL WINAPI CreateProcessA(LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES process,
                           LPSECURITY_ATTRIBUTES thread, BOOL inherit, DWORD flags, LPVOID environment,
                           LPCSTR directory, LPSTARTUPINFOA startup, LPPROCESS_INFORMATION info);
BOOL WINAPI GetExitCodeProcess(HANDLE process, LPDWORD code);
// The exit hook runs first. If it returns, std::exit still ends the process, which keeps the
// noreturn promise.
[[noreturn]] void WINAPI ExitProcess(UINT code);
// The delay goes to the sleep hook, whose default sleeps the calling thread for that many
// milliseconds.
void WINAPI Sleep(DWORD milliseconds);

HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes);
HGLOBAL WINAPI GlobalFree(HGLOBAL block);

LPSTR WINAPI lstrcpyA(LPSTR to, LPCSTR from);
LPSTR WINAPI lstrcatA(LPSTR to, LPCSTR from);
int WINAPI lstrcmpA(LPCSTR a, LPCSTR b);
int WINAPI lstrlenA(LPCSTR text);

// ---- shell32 (found through LoadLibraryA and GetProcAddress, as the installer finds it) ----
BOOL WINAPI ShellExecuteExW(SHELLEXECUTEINFOW* info);

// ---- user32 ----
int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
int WINAPI MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
int wsprintfA(LPSTR buffer, LPCSTR format, ...);

INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param);
BOOL WINAPI EndDialog(HWND dialog, INT_PTR result);
UINT_PTR WINAPI SetTimer(HWND window, UINT_PTR id, UINT milliseconds, TIMERPROC proc);
BOOL WINAPI KillTimer(HWND window, UINT_PTR id);
BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
BOOL WINAPI PeekMessageA(LPMSG message, HWND window, UINT first, UINT last, UINT remove);
LRESULT WINAPI DispatchMessageA(const MSG* message);
BOOL WINAPI SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
HWND WINAPI GetDlgItem(HWND dialog, int id);
HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name);
HDC WINAPI BeginPaint(HWND window, LPPAINTSTRUCT paint);
BOOL WINAPI EndPaint(HWND window, const PAINTSTRUCT* paint);
BOOL WINAPI DrawIcon(HDC dc, int x, int y, HICON icon);
HDC WINAPI GetDC(HWND window);
int WINAPI ReleaseDC(HWND window, HDC dc);
BOOL WINAPI GetWindowRect(HWND window, LPRECT rect);

// ---- gdi32 ----
HBRUSH WINAPI CreateSolidBrush(COLORREF colour);
HGDIOBJ WINAPI GetStockObject(int object);
HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object);
BOOL WINAPI DeleteObject(HGDIOBJ object);
BOOL WINAPI Rectangle(HDC dc, int left, int top, int right, int bottom);
int WINAPI FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int WINAPI SetBkMode(HDC dc, int mode);
COLORREF WINAPI SetTextColor(HDC dc, COLORREF colour);
BOOL WINAPI TextOutA(HDC dc, int x, int y, LPCSTR text, int length);
