// The run of the installer, from the confirmation question to the end of the setup program.
#pragma once

#include <stdint.h>
#include <windows.h>

extern const char ConfirmationText[];
extern const char ConfirmationCaption[];
extern const char OpenFailedFormat[];
extern const char OpenFailedCaption[];
extern const char WorkDirName[];
extern const char SetupProgram[];
extern const char FallbackTempDir[];
extern const char SetupFailedText[];
extern const char TempPathTooLongText[];
extern const char WorkDirFailedText[];

enum : int32_t { SetupPollMilliseconds = 1000 };

// Returns 0 when the user declines or our own file cannot be opened, 1 when the work directory
// cannot be made; every later end goes through CleanupAndExit and does not return here.
int RunInstaller(HINSTANCE instance);

// Fills WorkDir with the temporary directory and the work directory's name; false when the
// path would not fit.
bool BuildWorkDirPath();
