/*
 * Turns what a scan learned about real disk allocation into a few lines of translated text, and
 * decides which cluster-size rows carry that text. ShowsOnDisk answers for one row, and OnDiskText
 * builds the text from the same ScanDetails without taking a row, so it reads the same wherever it
 * is shown. Both depend on DiskRead and on Unit.SlackApplies. Nothing is kept between calls.
 */
#include "app/ondisk.h"

#include "core/translate.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

// Zero is written here and never reaches FormatNumber; other values get the thousands separator.
QString Number(movra::Int128 value, const movra::NumberSeparators &separators)
{
    return value == 0 ? QStringLiteral("0")
                      : QString::fromStdString(movra::FormatNumber(value, separators.Thousands));
}

// Only a count of exactly 1 takes the singular, so 0 reads "0 files".
QString Files(int64_t count, const movra::NumberSeparators &separators)
{
    return (count == 1 ? QCoreApplication::translate("OnDisk", "%1 file")
                       : QCoreApplication::translate("OnDisk", "%1 files"))
        .arg(Number(count, separators));
}

} // namespace

// The row is used as an index without a check, so it must be a valid position in RowClusterSizes.
bool ShowsOnDisk(const ScanDetails &details, int row)
{
    // Unread extents alone do not hide the text: where slack does not apply, it still has that to
    // explain.
    if (!details.DiskRead && details.Unit.SlackApplies)
        return false;
    bool anyRow = false;
    for (const int32_t size : movra::RowClusterSizes)
        anyRow = anyRow || size == details.Unit.Bytes;
    // If the unit equals RowClusterSizes[3], only row 3 returns true. If it equals no row's size,
    // no row can stand for the volume and each one returns true.
    return !anyRow || movra::RowClusterSizes[size_t(row)] == details.Unit.Bytes;
}

QString OnDiskText(const ScanDetails &details, const movra::NumberSeparators &separators)
{
    const auto bytes = [&](movra::Int128 value) {
        return QCoreApplication::translate("OnDisk", "%1 bytes").arg(Number(value, separators));
    };
    QStringList lines;
    // A unit of 0 leaves the sentence out. Any source other than the two compared here is worded
    // as the fragment size.
    if (details.Unit.Bytes > 0)
        lines << QCoreApplication::translate(
            "OnDisk", "The volume allocates files in units of %1 (%2).")
                     .arg(bytes(details.Unit.Bytes),
                         details.Unit.Source == "superblock"
                             ? QCoreApplication::translate("OnDisk", "read from its superblock")
                             : details.Unit.Source == "root directory"
                             ? QCoreApplication::translate(
                                 "OnDisk", "as its root directory shows it")
                             : QCoreApplication::translate("OnDisk", "its fragment size"));
    // WhyNot is translated separately and must read on from "this filesystem".
    if (!details.Unit.SlackApplies)
        lines << QCoreApplication::translate("OnDisk",
            "Slack does not apply on this volume: this filesystem %1, so no "
            "row is the waste that is real.")
                     .arg(QString::fromUtf8(movra::Tr(details.Unit.WhyNot.c_str())));
    // The figures in Disk are used only past this point, so unread extents end the text here.
    if (!details.DiskRead) {
        lines << QCoreApplication::translate("OnDisk", "The extents of the files were not read.");
        return lines.join('\n');
    }
    const movra::DiskUse &disk = details.Disk;
    lines << QCoreApplication::translate(
        "OnDisk", "The files really take %1, of which %2 is slack.")
                 .arg(bytes(disk.Allocated), bytes(disk.Slack));
    // From here on a line appears only if its file count is above zero; the byte figure is not
    // tested, so one file with 0 bytes still gets its line.
    if (disk.Holes.Files > 0)
        lines << QCoreApplication::translate(
            "OnDisk", "%1 with holes: %2 of them hold nothing on the disk.")
                     .arg(Files(disk.Holes.Files, separators), bytes(disk.Holes.Bytes));
    if (disk.Unwritten.Files > 0)
        lines << QCoreApplication::translate(
            "OnDisk", "%1 with %2 allocated but never written (preallocated).")
                     .arg(Files(disk.Unwritten.Files, separators), bytes(disk.Unwritten.Bytes));
    if (disk.PastEnd.Files > 0)
        lines << QCoreApplication::translate("OnDisk", "%1 with %2 allocated past their end.")
                     .arg(Files(disk.PastEnd.Files, separators), bytes(disk.PastEnd.Bytes));
    if (disk.Inline.Files > 0)
        lines << QCoreApplication::translate("OnDisk",
            "%1 with %2 kept inline in the filesystem's metadata, in no unit "
            "of their own.")
                     .arg(Files(disk.Inline.Files, separators), bytes(disk.Inline.Bytes));
    if (disk.Shared.Files > 0)
        lines << QCoreApplication::translate(
            "OnDisk", "%1 sharing %2 of extents with other files, counted once.")
                     .arg(Files(disk.Shared.Files, separators), bytes(disk.Shared.Bytes));
    // A CompressedUnknown of just 1 drops CompressedDisk from the line for all the compressed
    // files, as the total would be incomplete.
    if (disk.Compressed.Files > 0)
        lines << (disk.CompressedUnknown > 0
                ? QCoreApplication::translate("OnDisk",
                    "%1 with %2 compressed, whose size on disk is unknown (it takes "
                    "root to read).")
                      .arg(Files(disk.Compressed.Files, separators), bytes(disk.Compressed.Bytes))
                : QCoreApplication::translate(
                    "OnDisk", "%1 with %2 compressed into %3 on the disk.")
                      .arg(Files(disk.Compressed.Files, separators), bytes(disk.Compressed.Bytes),
                          bytes(disk.CompressedDisk)));
    if (disk.Unmeasured > 0)
        lines << QCoreApplication::translate("OnDisk",
            "%1 could not be read for their extents and count by their block "
            "counts.")
                     .arg(Files(disk.Unmeasured, separators));
    return lines.join('\n');
}
