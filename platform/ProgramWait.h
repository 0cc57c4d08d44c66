#pragma once
// Waiting for a program the window started (the mail program, the desktop's tools) without
// holding up the window: the GUI thread goes on painting and running its timers while it
// waits, under a busy cursor. What the user types or clicks meanwhile waits too, so nothing
// acts in the middle of the command that started the program.
#include <QProcess>

namespace velmora {

// Waits until Process (started or failed to start) has ended, for at most Ms milliseconds.
// True when it is no longer running.
bool WaitForProgram(QProcess& Process, int Ms);

}  // namespace velmora
