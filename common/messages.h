// Keeps the installer's window answering while an entry is written.
#pragma once

// Takes every message waiting for the thread's windows and hands it on. A large entry is
// written inside one timer tick: unless its window reads its messages, Windows calls it not
// responding after 5 seconds and offers to end the program. The dialog's timer ticks that
// come meanwhile find it busy and do nothing, as they do while a message box is open.
void AnswerMessages();
