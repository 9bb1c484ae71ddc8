/*
 * Defines the shared values, either gathered in one SharedBlock or one by one.
 */
#include "shell/state.h"

#define SFX_SHARED_DEFINE(type, name, bounds) type name bounds;
#if SFX_SHARED_BLOCK
SharedBlock SharedValues;
#else
SFX_SHARED_VALUES(SFX_SHARED_DEFINE)
#endif
SFX_SEPARATE_VALUES(SFX_SHARED_DEFINE)
