// Paints the progress bar onto the dialog's white static control.
#pragma once

#include <stdint.h>
#include <windows.h>

void DrawProgressBar(HWND control, int32_t p);
