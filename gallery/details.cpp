// Gallery states of the details window of a row: each tab over the same made-up volume, whose
// breakdown is gathered by feeding the breakdown's walk hooks a fixed tree, so that the picture
// is the same on every machine.

#include "gallery/gallery.h"

#include "app/detailswindow.h"
#include "app/fitson.h"
#include "core/breakdown.h"

#include <QLabel>
#include <QPixmap>
#include <QTabWidget>

namespace {

struct Folder
{
    const char *Name;
    int Depth;
    // Files of the folder: how many, and the size of the first; each next one is larger by step.
    int Files;
    int64_t FirstSize;
    int64_t Step;
    const char *Extension;
};

// A small home volume: photos, sources with many small files, a mail spool, some music.
constexpr Folder Tree[] = {
    {"/home", 0, 3, 220, 17, "txt"},
    {"anna", 1, 12, 1500, 733, "conf"},
    {"Photos", 2, 40, 2400000, 91000, "JPG"},
    {"2026", 3, 60, 3100000, 47000, "jpg"},
    {"thumbs", 4, 300, 6100, 13, "png"},
    {"src", 2, 120, 900, 211, "cpp"},
    {"include", 3, 160, 1200, 97, "h"},
    {".git", 3, 600, 180, 31, ""},
    {"Mail", 2, 900, 2600, 7, "eml"},
    {"Music", 2, 80, 7400000, 120000, "flac"},
    {"ben", 1, 25, 45000, 3000, "pdf"},
    {"cache", 2, 700, 310, 3, "tmp"},
};

std::shared_ptr<const ScanDetails> MadeUpDetails()
{
    auto details = std::make_shared<ScanDetails>();
    details->Volume = QStringLiteral("/home [ext4]");
    movra::SlackBreakdown breakdown(DetailsBreakdownSettings(), nullptr);
    movra::CopyGatherer copy("/home");
    int depth = -1;
    const auto leave = [&] {
        breakdown.DirectoryLeft();
        copy.DirectoryLeft();
    };
    for (const Folder &folder : Tree) {
        for (; depth >= folder.Depth; --depth)
            leave();
        breakdown.DirectoryOpened(folder.Name);
        copy.DirectoryOpened(folder.Name);
        depth = folder.Depth;
        for (int i = 0; i < folder.Files; ++i) {
            std::string name("f");
            name.append(std::to_string(i));
            if (*folder.Extension)
                name.append(".").append(folder.Extension);
            breakdown.FileFound(name, folder.FirstSize + i * folder.Step);
            copy.FileFound(name, folder.FirstSize + i * folder.Step);
        }
        // What a FAT volume cannot take.
        if (std::string_view(folder.Name) == "ben") {
            breakdown.FileFound("taxes: 2026.pdf", 81000);
            copy.FileFound("taxes: 2026.pdf", 81000);
            copy.SpecialFound("current", movra::SpecialKind::SymbolicLink);
        }
    }
    for (; depth >= 0; --depth)
        leave();
    details->Copy = std::make_shared<CopyFiguresSource>("/home");
    details->Copy->SetFigures(movra::CopyGatherer::Combine({&copy}));
    const std::vector<movra::BreakdownResult> rows =
        movra::SlackBreakdown::CombineEach({&breakdown}, nullptr);
    std::copy(rows.begin(), rows.end(), details->Rows.begin());
    return details;
}

std::unique_ptr<QWidget> Snapshot(int tab, bool bySubtree = false)
{
    TDetailsForm form(MadeUpDetails(), 5, QStringLiteral("32K"));
    form.resize(760, 420);
    form.Tabs()->setCurrentIndex(tab);
    form.SetFoldersBySubtree(bySubtree);
    form.FitsOn()->SetMounts(
        {{"/media/anna/STICK", "/dev/sdb1", "vfat"}, {"/home", "/dev/sda2", "ext4"}});
    form.FitsOn()->ChooseNewVolume(movra::CopyFormat::Fat32, QStringLiteral("2G"), 0);
    auto picture = std::make_unique<QLabel>();
    picture->setContentsMargins(0, 0, 0, 0);
    picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    picture->setPixmap(form.grab());
    picture->setFixedSize(form.size());
    return picture;
}

const GalleryRegistration registration {
    {QStringLiteral("TDetailsForm"),
        QStringLiteral("The details of the 32K row: the folders whose own files waste most"),
        [] { return Snapshot(0); }},
    {QStringLiteral("TDetailsForm-subtrees"),
        QStringLiteral("The same folders ranked by their whole subtrees"),
        [] { return Snapshot(0, true); }},
    {QStringLiteral("TDetailsForm-types"), QStringLiteral("The slack per file type"),
        [] { return Snapshot(1); }},
    {QStringLiteral("TDetailsForm-sizes"),
        QStringLiteral("The size bands: bars of file counts and of slack"),
        [] { return Snapshot(2); }},
    {QStringLiteral("TDetailsForm-fitson"),
        QStringLiteral("Fits on a new FAT32 volume of 2 GiB: every cluster size it allows"),
        [] { return Snapshot(3); }},
};

} // namespace
