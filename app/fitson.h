#pragma once

#include "core/fatcopy.h"
#include "core/mounts.h"
#include "core/numberformat.h"
#include "core/scantotals.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Courier;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTableWidget;
struct ScanDetails;

// The figures of a copy of a scanned volume to FAT and exFAT volumes (core's copy model), from a
// walk of their own, started the first time they are needed: the names the model weighs would
// cost every scan of the window half as much time again. Several details windows of one scan
// share them. Nothing of a walk still running when the source goes reaches anyone.
class CopyFiguresSource : public QObject
{
    Q_OBJECT

public:
    explicit CopyFiguresSource(std::string root, QObject *parent = nullptr);
    ~CopyFiguresSource() override;

    // Starts the walk unless it ran or runs; Ready follows when it is done.
    void Need();
    // None until the walk is done.
    const movra::CopyFigures *Figures() const { return m_figures ? &*m_figures : nullptr; }
    bool Running() const { return m_courier != nullptr; }
    // Why the walk gave no figures; empty while none failed.
    QString Failure() const { return m_failure; }
    // Figures gathered elsewhere, in place of a walk.
    void SetFigures(movra::CopyFigures figures);

signals:
    void Ready();

private:
    std::string m_root;
    std::optional<movra::CopyFigures> m_figures;
    QString m_failure;
    std::shared_ptr<Courier> m_courier;
    std::shared_ptr<std::atomic<bool>> m_cancel;
};

// Whether the scanned files would fit on a volume, and what they would take there.
struct FitsOnAnswer
{
    // What could not be answered, for the user; empty for an answer.
    QString Error;
    // The target in words: "/media/stick [vfat]: FAT32 with 32K clusters".
    QString Target;
    int64_t ClusterSize = 0;
    int64_t FileBytes = 0;
    // None where the target's folders are not modelled (a volume of another kind than FAT).
    std::optional<int64_t> FolderBytes;
    int64_t Taken = 0;
    std::optional<int64_t> Free;
    // Names of files with several links that become copies of their own; none where not
    // modelled.
    std::optional<int64_t> LinkedCopies;
    movra::UncopyableList CannotCopy;
    // For a new volume of a format and capacity: every cluster size the format allows there.
    std::vector<movra::ClusterChoice> Choices;

    std::optional<int64_t> Margin() const
    {
        return Free ? std::optional<int64_t>(*Free - Taken) : std::nullopt;
    }
};

// The answer for a new volume as mkfs makes it: format, capacity in bytes and cluster size (0
// for the one mkfs chooses).
FitsOnAnswer AnswerForNewVolume(const movra::CopyFigures &figures, movra::CopyFormat format,
    int64_t capacity, int64_t clusterSize);
// The space the scanned files take at each row's cluster size: their bytes and their slack.
using RowSpace = std::array<int64_t, movra::RowCount>;
RowSpace RowSpaceOf(const ScanDetails &details);

// The answer for the mounted volume at root, whose file system type is fsType; it reads the
// volume (its free space, for FAT the boot sector), so it may block. A volume of another kind
// is answered from the rows' space, without the copy figures.
FitsOnAnswer AnswerForMounted(const RowSpace &rows, const movra::CopyFigures *figures,
    const std::string &root, const std::string &fsType);

// "32G", "1.44M", "700 MiB", "4096": a capacity in bytes, with units in powers of 1024; none for
// text that is no size.
std::optional<int64_t> ParseCapacity(const QString &text);

// The "Fits on" tab of a details window: a mounted volume chosen from the list of mounts, or a
// new volume of a format, cluster size and capacity, and what the scanned files would take
// there. A mounted volume is read on a thread of its own; a new one is answered at once.
class FitsOnPage : public QWidget
{
    Q_OBJECT

public:
    explicit FitsOnPage(std::shared_ptr<const ScanDetails> details, QWidget *parent = nullptr);
    ~FitsOnPage() override;

    void SetDetails(std::shared_ptr<const ScanDetails> details);
    // The volumes the list offers in place of those of the mount table, which it reads anew
    // otherwise whenever a mounted volume is chosen.
    void SetMounts(const std::vector<movra::MountedVolume> &mounts);

    // Chooses the mounted volume at root, if the list has it, and asks it.
    bool ChooseMounted(const QByteArray &root);
    // Chooses a new volume: clusterSize 0 for the default.
    void ChooseNewVolume(movra::CopyFormat format, const QString &capacity, int64_t clusterSize);
    // A mounted volume's answer, or the copy figures, are awaited.
    bool Pending() const;
    const FitsOnAnswer &Answer() const { return m_answer; }
    // The line that says whether the files fit.
    QString Verdict() const;
    QTableWidget *ChoicesTable() const { return m_choices; }
    QTableWidget *CannotCopyTable() const { return m_cannotCopy; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FillMounts();
    void WatchSource();
    QMetaObject::Connection m_sourceReady;
    std::optional<std::vector<movra::MountedVolume>> m_fixedMounts;
    void Ask();
    void Show(const FitsOnAnswer &answer);
    QString Bytes(int64_t value) const;

    std::shared_ptr<const ScanDetails> m_details;
    movra::NumberSeparators m_separators;
    FitsOnAnswer m_answer;
    std::shared_ptr<Courier> m_query;

    QRadioButton *m_mounted = nullptr;
    QRadioButton *m_newVolume = nullptr;
    QComboBox *m_mounts = nullptr;
    QComboBox *m_format = nullptr;
    QComboBox *m_clusterSize = nullptr;
    QLineEdit *m_capacity = nullptr;
    QLabel *m_target = nullptr;
    QLabel *m_taken = nullptr;
    QLabel *m_free = nullptr;
    QLabel *m_verdict = nullptr;
    QLabel *m_copies = nullptr;
    QLabel *m_blocked = nullptr;
    QTableWidget *m_choices = nullptr;
    QTableWidget *m_cannotCopy = nullptr;
};
