#include <cstdio>

#include "app/cmdline.h"
#include "app/guard.h"
#include "app/run.h"
#include "app/status.h"
#include "platform/system.h"

int main(int argc, char** argv) {
    platform::HardenProcess();
    platform::FollowLocaleMessages();
    platform::GuardStandardStreams();
    // A bad setting is refused by the run, with its message, before any
    // step that the deadline would bound.
    const app::TimeoutSetting timeout = app::ReadTimeoutSetting();
    app::Guard& guard = app::StartGuard(timeout.seconds.value_or(0));
    const int status = app::Run(argc, argv, stdout, stderr, guard, timeout);
    std::fflush(stdout);
    return app::ExitCode(status);
}
