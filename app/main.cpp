#include <cstdio>

#include "app/run.h"
#include "platform/system.h"

int main(int argc, char** argv) {
    platform::GuardStandardStreams();
    const int status = RunZandorex(argc, argv, stdout, stderr);
    std::fflush(stdout);
    return platform::ProcessExitCode(status);
}
