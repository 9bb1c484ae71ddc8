/*
 * Defines the shared storage: in the installer one SharedBlock and its base routine, elsewhere
 * plain variables, with the separate values defined in every build.
 */
#include "common/state.h"

#define SFX_SHARED_DEFINE(type, name, bounds) type name bounds;
#if SFX_SHARED_BLOCK
SharedBlock SharedValues;
char* SharedBase() {
  char* base = reinterpret_cast<char*>(&SharedValues) + 128;
  __asm__("" : "+r"(base));
  return base;
}
#else
SFX_SHARED_VALUES(SFX_SHARED_DEFINE)
SFX_SHARED_ARRAYS(SFX_SHARED_DEFINE)
#endif
SFX_SEPARATE_VALUES(SFX_SHARED_DEFINE)
