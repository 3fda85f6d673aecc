/*
 * Starts the built scanner as a child process under a chosen user, limits and surroundings, and
 * hands back its exit code and what it wrote. The command is a list of words: wrappers such as
 * setpriv and prlimit come first and replace themselves with what follows, and the scanner and its
 * arguments come last. RunScanner spawns that list, waits for its end and reads the output back
 * from temporary files. RunScannerInterrupted forks instead, puts the child under a seccomp
 * filter, receives the filter's listener over a socket, and from there times the signals and
 * releases the held calls. The remaining functions probe what the user nobody can do here, or read
 * and write whole files.
 */
#include "tests/cli/runscanner.h"

#include <fstream>
#include <sstream>

#include "tests/support/syscallfilter.h"

#include <fcntl.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

extern char **environ;

namespace movra::testing {

namespace {

// Builds the words that go in front of the scanner. They run from left to right: setpriv changes
// the user first, then prlimit sets the limit as that user and executes the rest. With no option
// set the list is empty and the scanner is started directly.
std::vector<std::string> Prefix(
    bool asNobody, int processLimit, int64_t addressSpace = 0, bool withoutMountTable = false)
{
    std::vector<std::string> command;
    // Private propagation keeps the tmpfs on /proc from showing up outside the new namespace. The
    // last "sh" becomes $0, so "$@" is exactly the words added later, and exec makes the scanner's
    // exit status the one that is collected.
    if (withoutMountTable)
        command = {"unshare", "--mount", "--propagation", "private", "sh", "-c",
            "mount -t tmpfs movra-no-proc /proc 2>/dev/null || exit 99; exec \"$@\"", "sh"};
    // Changing the user needs root; otherwise the command stays with the user running the tests.
    // Clearing the supplementary groups matters because nobody would otherwise keep the file
    // access that root's groups give.
    if (asNobody && ::getuid() == 0)
        command = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
    if (processLimit > 0)
        command.insert(command.end(), {"prlimit", "--nproc=" + std::to_string(processLimit), "--"});
    if (addressSpace > 0)
        command.insert(command.end(), {"prlimit", "--as=" + std::to_string(addressSpace), "--"});
    return command;
}

// The words go to exec as they are, so spaces and quotes in an argument need no escaping.
std::vector<std::string> CommandLine(const std::vector<std::string> &arguments, bool asNobody,
    int processLimit = 0, int64_t addressSpace = 0, bool withoutMountTable = false)
{
    std::vector<std::string> command =
        Prefix(asNobody, processLimit, addressSpace, withoutMountTable);
    command.push_back(MOVRA_SCAN_BINARY);
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

// The pointers lead into the strings of command, so command must outlive the result and stay
// unchanged while it is in use. The closing null is what exec takes as the end of the list.
std::vector<char *> Argv(std::vector<std::string> &command)
{
    std::vector<char *> argv;
    for (std::string &word : command)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    return argv;
}

// Takes over the file and closes it. The rewind is needed because the child wrote through a
// duplicate of this descriptor, which shares its position: reading would otherwise start at the
// end of the output.
std::string ReadAll(std::FILE *file)
{
    std::string text;
    std::rewind(file);
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, got);
    std::fclose(file);
    return text;
}

// Follows the shell's convention: an end by SIGINT (2) gives 130, one by SIGKILL (9) gives 137.
int ExitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// Passes an open descriptor to the process at the other end as SCM_RIGHTS control data. On a
// stream socket such data has to travel with at least one ordinary byte, hence the dummy.
void SendDescriptor(int socket, int fd)
{
    char data = 0;
    iovec io {&data, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message {};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr *header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    // CMSG_LEN leaves out the padding after the data, while the buffer above is sized by
    // CMSG_SPACE, which includes it.
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    ::sendmsg(socket, &message, 0);
}

// The number returned is a new descriptor of this process, not the sender's number. A result of 0
// from recvmsg means the other end closed without sending, which counts as failure too.
int ReceiveDescriptor(int socket)
{
    char data = 0;
    iovec io {&data, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message {};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    if (::recvmsg(socket, &message, 0) <= 0)
        return -1;
    const cmsghdr *header = CMSG_FIRSTHDR(&message);
    if (!header || header->cmsg_type != SCM_RIGHTS)
        return -1;
    int fd = -1;
    std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
    return fd;
}

// In the child: every call of the given system call, and every wait for a signal, waits for the
// parent's word from now on.
int HoldSystemCalls(long call)
{
    // The signal wait is caught along with the chosen call because its start is how the parent
    // learns that a signal has been taken. The new-listener flag makes the result a descriptor on
    // which the caught calls arrive.
    return FilterSystemCalls(
        {call, SYS_rt_sigtimedwait}, SECCOMP_RET_USER_NOTIF, SECCOMP_FILTER_FLAG_NEW_LISTENER);
}

} // namespace

// Blocks until the scanner has ended. Output goes to temporary files rather than pipes, so a long
// report cannot stall the child while nobody reads. ExitCode keeps its -1 where the command could
// not be started.
ScanRun RunScanner(const std::vector<std::string> &arguments, const RunSettings &settings)
{
    std::vector<std::string> command = CommandLine(arguments, settings.AsNobody,
        settings.ProcessLimit, settings.AddressSpaceLimit, settings.WithoutMountTable);
    // These two limits go in front of the whole command, so the wrappers after them run under them
    // as well.
    if (settings.DescriptorLimit > 0)
        command.insert(command.begin(),
            {"prlimit", "--nofile=" + std::to_string(settings.DescriptorLimit), "--"});
    if (settings.StackLimit > 0)
        command.insert(
            command.begin(), {"prlimit", "--stack=" + std::to_string(settings.StackLimit), "--"});
    std::vector<char *> argv = Argv(command);
    ScanRun run;
    std::FILE *out = std::tmpfile();
    std::FILE *err = std::tmpfile();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A named output is opened without O_CREAT, so it has to exist already; Out then comes back
    // empty, since nothing is written to the temporary file.
    if (settings.Output.empty())
        posix_spawn_file_actions_adddup2(&actions, fileno(out), STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(
            &actions, STDOUT_FILENO, settings.Output.c_str(), O_WRONLY, 0);
    int terminal = -1;
    if (settings.ErrorOnTerminal) {
        // O_CLOEXEC keeps the controlling side out of the child, which opens the other side by its
        // name below.
        terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0) {
            if (terminal >= 0)
                ::close(terminal);
            posix_spawn_file_actions_destroy(&actions);
            std::fclose(out);
            std::fclose(err);
            return run;
        }
        posix_spawn_file_actions_addopen(
            &actions, STDERR_FILENO, ::ptsname(terminal), O_RDWR | O_NOCTTY, 0);
    } else {
        posix_spawn_file_actions_adddup2(&actions, fileno(err), STDERR_FILENO);
    }
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // File actions run in the order they were added, so a relative Output is still opened from the
    // test's own directory, before this change.
    if (!settings.Directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, settings.Directory.c_str());
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        run.ExitCode = ExitCodeOf(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    // Closed only after the child has ended: a terminal whose controlling side is gone fails
    // further writes to it.
    if (terminal >= 0)
        ::close(terminal);
    run.Out = ReadAll(out);
    run.Err = ReadAll(err);
    return run;
}

// Uses fork rather than posix_spawn because the child must install the filter on itself before it
// becomes the scanner; the filter stays in force across execv.
std::optional<ScanRun> RunScannerInterrupted(const std::vector<std::string> &arguments,
    const std::vector<int> &signals, bool readsAnswer, long heldCall)
{
    std::vector<std::string> command = CommandLine(arguments, false);
    std::vector<char *> argv = Argv(command);
    int channel[2];
    // The loop below sends signals[0] at the first held call, so an empty list is turned away
    // here. SOCK_CLOEXEC keeps the channel from staying open in the scanner.
    if (signals.empty() || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0)
        return std::nullopt;
    std::FILE *out = std::tmpfile();
    std::FILE *err = std::tmpfile();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fileno(out), STDOUT_FILENO);
        ::dup2(fileno(err), STDERR_FILENO);
        const int listener = HoldSystemCalls(heldCall);
        if (listener < 0)
            ::_exit(127);
        SendDescriptor(channel[1], listener);
        ::close(listener);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(channel[1]);
    // The parent's copy of the child's end is closed by now. A child that exits without sending
    // therefore ends this wait with -1 instead of leaving it blocked.
    const int listener = ReceiveDescriptor(channel[0]);
    ::close(channel[0]);
    if (listener < 0) {
        ::waitpid(pid, nullptr, 0);
        std::fclose(out);
        std::fclose(err);
        return std::nullopt;
    }

    seccomp_notif_sizes sizes {};
    ::syscall(SYS_seccomp, SECCOMP_GET_NOTIF_SIZES, 0, &sizes);
    // The kernel's structures can be larger than those in the headers, so the buffers take the
    // larger size. If the query fails, sizes stays zero and the headers' size is used.
    std::vector<char> requestBuffer(std::max<size_t>(sizes.seccomp_notif, sizeof(seccomp_notif)));
    std::vector<char> responseBuffer(
        std::max<size_t>(sizes.seccomp_notif_resp, sizeof(seccomp_notif_resp)));
    auto *request = reinterpret_cast<seccomp_notif *>(requestBuffer.data());
    auto *response = reinterpret_cast<seccomp_notif_resp *>(responseBuffer.data());
    // Lets a held call run in the kernel as if it had not been caught. The response is cleared
    // first because the kernel refuses the continue flag together with a nonzero value or error.
    const auto proceed = [&](uint64_t id) {
        std::memset(response, 0, responseBuffer.size());
        response->id = id;
        response->flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        ::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, response);
    };
    // The scanner's watching thread waits for a signal once at its start and again after
    // each signal it has taken; a signal is taken when the wait after it begins, the second
    // one overall for the first signal. Until the last one is taken, every directory read waits.
    std::vector<uint64_t> heldReads;
    size_t sent = 0;
    // With two signals: the first held read sends one (sent 1), wait 2 shows it taken and sends
    // the other (sent 2), and wait 3 exceeds 2 and releases the reads. Wait 1 may come before or
    // after the first read; neither order passes the test below.
    int waits = 0;
    bool released = false;
    for (;;) {
        pollfd watch {listener, POLLIN, 0};
        // The 20 seconds start anew with each notification, so they bound a silence, not the whole
        // run.
        const int ready = ::poll(&watch, 1, 20000);
        if (ready == 0) {
            // The scanner never took the signal: end it rather than hang the tests.
            ::kill(pid, SIGKILL);
            break;
        }
        // The listener hangs up when no process is left under the filter, which is how a run that
        // ended by itself leaves the loop.
        if (ready < 0 || (watch.revents & (POLLHUP | POLLERR)))
            break;
        // The kernel rejects a receive buffer that is not zeroed. The receive itself can also fail
        // when the calling thread has gone meanwhile; the loop then just polls again.
        std::memset(request, 0, requestBuffer.size());
        if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, request) != 0)
            continue;
        if (released) {
            proceed(request->id);
            continue;
        }
        // The filter passes on two system calls, so anything other than the signal wait is the
        // held one. Its id is kept unanswered, which leaves that thread blocked.
        if (request->data.nr != SYS_rt_sigtimedwait) {
            heldReads.push_back(request->id);
            if (sent == 0)
                ::kill(pid, signals[sent++]);
            continue;
        }
        ++waits;
        if (sent > 0 && static_cast<size_t>(waits) > sent) {
            if (sent < signals.size()) {
                ::kill(pid, signals[sent++]);
            } else if (readsAnswer) {
                released = true;
                for (const uint64_t id : heldReads)
                    proceed(id);
            }
        }
        proceed(request->id);
    }
    ::close(listener);
    // With the listener closed, calls still held return an error, so the wait cannot hang on them.
    int status = 0;
    ::waitpid(pid, &status, 0);
    ScanRun run;
    run.ExitCode = ExitCodeOf(status);
    run.Out = ReadAll(out);
    run.Err = ReadAll(err);
    return run;
}

