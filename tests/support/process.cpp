/*
 * Runs programs for the tests and collects their exit status, standard output and standard error.
 * RunProcess forks with three pipes, and the child hands over to ExecChild, which sets up folder,
 * environment and arguments and never returns. The parent feeds the input and drains both outputs
 * in one poll loop, then reaps the child.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#ifndef ZANDOREX_BIN
#define ZANDOREX_BIN ""
#endif
#ifndef ZANDOREX_SEAL_BIN
#define ZANDOREX_SEAL_BIN ""
#endif
#ifndef ZANDOREX_CHECK_BIN
#define ZANDOREX_CHECK_BIN ""
#endif

std::string ZandorexPath() {
    return ZANDOREX_BIN;
}
std::string SealPath() {
    return ZANDOREX_SEAL_BIN;
}
std::string CheckPath() {
    return ZANDOREX_CHECK_BIN;
}

void ExecChild(const std::string& program, const std::vector<std::string>& args,
               const ProcessOptions& options) {
    // Comes before the exec, so a relative program path is looked up from options.cwd.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    // The programs' lines in German unless a test asks for another language.
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    // Their system reasons in English, as on a host without a German locale
    // built, whatever this host has; a test that wants them German sets it.
    // Every child, not only ours: a program run through setpriv or sh hands
    // the setting on to ours.
    setenv("LOCPATH", "/nonexistent/zandorex-no-locales", 1);
    // Applied after the defaults above, so a test can replace or remove them. The wrapper variable
    // is read later still, so options.env governs that too.
    for (const auto& [name, value] : options.env) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    std::vector<char*> argv;
    // ZANDOREX_TEST_WRAPPER (e.g. "valgrind --error-exitcode=86 ...") goes in
    // front of our own programs, split at blanks.
    std::vector<std::string> wrapper;
    const char* wrap = std::getenv("ZANDOREX_TEST_WRAPPER");
    if (wrap != nullptr &&
        (program == ZandorexPath() || program == SealPath() || program == CheckPath())) {
        std::istringstream words(wrap);
        for (std::string w; words >> w;) wrapper.push_back(w);
    }
    // argv only points into wrapper, program and args. The wrapper must be complete by now, since
    // a later push_back could move its strings.
    for (std::string& w : wrapper) argv.push_back(w.data());
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // A wrapper such as valgrind is searched for in PATH; without one, program is taken as a path.
    if (wrapper.empty())
        execv(program.c_str(), argv.data());
    else
        execvp(argv[0], argv.data());
    // Reached only when the exec failed. _exit skips the exit handlers and stdio buffers that the
    // fork copied from the test process.
    _exit(127);
}

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options) {
    int inPipe[2], outPipe[2], errPipe[2];
    if (pipe(inPipe) != 0 || pipe(outPipe) != 0 || pipe(errPipe) != 0)
        throw std::runtime_error("pipe");

    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        // The child's own copy of the input pipe's write end would keep its standard input from
        // ever reaching end of file.
        for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
            close(fd);
        ExecChild(program, args, options);
    }
    // While the parent held a write end of the output pipes, its reads would never see end of file
    // and the loop below would not finish.
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);

    ProcessResult result;
    std::string input = options.input.value_or("");
    std::size_t written = 0;
    // Without input the write end closes at once, so the child reads end of file.
    if (input.empty()) {
        close(inPipe[1]);
        inPipe[1] = -1;
    } else {
        // A blocking write of a large input could stall the parent while the child waits for its
        // full output pipe to be drained.
        fcntl(inPipe[1], F_SETFL, O_NONBLOCK);
    }
    // A child may exit without reading its input; the write then fails with EPIPE instead of
    // killing the test process.
    signal(SIGPIPE, SIG_IGN);

    bool outOpen = true, errOpen = true;
    char buf[65536];
    // Ends when both outputs are closed, not when the child exits: a grandchild that still holds
    // one keeps the loop going.
    while (outOpen || errOpen) {
        pollfd fds[3];
        int n = 0;
        if (outOpen) fds[n++] = {outPipe[0], POLLIN, 0};
        if (errOpen) fds[n++] = {errPipe[0], POLLIN, 0};
        if (inPipe[1] >= 0) fds[n++] = {inPipe[1], POLLOUT, 0};
        if (poll(fds, n, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < n; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == inPipe[1]) {
                const ssize_t w = write(inPipe[1], input.data() + written, input.size() - written);
                if (w > 0) written += static_cast<std::size_t>(w);
                // A failed write gives up on the rest of the input, but the outputs are still read
                // to their end.
                if (w < 0 || written == input.size()) {
                    close(inPipe[1]);
                    inPipe[1] = -1;
                }
                continue;
            }
            const ssize_t r = read(fds[i].fd, buf, sizeof buf);
            if (r <= 0) {
                close(fds[i].fd);
                (fds[i].fd == outPipe[0] ? outOpen : errOpen) = false;
            } else {
                (fds[i].fd == outPipe[0] ? result.out : result.err)
                    .append(buf, static_cast<std::size_t>(r));
            }
        }
    }
    if (inPipe[1] >= 0) close(inPipe[1]);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by SIGKILL (9) gives 137, as a shell reports it.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}
