/*
 * Compiles a fixed set of locales with localedef, hands out the directory that holds them and
 * points LOCPATH at a directory for a scope. CompiledLocales uses the directory the environment
 * names, or else has CompileLocalesInto fill a temporary tree, with one child process per locale.
 * A locale that cannot be had is reported as text, not thrown.
 */
#include "tests/support/testlocale.h"

#include "tests/support/temptree.h"

#include <fcntl.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <spawn.h>
#include <system_error>
#include <utility>
#include <vector>

extern char **environ;

namespace movra::testing {

namespace {

struct WantedLocale
{
    const char *Source;
    const char *Charset;
    // Names both the directory localedef writes and the one IsCompiled looks in, such as
    // de_DE.UTF-8.
    std::string Name() const { return std::string(Source) + "." + Charset; }
};

constexpr WantedLocale Wanted[] = {
    {"de_DE", "UTF-8"}, {"fr_FR", "UTF-8"}, {"fr_CH", "UTF-8"}, {"fr_FR", "ISO-8859-15"}};

std::string CannotBuild(const WantedLocale &locale)
{
    return "localedef cannot build " + locale.Name() + " (is the locales package installed?)";
}

// Starts localedef with its output thrown away; 0 when it could not be started.
pid_t StartCompile(const WantedLocale &locale, const std::string &target)
{
    std::vector<std::string> command {
        "localedef", "-i", locale.Source, "-f", locale.Charset, target};
    // These pointers lead into the strings of command, which must stay unchanged until the spawn.
    std::vector<char *> argv;
    for (std::string &word : command)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const bool started =
        ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return started ? pid : 0;
}

// localedef writes warnings for some sources and still succeeds; its status decides.
bool Succeeded(pid_t pid)
{
    int status = 0;
    // A pid of 0 marks a failed start and is ruled out first, since waitpid would take it as any
    // child of the process group.
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)
        && WEXITSTATUS(status) == 0;
}

// A compiled locale is a directory of category files; LC_NUMERIC is the one the tests read.
bool IsCompiled(const std::string &directory, const WantedLocale &locale)
{
    std::error_code error;
    // With the error argument, a path that cannot be examined gives false instead of an exception.
    return std::filesystem::is_regular_file(directory + "/" + locale.Name() + "/LC_NUMERIC", error);
}

} // namespace

std::string CompileLocalesInto(const std::string &directory)
{
    // They take about two seconds each, so they are compiled side by side.
    std::vector<pid_t> started;
    for (const WantedLocale &locale : Wanted)
        started.push_back(StartCompile(locale, directory + "/" + locale.Name()));
    std::string error;
    // Succeeded comes first in the condition so that every started child is waited for, even after
    // a failure. The error kept is the first in the order of Wanted.
    for (size_t i = 0; i < started.size(); ++i) {
        if (!Succeeded(started[i]) && error.empty())
            error = CannotBuild(Wanted[i]);
    }
    return error;
}

const LocaleDirectory &CompiledLocales()
{
    // Kept outside the lambda so that the compiled files last until the program ends.
    static std::unique_ptr<TempTree> tree;
    // Initialised on the first call only, so later calls return the same result, a failure
    // included.
    static const LocaleDirectory locales = [] {
        LocaleDirectory result;
        const char *shared = std::getenv(SharedLocalesVariable);
        // A variable that is set but empty counts as unset.
        if (shared && *shared) {
            // Compiled before the suite; a locale that is missing there could not be built.
            for (const WantedLocale &locale : Wanted) {
                if (!IsCompiled(shared, locale)) {
                    result.Error =
                        locale.Name() + " is missing from " + shared + ": " + CannotBuild(locale);
                    return result;
                }
            }
            result.Directory = shared;
            return result;
        }
        tree = std::make_unique<TempTree>();
        result.Error = CompileLocalesInto(tree->Root());
        if (result.Error.empty())
            result.Directory = tree->Root();
        return result;
    }();
    return locales;
}

ScopedLocalePath::ScopedLocalePath(const std::string &directory)
{
    // An unset LOCPATH differs from an empty one, hence the flag. The value is copied because
    // setenv may invalidate the pointer from getenv.
    if (const char *previous = std::getenv("LOCPATH")) {
        m_hadValue = true;
        m_previous = previous;
    }
    ::setenv("LOCPATH", directory.c_str(), 1);
}

ScopedLocalePath::~ScopedLocalePath()
{
    if (m_hadValue)
        ::setenv("LOCPATH", m_previous.c_str(), 1);
    else
        ::unsetenv("LOCPATH");
}

} // namespace movra::testing
