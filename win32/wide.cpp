// The wide-character calls the installer makes: its own path, its work directory and its
// question may hold any script. The host's names are UTF-8, so each call converts and goes
// the way of its narrow twin.
#include <cstring>
#include <string>

#include "win32/host.h"
#include "win32/internal.h"

namespace standin {

std::string Narrow(LPCWSTR text) {
  std::string out;
  if (!text) return out;
  for (const WCHAR* p = text; *p; ++p) {
    uint32_t c = *p;
    if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(p[1]) - 0xDC00);
      ++p;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;  // a lone surrogate names no character
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | c >> 6);
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | c >> 12);
      out += char(0x80 | (c >> 6 & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | c >> 18);
      out += char(0x80 | (c >> 12 & 0x3F));
      out += char(0x80 | (c >> 6 & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string Widen(const std::string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    uint8_t b = uint8_t(text[i]);
    int extra = b < 0x80 ? 0 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    uint32_t c = extra == 0 ? b : extra == 1 ? b & 0x1F : extra == 2 ? b & 0x0F : b & 0x07;
    bool ok = extra >= 0 && i + size_t(extra) < text.size();
    for (int k = 1; ok && k <= extra; ++k) {
      uint8_t next = uint8_t(text[i + size_t(k)]);
      ok = (next & 0xC0) == 0x80;
      c = c << 6 | (next & 0x3F);
    }
    if (!ok || c > 0x10FFFF) {
      out += char16_t(0xFFFD);
      ++i;
      continue;
    }
    i += size_t(extra) + 1;
    if (c >= 0x10000) {
      out += char16_t(0xD800 + ((c - 0x10000) >> 10));
      out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += char16_t(c);
    }
  }
  return out;
}

// Copies `text` into a caller's buffer of `size` units as the Win32 text queries do: the
// length without the NUL when it fits, else the size needed, NUL included.
static DWORD CopyOut(const std::u16string& text, LPWSTR buffer, DWORD size) {
  if (text.size() + 1 > size) return DWORD(text.size() + 1);
  std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return DWORD(text.size());
}

}  // namespace standin

using standin::Narrow;

HANDLE WINAPI CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                          DWORD disposition, DWORD flags, HANDLE templ) {
  return CreateFileA(Narrow(name).c_str(), access, share, security, disposition, flags, templ);
}

DWORD WINAPI GetTempPathW(DWORD size, LPWSTR buffer) {
  char narrow[4096];
  DWORD n = GetTempPathA(sizeof narrow, narrow);
  if (n == 0 || n >= sizeof narrow) return 0;
  return standin::CopyOut(standin::Widen(std::string(narrow, n)), buffer, size);
}

BOOL WINAPI CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security) {
  return CreateDirectoryA(Narrow(path).c_str(), security);
}

BOOL WINAPI SetCurrentDirectoryW(LPCWSTR path) {
  return SetCurrentDirectoryA(Narrow(path).c_str());
}

BOOL WINAPI RemoveDirectoryW(LPCWSTR path) {
  return RemoveDirectoryA(Narrow(path).c_str());
}

DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR path, DWORD size) {
  char narrow[32768];
  DWORD n = GetModuleFileNameA(module, narrow, sizeof narrow);
  if (n == 0 || size == 0) return 0;
  std::u16string wide = standin::Widen(std::string(narrow, n));
  if (wide.size() + 1 > size) {  // cut, NUL-terminated, as Windows XP and later do
    std::memcpy(path, wide.data(), (size - 1) * sizeof(WCHAR));
    path[size - 1] = 0;
    SetLastError(122);  // ERROR_INSUFFICIENT_BUFFER
    return size;
  }
  std::memcpy(path, wide.c_str(), (wide.size() + 1) * sizeof(WCHAR));
  return DWORD(wide.size());
}

static thread_local bool wideBox = false;
bool host::MessageBoxIsWide() {
  return wideBox;
}

int WINAPI MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  std::string t = Narrow(text), c = Narrow(caption);
  wideBox = true;
  int answer = MessageBoxA(owner, t.c_str(), caption ? c.c_str() : nullptr, type);
  wideBox = false;
  return answer;
}
