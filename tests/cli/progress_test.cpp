#include "cli/progress.h"

#include <gtest/gtest.h>

#include <limits>

namespace movra {
namespace {

TEST(ProgressTest, LineShowsRateShareAndTimeLeft)
{
    struct Case
    {
        ProgressBoard::Snapshot Done;
        double Seconds;
        int64_t Inodes;
        std::string Expected;
    };
    const Case cases[] = {
        {{0, 0, 0}, 0.0, 0, "0 files, 0 B"},
        {{1500, 3 << 20, 10}, 0.5, 0, "1,500 files, 3.0 MiB, 3,000 files/s"},
        {{900, 1000, 100}, 10.0, 2000, "900 files, 1000 B, 90 files/s, 50 %, about 0:10 left"},
        {{90000, int64_t(5) << 40, 10000}, 3600.0, 400000,
            "90,000 files, 5.0 TiB, 25 files/s, 25 %, about 3:00:00 left"},
        // More met than the volume said it held: the estimate waits at 99 %.
        {{5000, 1, 0}, 2.0, 100, "5,000 files, 1 B, 2,500 files/s, 99 %, about 0:00 left"},
        // Under a second the time left would be guesswork.
        {{10, 10, 0}, 0.25, 100, "10 files, 10 B, 40 files/s, 10 %"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatProgress(c.Done, c.Seconds, c.Inodes, {}), c.Expected);
}

TEST(ProgressTest, LineFitsTheTerminalLeavingOutWholePartsFirst)
{
    const std::string line = "90,000 files, 5.0 TiB, 25 files/s, 25 %, about 3:00:00 left";
    const std::pair<int, std::string> cases[] = {
        {0, line}, // width unknown
        {200, line},
        {static_cast<int>(line.size()) + 1, line},
        {static_cast<int>(line.size()), "90,000 files, 5.0 TiB, 25 files/s, 25 %"},
        {39, "90,000 files, 5.0 TiB, 25 files/s"},
        {23, "90,000 files, 5.0 TiB"},
        {10, "90,000 fi"},
        {1, ""},
    };
    for (const auto &[columns, expected] : cases)
        EXPECT_EQ(FitToWidth(line, columns), expected) << columns;
    // Characters, not bytes, fill the width: a separator of three bytes is one column.
    const std::string narrow = "1\u202F500 files, 3.0 MiB";
    EXPECT_EQ(FitToWidth(narrow, 23), narrow);
    EXPECT_EQ(FitToWidth(narrow, 5), "1\u202F50");
}

TEST(ProgressTest, BoardSumsItsSlots)
{
    ProgressBoard board(3);
    board.At(0).Files = 2;
    board.At(2).Files = 5;
    board.At(1).Bytes = 7;
    board.At(2).Directories = 1;
    const ProgressBoard::Snapshot sum = board.Sum();
    EXPECT_EQ(sum.Files, 7);
    EXPECT_EQ(sum.Bytes, 7);
    EXPECT_EQ(sum.Directories, 1);

    // Bytes of huge sparse files stay at the 64-bit end rather than wrap to a negative figure.
    board.At(0).Bytes = std::numeric_limits<int64_t>::max();
    board.At(2).Bytes = std::numeric_limits<int64_t>::max();
    EXPECT_EQ(board.Sum().Bytes, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(FormatProgress(board.Sum(), 0, 0, {}), "7 files, 8.0 EiB");
}

} // namespace
} // namespace movra
