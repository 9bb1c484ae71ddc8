/*
 * Loops PeekMessageA with PM_REMOVE, so it never blocks and returns once the queue is empty.
 */
#include "common/messages.h"

#include <windows.h>

void AnswerMessages() {
  MSG message;
  while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}
