#pragma once

#include <sys/syscall.h>

#include <csignal>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace movra::testing {

struct ScanRun
{
    // The exit status, or 128 plus the signal that ended the scanner.
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

struct RunSettings
{
    // Run as the user nobody (through setpriv) when the tests run as root.
    bool AsNobody = false;
    // Working directory of the scanner; empty for the test's own.
    std::string Directory;
    // A file to open as standard output (such as /dev/full) in place of collecting it.
    std::string Output;
    // Standard error on a terminal of its own (a pseudo-terminal), whose output is dropped.
    bool ErrorOnTerminal = false;
    // With a value above 0, the limit of processes and threads of the user (through prlimit),
    // which binds only where the user is not root: use it with AsNobody.
    int ProcessLimit = 0;
    // With a value above 0, the limit of address space in bytes (through prlimit, as ulimit -v).
    int64_t AddressSpaceLimit = 0;
    // In a mount namespace of its own whose /proc is an empty tmpfs, so that the scanner finds
    // no mount table, as in a chroot whose mount point lies outside it. Needs root; the exit
    // code is 99 where it cannot be set up.
    bool WithoutMountTable = false;
    // With a value above 0, the limit of open descriptors (through prlimit).
    int DescriptorLimit = 0;
    // With a value above 0, the limit of the stack in bytes (through prlimit, as ulimit -s): the
    // main thread's, and the default of the threads started without a size of their own.
    int64_t StackLimit = 0;
};

// Runs the built movra-scan with the arguments and collects what it wrote.
ScanRun RunScanner(const std::vector<std::string> &arguments, const RunSettings &settings = {});

// Runs movra-scan, holds its directory reads from the first one on and sends it the signals
// there, one by one: each once the one before has been taken (the scanner waits for the next
// one). Then lets the reads go on. Nothing where this process may not watch system calls.
// With readsAnswer false the reads are never let go, as on a volume whose FUSE daemon stopped;
// the scanner must end by itself (it is killed after 20 seconds). heldCall is the system call
// held in place of the directory reads (SYS_getdents64).
std::optional<ScanRun> RunScannerInterrupted(const std::vector<std::string> &arguments,
    const std::vector<int> &signals = {SIGINT}, bool readsAnswer = true,
    long heldCall = SYS_getdents64);

// True when the process limit keeps the user nobody (or the user running the tests) from
// starting a second process or thread.
bool ProcessLimitBindsNobody(int limit);

// True when the user nobody (or the user running the tests) can run the built scanner: false
// where a directory above it is private to its owner, as a clone in root's home of mode 700.
bool NobodyCanRunTheScanner();

// True when the user nobody cannot list the directory (run through setpriv when root).
bool UnreadableForNobody(const std::string &directory);
// True when the user nobody can list it: false also where a directory above it is private (a
// TMPDIR in a home of mode 700) or nobody cannot be run.
bool ReadableForNobody(const std::string &directory);

// The whole of a file, or nothing where it cannot be read.
std::string ReadFile(const std::string &path);
// Writes text as the whole of a file.
void WriteFile(const std::string &path, std::string_view text);

} // namespace movra::testing
