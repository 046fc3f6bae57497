#include <cstdio>

#include "app/run.h"
#include "app/status.h"
#include "platform/system.h"

int main(int argc, char** argv) {
    platform::HardenProcess();
    platform::GuardStandardStreams();
    const int status = app::Run(argc, argv, stdout, stderr);
    std::fflush(stdout);
    return app::ExitCode(status);
}
