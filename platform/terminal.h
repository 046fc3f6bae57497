// Standard input at a terminal, read without showing what is typed.
#pragma once

namespace platform {

// Whether standard input is a terminal (on Windows a console).
bool StandardInputIsTerminal();

// Stops the terminal from showing what is typed on standard input; false
// when it cannot. Until ShowTypedInput, a stop (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT; on Windows Ctrl+C or the window closing) gives the echo back
// before it ends the process: the terminal outlives us.
bool HideTypedInput();
void ShowTypedInput();

}  // namespace platform
