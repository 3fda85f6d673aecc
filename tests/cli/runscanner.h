#pragma once

#include <csignal>
#include <optional>
#include <string>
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
};

// Runs the built movra-scan with the arguments and collects what it wrote.
ScanRun RunScanner(const std::vector<std::string> &arguments, const RunSettings &settings = {});

// Runs movra-scan, holds its first directory read, sends it the signal there and lets it go on
// once the signal has been taken. Nothing where this process may not watch system calls.
std::optional<ScanRun> RunScannerInterrupted(
    const std::vector<std::string> &arguments, int signal = SIGINT);

// True when the user nobody cannot list the directory (run through setpriv when root).
bool UnreadableForNobody(const std::string &directory);

} // namespace movra::testing
