#pragma once

#include <string>

namespace movra::testing {

struct LocaleDirectory
{
    // The directory for LOCPATH that holds de_DE.UTF-8, fr_FR.UTF-8, fr_CH.UTF-8 and
    // fr_FR.ISO-8859-15.
    std::string Directory;
    // Why there is none: localedef or the locale sources are missing. Empty when there is one.
    std::string Error;
};

// The variable that names a directory where the locales were compiled once for the whole suite
// (by movra_test_locales, run by ctest before the tests that need them).
inline constexpr const char *SharedLocalesVariable = "MOVRA_TEST_LOCALES";

// Locales compiled by localedef from the system's sources, so that tests of separators do not
// depend on the locales a machine has installed. Taken from the suite's shared directory when
// MOVRA_TEST_LOCALES names one; otherwise (a test program run by hand) compiled once per test
// program into a temporary directory that is removed when the program ends.
const LocaleDirectory &CompiledLocales();

// Compiles the locales into directory, all at once; returns why not, or an empty string.
std::string CompileLocalesInto(const std::string &directory);

// Sets LOCPATH for the scope, for this process and the programs it starts.
class ScopedLocalePath
{
public:
    explicit ScopedLocalePath(const std::string &directory);
    ~ScopedLocalePath();
    ScopedLocalePath(const ScopedLocalePath &) = delete;
    ScopedLocalePath &operator=(const ScopedLocalePath &) = delete;

private:
    bool m_hadValue = false;
    std::string m_previous;
};

} // namespace movra::testing
