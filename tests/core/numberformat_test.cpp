#include "core/numberformat.h"

#include "tests/support/testlocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace movra {
namespace {

// Separators that locales really use: none, one ASCII byte, and multi-byte UTF-8
// (U+00A0 no-break space, U+202F narrow no-break space).
const std::string Nbsp = "\u00A0";
const std::string NarrowNbsp = "\u202F";

TEST(NumberFormatTest, FormatNumberGroupsByThree)
{
    struct Case
    {
        int64_t Value;
        std::string Separator;
        std::string Expected;
    };
    const Case cases[] = {
        {0, ",", ""},
        {1, ",", "1"},
        {999, ",", "999"},
        {1000, ",", "1,000"},
        {70000, ",", "70,000"},
        {65536, ",", "65,536"},
        {2129920000, ",", "2,129,920,000"},
        {1234567, ".", "1.234.567"},
        {1234567, "", "1234567"},
        {1234567, Nbsp, "1" + Nbsp + "234" + Nbsp + "567"},
        {-1, ",", "-1"},
        {-70000, ",", "-70,000"},
        {-123456, ",", "-123,456"},
        {std::numeric_limits<int64_t>::max(), ",", "9,223,372,036,854,775,807"},
        {std::numeric_limits<int64_t>::min(), ",", "-9,223,372,036,854,775,808"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatNumber(c.Value, c.Separator), c.Expected) << c.Value;
}

TEST(NumberFormatTest, RowCaptionsOfTheResultsPanel)
{
    struct Case
    {
        int64_t Slack;
        double Percent;
        std::string Separator;
        std::string Expected;
    };
    const Case cases[] = {
        {144, 0.2053, ",", std::string(17, ' ') + "144" + "    ( 0.2 %)"},
        {61072, 46.594, ",", std::string(14, ' ') + "61,072" + "    (46.6 %)"},
        {0, 0.0, ",", std::string(24, ' ') + "( 0.0 %)"},
        {5, 100.0, ",", std::string(19, ' ') + "5" + "    (100.0 %)"},
        // A share that is not whole is never shown as whole: 16,378 of 16,384 bytes.
        {16378, 100.0 * 16378 / 16384, ",", std::string(14, ' ') + "16,378" + "    (99.9 %)"},
        // One decimal rounds the binary value: 0.25 is exact and goes to even, 0.35 lies below.
        {1, 0.25, ",", std::string(19, ' ') + "1" + "    ( 0.2 %)"},
        {1, 0.35, ",", std::string(19, ' ') + "1" + "    ( 0.3 %)"},
        // Padding counts characters: the 3-byte separator is one of them.
        {61072, 46.594, NarrowNbsp,
            std::string(14, ' ') + "61" + NarrowNbsp + "072" + "    (46.6 %)"},
        // 15 digits with separators fill 19 of the 20 characters.
        {999999999999999, 1.0, ",", " 999,999,999,999,999    ( 1.0 %)"},
        // Wider numbers are shown whole rather than cut to a wrong one.
        {std::numeric_limits<int64_t>::max(), 50.0, ",", "9,223,372,036,854,775,807    (50.0 %)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatRowCaption(c.Slack, c.Percent, {c.Separator, "."}), c.Expected) << c.Slack;
    // A locale with a decimal comma writes it in the percentage too.
    EXPECT_EQ(
        FormatRowCaption(61072, 46.594, {".", ","}), std::string(14, ' ') + "61.072    (46,6 %)");
}

TEST(NumberFormatTest, TotalCaptions)
{
    EXPECT_EQ(FormatTotalCaption(70000, ","), std::string(14, ' ') + "70,000 ");
    EXPECT_EQ(FormatTotalCaption(0, ","), std::string(21, ' '));
    EXPECT_EQ(FormatTotalCaption(70000, Nbsp), std::string(14, ' ') + "70" + Nbsp + "000 ");
    EXPECT_EQ(FormatTotalCaption(1234567890123456789, ","), "1,234,567,890,123,456,789 ");
}

TEST(NumberFormatTest, CaptionsIgnoreTheCLocale)
{
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    // Where a locale with a decimal comma is set, the captions keep the separators they are given.
    for (const char *name : {"de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8"}) {
        if (std::setlocale(LC_NUMERIC, name)) {
            EXPECT_EQ(FormatRowCaption(1, 12.34, {}), std::string(19, ' ') + "1    (12.3 %)")
                << name;
        }
    }
    std::setlocale(LC_NUMERIC, before.c_str());
}

TEST(NumberFormatTest, FormatNumberIsExactBeyond64Bits)
{
    EXPECT_EQ(FormatNumber(Int128(std::numeric_limits<int64_t>::max()) + 1, ","),
        "9,223,372,036,854,775,808");
    EXPECT_EQ(
        FormatNumber(Int128::Max(), ","), "170,141,183,460,469,231,731,687,303,715,884,105,727");
    EXPECT_EQ(
        FormatNumber(Int128::Min(), "."), "-170.141.183.460.469.231.731.687.303.715.884.105.728");
    EXPECT_EQ(FormatTotalCaption(Int128(int64_t(1) << 62) * 2, ","), "9,223,372,036,854,775,808 ");
}

TEST(NumberFormatTest, PercentagesBelowAHundredNeverShowAsAHundred)
{
    struct Case
    {
        double Percent;
        int Decimals;
        std::string Point;
        std::string Expected;
    };
    const Case cases[] = {
        {8189.0 / 8192 * 100, 1, ".", "99.9"}, // 99.963 %
        {99.94, 1, ".", "99.9"},
        {99.9999, 2, ",", "99,99"},
        {100.0, 1, ".", "100.0"},
        {46.594, 1, ".", "46.6"},
        {19.5, 1, ",", "19,5"},
        {0.04, 1, ".", "0.0"},
        {0.0, 1, ".", "0.0"},
        {12.0, 0, ",", "12"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatPercent(c.Percent, c.Decimals, c.Point), c.Expected) << c.Percent;
}

TEST(NumberFormatTest, BinarySizesRoundUpInPowersOf1024)
{
    const NumberSeparators english;
    const NumberSeparators german {".", ","};
    const std::pair<Int128, std::string> cases[] = {
        {0, "0"},
        {1, "1"},
        {1023, "1,023"},
        {1024, "1.0K"},
        {1025, "1.1K"}, // up, never under the real size
        {70000, "68.4K"},
        {2129920000, "2.0G"},
        {1048575, "1.0M"}, // 1023.999K rounds up into the next unit
        {int64_t(3) << 40, "3.0T"},
        {Int128(int64_t(1) << 62) * 2, "8.0E"},
        {Int128(std::numeric_limits<int64_t>::max()), "8.0E"},
        {Int128(int64_t(1) << 50) * (int64_t(1) << 30), "1.0Y"},
        {Int128::Max(), "140,737,488,355,328.0Y"},
    };
    for (const auto &[bytes, expected] : cases)
        EXPECT_EQ(FormatBinarySize(bytes, english), expected) << bytes;
    EXPECT_EQ(FormatBinarySize(70000, german), "68,4K");
    EXPECT_EQ(FormatBinarySize(1023, german), "1.023");
}

TEST(NumberFormatTest, UsableSeparatorsNeverLeaveNumbersAmbiguous)
{
    struct Case
    {
        std::string Thousands;
        std::string Decimal;
        NumberSeparators Expected;
    };
    const Case cases[] = {
        {",", ".", {",", "."}},
        {".", ",", {".", ","}},
        {NarrowNbsp, ",", {NarrowNbsp, ","}},
        {"’", ".", {"’", "."}},
        // The C locale groups nothing; the number mask groups all the same.
        {"", ".", {",", "."}},
        {"", ",", {".", ","}},
        {"", "", {",", "."}},
        // A separator equal to the decimal point would make 1,234 unreadable.
        {",", ",", {".", ","}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UsableSeparators(c.Thousands, c.Decimal), c.Expected)
            << c.Thousands << "|" << c.Decimal;
}

TEST(NumberFormatTest, LocaleSeparatorsComeFromTheLocaleInUtf8)
{
    EXPECT_EQ(LocaleSeparators("C"), (NumberSeparators {",", "."}));
    EXPECT_EQ(LocaleSeparators("no_SUCH.locale"), (NumberSeparators {",", "."}));
    const auto locales = testing::CompiledLocales();
    if (!locales.Error.empty())
        GTEST_SKIP() << locales.Error;
    const testing::ScopedLocalePath path(locales.Directory);
    EXPECT_EQ(LocaleSeparators("de_DE.UTF-8"), (NumberSeparators {".", ","}));
    EXPECT_EQ(LocaleSeparators("fr_CH.UTF-8"), (NumberSeparators {"’", "."}));
    // A locale in Latin-9 gives its no-break space (byte A0) as UTF-8.
    EXPECT_EQ(LocaleSeparators("fr_FR.ISO-8859-15"), (NumberSeparators {Nbsp, ","}));
    // The empty name reads the environment, the way setlocale does.
    const std::string before = std::getenv("LC_ALL") ? std::getenv("LC_ALL") : "";
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    const NumberSeparators fromEnvironment = LocaleSeparators();
    if (before.empty())
        ::unsetenv("LC_ALL");
    else
        ::setenv("LC_ALL", before.c_str(), 1);
    EXPECT_EQ(fromEnvironment, (NumberSeparators {".", ","}));
}

// Sets the locale variables for the scope; an empty value unsets one.
class ScopedLocaleVariables
{
public:
    explicit ScopedLocaleVariables(std::vector<std::pair<std::string, std::string>> values)
    {
        for (const auto &[name, value] : values) {
            const char *previous = std::getenv(name.c_str());
            m_saved.push_back(
                {name, previous ? std::optional<std::string>(previous) : std::nullopt});
            Set(name, value.empty() ? std::nullopt : std::optional<std::string>(value));
        }
    }
    ~ScopedLocaleVariables()
    {
        for (const auto &[name, value] : m_saved)
            Set(name, value);
    }

private:
    static void Set(const std::string &name, const std::optional<std::string> &value)
    {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST(NumberFormatTest, LocaleSeparatorsAreReadInTheCharacterSetOfTheirOwnCategory)
{
    const auto locales = testing::CompiledLocales();
    if (!locales.Error.empty())
        GTEST_SKIP() << locales.Error;
    const testing::ScopedLocalePath path(locales.Directory);
    struct Case
    {
        std::string Ctype;
        std::string Numeric;
        NumberSeparators Expected;
    };
    const Case cases[] = {
        {"de_DE.UTF-8", "fr_FR.ISO-8859-15", {Nbsp, ","}},
        {"fr_FR.ISO-8859-15", "fr_CH.UTF-8", {"’", "."}},
        {"C", "fr_CH.UTF-8", {"’", "."}},
    };
    for (const Case &c : cases) {
        const ScopedLocaleVariables variables(
            {{"LC_ALL", ""}, {"LANG", ""}, {"LC_CTYPE", c.Ctype}, {"LC_NUMERIC", c.Numeric}});
        const NumberSeparators got = LocaleSeparators();
        EXPECT_EQ(got, c.Expected) << c.Ctype << " beside " << c.Numeric << " gives "
                                   << got.Thousands << " and " << got.Decimal;
    }
}

TEST(NumberFormatTest, Utf8LengthCountsCharacters)
{
    EXPECT_EQ(Utf8Length(""), 0);
    EXPECT_EQ(Utf8Length("70,000"), 6);
    EXPECT_EQ(Utf8Length("70" + NarrowNbsp + "000"), 6);
    EXPECT_EQ(Utf8Length("\xF0\x9F\x98\x80"), 1);
    // A stray continuation byte belongs to nothing and adds no width; a stray lead byte does.
    EXPECT_EQ(Utf8Length("a\x80"), 1);
    EXPECT_EQ(Utf8Length("a\xC3"), 2);
}

} // namespace
} // namespace movra
