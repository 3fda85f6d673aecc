/*
 * Builds a few locales with localedef in a temporary tree, so that tests need not rely on the
 * compiled ones of the system, and lets a test point LOCPATH at a directory. CompiledLocales runs
 * Compile on its first call and keeps the outcome, success or error, for the rest of the process;
 * ScopedLocalePath sets the variable for its own lifetime.
 */
#include "tests/support/testlocale.h"

#include "tests/support/temptree.h"

#include <fcntl.h>
#include <sys/wait.h>

#include <cstdlib>
#include <memory>
#include <spawn.h>
#include <vector>

extern char **environ;

namespace movra::testing {

namespace {

// localedef writes warnings for some sources and still succeeds; its status decides.
bool Compile(const std::string &source, const std::string &charset, const std::string &target)
{
    std::vector<std::string> command {"localedef", "-i", source, "-f", charset, target};
    // These pointers lead into the strings of command, which must stay unchanged until the spawn
    // is done.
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
    int status = 0;
    // A child killed by a signal has no exit status, hence WIFEXITED before WEXITSTATUS.
    return started && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)
        && WEXITSTATUS(status) == 0;
}

} // namespace

const LocaleDirectory &CompiledLocales()
{
    static const std::unique_ptr<TempTree> tree = std::make_unique<TempTree>();
    static const LocaleDirectory locales = [] {
        LocaleDirectory result;
        const std::pair<const char *, const char *> wanted[] = {
            {"de_DE", "UTF-8"}, {"fr_CH", "UTF-8"}, {"fr_FR", "ISO-8859-15"}};
        for (const auto &[source, charset] : wanted) {
            // The target contains a slash, so localedef writes a directory such as de_DE.UTF-8
            // there and not into the system's locale archive.
            if (!Compile(source, charset, tree->Path(std::string(source) + "." + charset))) {
                result.Error = std::string("localedef cannot build ") + source + "." + charset
                    + " (is the locales package installed?)";
                return result;
            }
        }
        result.Directory = tree->Root();
        return result;
    }();
    return locales;
}

ScopedLocalePath::ScopedLocalePath(const std::string &directory)
{
    // The old value is copied before setenv, which may invalidate getenv's pointer. m_hadValue
    // tells an unset variable from an empty one.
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
