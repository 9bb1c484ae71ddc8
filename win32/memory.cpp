/*
 * GlobalAlloc and GlobalFree over malloc, calloc and free, with a host hook that can make any
 * allocation fail with ERROR_NOT_ENOUGH_MEMORY before memory is asked for.
 */
#include <cstdlib>

#include "win32/host.h"
#include "win32/internal.h"

static host::AllocFailureHook allocFailure = nullptr;
void host::SetAllocFailureHook(AllocFailureHook hook) {
  allocFailure = hook;
}

HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
  if (allocFailure && allocFailure(bytes)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return NULL;
  }
  // A zero-byte fixed block is still a valid, distinct pointer on Windows.
  void* block = (flags & GMEM_ZEROINIT) ? std::calloc(1, bytes ? bytes : 1) : std::malloc(bytes ? bytes : 1);
  if (!block) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return block;
}

// Blocks come from malloc or calloc, so free releases them, and NULL is returned as a successful
// GlobalFree does.
HGLOBAL WINAPI GlobalFree(HGLOBAL block) {
  std::free(block);
  return NULL;
}
