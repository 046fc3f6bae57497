#include <cstdio>
#include <cstdlib>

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
    app::Guard& guard =
        app::StartGuard(app::ParseTimeoutSetting(std::getenv("ZANDOREX_TIMEOUT")).value_or(0));
    const int status = app::Run(argc, argv, stdout, stderr, guard);
    std::fflush(stdout);
    return app::ExitCode(status);
}
