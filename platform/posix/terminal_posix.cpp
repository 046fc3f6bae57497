#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>

#include "platform/terminal.h"

namespace platform {
namespace {

constexpr int kStops[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Read by the handler: set before it is installed, never changed while it is.
termios saved{};
volatile std::sig_atomic_t hidden = 0;
struct sigaction before[sizeof kStops / sizeof kStops[0]];

void RestoreAndStop(int signal) {
    if (hidden != 0) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // Ends as the signal would have ended it, so the caller sees which.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigaction(signal, &plain, nullptr);
    raise(signal);
}

}  // namespace

bool StandardInputIsTerminal() {
    return isatty(STDIN_FILENO) == 1;
}

bool HideTypedInput() {
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return false;
    struct sigaction handler {};
    handler.sa_handler = RestoreAndStop;
    sigemptyset(&handler.sa_mask);
    for (const int signal : kStops) sigaddset(&handler.sa_mask, signal);
    for (std::size_t i = 0; i < sizeof kStops / sizeof kStops[0]; ++i)
        sigaction(kStops[i], &handler, &before[i]);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
    hidden = 1;
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) {
        ShowTypedInput();
        return false;
    }
    return true;
}

void ShowTypedInput() {
    if (hidden == 0) return;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    hidden = 0;
    for (std::size_t i = 0; i < sizeof kStops / sizeof kStops[0]; ++i)
        sigaction(kStops[i], &before[i], nullptr);
}

}  // namespace platform
