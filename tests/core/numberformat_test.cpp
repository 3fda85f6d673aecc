#include "numberformat.h"

#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <string>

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
        EXPECT_EQ(FormatRowCaption(c.Slack, c.Percent, c.Separator), c.Expected) << c.Slack;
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
    // Where a locale with a decimal comma exists, the captions keep their point.
    for (const char *name : {"de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8"}) {
        if (std::setlocale(LC_NUMERIC, name)) {
            EXPECT_EQ(FormatRowCaption(1, 12.34, ","), std::string(19, ' ') + "1    (12.3 %)")
                << name;
        }
    }
    std::setlocale(LC_NUMERIC, before.c_str());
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
