// The run of the installer, from the confirmation question to the end of the setup program.
#pragma once

#include <stdint.h>
#include <windows.h>

#include "common/state.h"

extern const char OpenFailedFormat[];
extern const char OpenFailedCaption[];
extern const char SetupFailedText[];
extern const char TempPathTooLongText[];
extern const char WorkDirFailedText[];

enum : int32_t {
  SetupPollMilliseconds = 1000,
  // The publisher's texts beside the payload (type 4444): the entries the bar counts to,
  // then the question, its caption and the work directory's name, UTF-16, each ended by 0.
  TextsResourceId = 2,
};

#define Question (InstallerTexts[0])
#define Caption (InstallerTexts[1])
#define WorkDirName (InstallerTexts[2])

// Returns 0 when the user declines or our own file cannot be opened, 1 when the package has
// no texts or the work directory cannot be made; every later end goes through
// CleanupAndExit and does not return here.
int RunInstaller(HINSTANCE instance);

// Finds the publisher's texts (resource 4444/2 of ModuleInstance): false when they are
// missing or one does not end inside the resource.
bool ReadInstallerTexts();

// Fills WorkDir with the temporary directory and the work directory's name; false when the
// path would not fit.
bool BuildWorkDirPath();
