// Paints the progress bar onto the dialog's white static control.
#pragma once

#include <windows.h>
#include <stdint.h>

void DrawProgressBar(HWND control, int32_t p);
