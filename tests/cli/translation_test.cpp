// The scanner in the user's language: its help and its messages from the build's catalogues,
// the C library's texts of the errors they quote in the same language.
#include "tests/cli/runscanner.h"
#include "tests/support/temptree.h"
#include "tests/support/testlocale.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace movra {
namespace {

using testing::RunScanner;
using testing::ScanRun;
using testing::TempTree;

// Runs the scanner under LC_ALL=locale, with the test's own compiled locales.
ScanRun RunIn(const std::string &locale, const std::vector<std::string> &arguments)
{
    const testing::ScopedLocalePath path(testing::CompiledLocales().Directory);
    const char *before = std::getenv("LC_ALL");
    const std::string saved = before ? before : "";
    ::setenv("LC_ALL", locale.c_str(), 1);
    ScanRun run = RunScanner(arguments);
    if (saved.empty())
        ::unsetenv("LC_ALL");
    else
        ::setenv("LC_ALL", saved.c_str(), 1);
    return run;
}

// The C library's own translations (libc-l10n) may be missing; its texts are then English.
bool SystemSpeaks(const std::string &language)
{
    struct stat info
    {
    };
    return ::stat(("/usr/share/locale/" + language + "/LC_MESSAGES/libc.mo").c_str(), &info) == 0;
}

// The number of characters (not bytes) of the longest line.
size_t WidestLine(const std::string &text)
{
    size_t widest = 0;
    size_t width = 0;
    for (const unsigned char c : text) {
        if (c == '\n') {
            widest = std::max(widest, width);
            width = 0;
        } else if ((c & 0xC0) != 0x80) {
            ++width;
        }
    }
    return std::max(widest, width);
}

TEST(TranslationTest, MessagesComeInOneLanguage)
{
    if (const std::string &error = testing::CompiledLocales().Error; !error.empty())
        GTEST_SKIP() << error;
    TempTree tree;
    const std::string missing = tree.Path("none");
    // A saved scan whose version is text: the fault of the field is told in the language too.
    const std::string damaged = tree.Path("damaged.json");
    std::ofstream(damaged) << R"({"format": "movra-scan saved scan", "version": "1"})";
    struct Case
    {
        const char *Locale;
        const char *Language;
        std::vector<std::string> Arguments;
        // The whole of standard error, but for the C library's part where that is English.
        std::string Said;
        std::string System;
        int ExitCode;
    };
    const Case cases[] = {
        {"de_DE.UTF-8", "de", {missing},
            "movra-scan: '" + missing + "' kann nicht geöffnet werden: ",
            "Datei oder Verzeichnis nicht gefunden\n", 2},
        {"fr_FR.UTF-8", "fr", {missing},
            "movra-scan: impossible d’ouvrir '" + missing + "'\u00a0: ",
            "Aucun fichier ou dossier de ce type\n", 2},
        {"de_DE.UTF-8", "de", {"--load", damaged},
            "movra-scan: '" + damaged
                + "' ist beschädigt: Zeile 1, Spalte 48: 'version' ist keine Zahl\n",
            "", 2},
        {"de_DE.UTF-8", "de", {"--jobs", "0"},
            "movra-scan: ungültige Anzahl von Threads '0' (1 bis 1024)\n"
            "Weitere Informationen mit 'movra-scan --help'.\n",
            "", 2},
        {"fr_FR.UTF-8", "fr", {"--bogus"},
            "movra-scan: option inconnue '--bogus'\nEssayez «\u00a0movra-scan --help\u00a0».\n", "",
            2},
        // In the locale's own encoding: the no-break space is one byte, the apostrophe plain.
        {"fr_FR.ISO-8859-15", "fr", {missing},
            "movra-scan: impossible d'ouvrir '" + missing + "'\xa0: ",
            "Aucun fichier ou dossier de ce type\n", 2},
        // Without a catalogue for the language, and under C, the texts stay as written.
        {"C.UTF-8", "en", {missing},
            "movra-scan: cannot open '" + missing + "': ", "No such file or directory\n", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.Locale) + " " + c.Arguments.front());
        const ScanRun run = RunIn(c.Locale, c.Arguments);
        EXPECT_EQ(run.ExitCode, c.ExitCode);
        EXPECT_TRUE(run.Out.empty()) << run.Out;
        if (c.System.empty() || SystemSpeaks(c.Language) || std::string(c.Language) == "en")
            EXPECT_EQ(run.Err, c.Said + c.System);
        else
            EXPECT_EQ(run.Err.substr(0, c.Said.size()), c.Said);
    }
}

TEST(TranslationTest, HelpIsTranslatedAndKeepsItsColumns)
{
    if (const std::string &error = testing::CompiledLocales().Error; !error.empty())
        GTEST_SKIP() << error;
    const ScanRun english = RunIn("C.UTF-8", {"--help"});
    for (const auto &[locale, first] : {std::pair {"de_DE.UTF-8", "Aufruf: movra-scan"},
             std::pair {"fr_FR.UTF-8", "Usage\u00a0: movra-scan"}}) {
        SCOPED_TRACE(locale);
        const ScanRun run = RunIn(locale, {"--help"});
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_EQ(run.Out.rfind(first, 0), 0u) << run.Out;
        EXPECT_NE(run.Out, english.Out);
        // Every option is still there, and the help of each fits a terminal of 80 columns.
        for (const char *option : {"--folder", "--cluster-sizes", "--target", "--merge"})
            EXPECT_NE(run.Out.find(option), std::string::npos) << option;
        EXPECT_LT(WidestLine(run.Out), 80u) << run.Out;
    }
}

} // namespace
} // namespace movra
