#pragma once

#include <string>

namespace movra::testing {

struct LocaleDirectory
{
    // The directory for LOCPATH that holds de_DE.UTF-8, fr_CH.UTF-8 and fr_FR.ISO-8859-15.
    std::string Directory;
    // Why there is none: localedef or the locale sources are missing. Empty when there is one.
    std::string Error;
};

// Locales compiled by localedef from the system's sources into a temporary directory, once per
// test program, so that tests of separators do not depend on the locales a machine has
// installed. Removed when the program ends.
const LocaleDirectory &CompiledLocales();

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
