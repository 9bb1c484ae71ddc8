#include "shell/state.h"

#if SFX_SHARED_BLOCK
SharedBlock SharedValues;
#else
#define SFX_SHARED_DEFINE(type, name, bounds) type name bounds;
SFX_SHARED_VALUES(SFX_SHARED_DEFINE)
#endif