namespace {

// The wait status of the command run with its error output (and, unless keepOutput, its
// standard output) thrown away; -1 where it cannot be started.
int RunQuietly(std::vector<std::string> command, bool keepOutput)
{
    std::vector<char *> argv = Argv(command);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!keepOutput)
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = 0;
    // A wait status is 0 or above, so the -1 for a failed start stays distinct; callers test the
    // sign before they take the status apart.
    const bool started =
        ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started)
        return -1;
    ::waitpid(pid, &status, 0);
    return status;
}

// The exit status of ls listing the directory as the user nobody, -1 where it cannot be run.
int ListAsNobody(const std::string &directory)
{
    std::vector<std::string> command;
    if (::getuid() == 0)
        command = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
    command.insert(command.end(), {"ls", "--", directory});
    const int status = RunQuietly(command, false);
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// Tries the limit out instead of working it out, since processes the user already has count
// against it too. Where the fork succeeds, wait hands on the 0 of true and the answer is false.
bool ProcessLimitBindsNobody(int limit)
{
    // A shell that must start one more process to run its two commands.
    std::vector<std::string> command = Prefix(true, limit);
    command.insert(command.end(), {"sh", "-c", "true & wait $!"});
    const int status = RunQuietly(command, true);
    if (status < 0)
        return false;
    // sh reports the failed fork with a status of its own; 126 and 127 mean prlimit or setpriv
    // could not run.
    return WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) < 126;
}

bool NobodyCanRunTheScanner()
{
    // Through env, as through prlimit: setpriv's own exec may still pass where a later one fails.
    std::vector<std::string> command = Prefix(true, 0);
    command.insert(command.end(), {"env", MOVRA_SCAN_BINARY, "--version"});
    const int status = RunQuietly(command, false);
    return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool UnreadableForNobody(const std::string &directory)
{
    // ls fails with 2 on a directory it cannot open; 126/127 mean setpriv itself failed.
    return ListAsNobody(directory) == 2;
}

// Not the opposite of UnreadableForNobody: where setpriv fails or ls cannot be started, both
// return false.
bool ReadableForNobody(const std::string &directory)
{
    return ListAsNobody(directory) == 0;
}

// A missing file and an empty one both give an empty string.
std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stream closes on return, so the text has been handed to the system before a scanner started
// next reads the file.
void WriteFile(const std::string &path, std::string_view text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

} // namespace movra::testing
