#include "shell/state.h"

HINSTANCE ModuleInstance = 0;
HANDLE PackageFile = 0;
char WorkDir[PathCapacity];
char NameBuffer[PathCapacity];
char* ExtractedList = 0;
int32_t ExtractedUsed = 0;
int32_t ExtractedCapacity = 0;
