// What the fault tests need beyond the end-to-end job: control over the
// standard streams of a run, its peak memory, and a look at every process.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process.h"

enum class Streams {
    kCaptured,          // stdout and stderr into files, read back
    kStdoutClosed,      // fd 1 closed, stderr captured
    kStdoutFull,        // fd 1 on /dev/full, stderr captured
    kBothClosed,        // fds 1 and 2 closed
    kStdoutBrokenPipe,  // fd 1 a pipe nobody reads, SIGPIPE at its default
    kMerged,            // stdout and stderr into one file (2>&1), read back as out
    kStdoutStalled,     // fd 1 a pipe whose reader never reads, stderr captured
    kStderrStalled,     // fd 2 a pipe whose reader never reads, stdout captured
};

struct Outcome {
    int exitCode = -1;  // 128 + signal when killed
    std::string out;
    std::string err;
    long peakRssKb = 0;  // the child's peak resident set
};

// Runs program with args as RunProcess does (cwd, environment), standard
// input on /dev/null, the streams as asked.
Outcome RunWithStreams(const std::string& program, const std::vector<std::string>& args,
                       const ProcessOptions& options, Streams streams = Streams::kCaptured);

// Peak resident set of a forked child that runs work and exits.
long ForkedPeakRssKb(const std::function<void()>& work);

// A loopback TCP port that nothing listens on (bound, then released).
int ClosedLoopbackPort();

// Command lines (argv joined by blanks) of all processes that hold text.
std::vector<std::string> CommandLinesHolding(const std::string& text);

// Process ids of all processes whose command line holds text.
std::vector<int> PidsHolding(const std::string& text);

// Puts a copy of the file's PASS record, with number 0 and so a catch-all by
// the lookup's old rules, before all its records.
void PrependCatchAllPassRecord(const std::string& systemFile);

// Everything a file holds from byte offset on ("" when shorter).
std::string FileFrom(const std::string& path, std::size_t offset);

// Runs as nobody (65534) through setpriv: the arguments that go before the
// program. Empty when this process cannot do that (not root, no setpriv).
std::vector<std::string> AsNobody();

// zandorex started in the background, stdout and stderr into files, so that
// a test can signal it while it waits on the database.
class BackgroundRun {
public:
    BackgroundRun(const std::vector<std::string>& args, const ProcessOptions& options);
    ~BackgroundRun();  // kills a run that was not waited for
    BackgroundRun(const BackgroundRun&) = delete;
    BackgroundRun& operator=(const BackgroundRun&) = delete;

    void Signal(int sig) const;
    // Whether it has ended, within the given seconds (0: just look).
    bool Ended(double seconds = 0);
    // Waits for the end: the exit code, what it printed.
    Outcome Wait();
    // Seconds from the start to the end seen by Ended or Wait.
    double Seconds() const { return seconds_; }

private:
    std::string dir_;
    int pid_ = -1;
    int status_ = 0;
    bool ended_ = false;
    double seconds_ = 0;
    double start_ = 0;
};

// A loopback TCP port that accepts connections (the kernel completes them)
// and never reads or answers: a server that has stopped answering.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    int port() const { return port_; }

private:
    int socket_ = -1;
    int port_ = 0;
};

// A loopback TCP forwarder to targetPort that, once the client has sent
// trigger and then packetsAfter more reads of its bytes, forwards the last
// of them and then resets the client without passing the server's answer
// on: a connection lost after the statement went out. It cuts once; later
// clients are forwarded as they are. listenPort: 0 for any free one.
class CuttingProxy {
public:
    CuttingProxy(int targetPort, std::string trigger, int listenPort = 0,
                 std::size_t packetsAfter = 0);
    ~CuttingProxy();
    CuttingProxy(const CuttingProxy&) = delete;
    CuttingProxy& operator=(const CuttingProxy&) = delete;
    int port() const { return port_; }
    // Whether a client was reset so far.
    bool Cut() const { return cut_.load(); }

private:
    void Serve();
    bool Forward(int client);

    int socket_ = -1;
    int port_ = 0;
    int targetPort_;
    std::string trigger_;
    std::size_t packetsAfter_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> cut_{false};
    std::thread thread_;
};
