// Compiles the tests' locales once for the whole suite into the directory given, which ctest
// then hands to every test that needs them (MOVRA_TEST_LOCALES). Where they cannot be built the
// reason goes to standard error and the status is still 0: the tests that need them then skip
// with that reason instead of failing for want of a setup.
#include "tests/support/testlocale.h"

#include <filesystem>
#include <iostream>
#include <system_error>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::cerr << "usage: movra_test_locales DIRECTORY\n";
        return 2;
    }
    const std::filesystem::path directory = argv[1];
    std::error_code error;
    // What an earlier run left is removed first, so that a locale that cannot be built now is
    // not taken from before.
    std::filesystem::remove_all(directory, error);
    std::filesystem::create_directories(directory, error);
    if (error) {
        std::cerr << "cannot make " << directory << ": " << error.message() << "\n";
        return 1;
    }
    const std::string why = movra::testing::CompileLocalesInto(directory.string());
    if (!why.empty())
        std::cerr << why << "\n";
    return 0;
}
