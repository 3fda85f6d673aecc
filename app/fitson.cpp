/*
 * Works out whether a scan's files would fit on another volume and shows the answer in widgets. A
 * changed choice, new scan details and the figures source's Ready signal lead to
 * FitsOnPage::Ask(), which obtains a FitsOnAnswer and hands it to Show(). A new volume is computed
 * at once from the copy figures, while a mounted one is read on a detached thread whose answer
 * returns through a Courier. Asking again withdraws the courier of the question before, so that a
 * late answer cannot replace a newer one. The figures come from a second background walk, which
 * follows the same courier pattern and adds a cancel flag.
 */
#include "app/fitson.h"

#include "app/background.h"
#include "app/detailswindow.h"
#include "app/escaped.h"
#include "core/copytarget.h"
#include "core/jobs.h"
#include "core/mounts.h"
#include "core/parallelwalk.h"
#include "core/textescape.h"
#include "core/translate.h"
#include "platform/tcolor.h"
#include "scan/gatheredwalk.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include <sys/statvfs.h>

#include <cmath>

namespace {

// The format box lists these in this order, and the page's constructor preselects index 3, exFAT;
// a change of order here has to be followed there.
constexpr movra::CopyFormat Formats[] = {movra::CopyFormat::Fat12, movra::CopyFormat::Fat16,
    movra::CopyFormat::Fat32, movra::CopyFormat::ExFat};

QString FormatTitle(movra::CopyFormat format)
{
    switch (format) {
    case movra::CopyFormat::Fat12:
        return QStringLiteral("FAT12");
    case movra::CopyFormat::Fat16:
        return QStringLiteral("FAT16");
    case movra::CopyFormat::Fat32:
        return QStringLiteral("FAT32");
    case movra::CopyFormat::ExFat:
        return QStringLiteral("exFAT");
    }
    // Reached for a value outside the four cases. Without a default label, a compiler that checks
    // switches over enums can point out a format added later.
    return {};
}

// "512", "4K", "32K", "1M", as the main window names its rows.
QString ClusterName(int64_t size)
{
    if (size < 1024)
        return QString::number(size);
    // The divisions drop any remainder, which is exact for powers of two: 32768 gives 32K, while
    // 1536 would read 1K.
    if (size < 1024 * 1024)
        return QStringLiteral("%1K").arg(size / 1024);
    return QStringLiteral("%1M").arg(size / (1024 * 1024));
}

// The files' space on a volume of another kind, which allocates whole blocks of its size to
// each file: the scan's row of that size, else the copy figures' files at that size on exFAT.
std::optional<int64_t> FileSpaceAt(
    const RowSpace &rows, const movra::CopyFigures *figures, int64_t blockSize)
{
    // The scan's rows come first because they need no copy figures, so a volume with one of these
    // block sizes can be answered while the figures are still missing.
    for (int row = 0; row < movra::RowCount; ++row) {
        if (movra::RowClusterSizes[size_t(row)] == blockSize)
            return rows[size_t(row)];
    }
    if (figures && movra::CopyClusterSizeKnown(blockSize)) {
        // FileClusters is indexed by the power of two, counted from the smallest modelled cluster:
        // 4096 has twelve trailing zero bits, so its index is 12 less CopyClusterShiftFirst. The
        // check above has to come first, as it keeps unknown sizes away from the array.
        const int shift = std::countr_zero(uint64_t(blockSize)) - movra::CopyClusterShiftFirst;
        return figures->ExFat.FileClusters[size_t(shift)] * blockSize;
    }
    return std::nullopt;
}

// A cell that sorts by the number it shows.
class NumberItem : public QTableWidgetItem
{
public:
    NumberItem(const QString &text, qlonglong value)
        : QTableWidgetItem(text)
    {
        // The number is kept beside the text, because the text has separators or unit letters and
        // cannot be compared as a number.
        setData(Qt::UserRole, value);
    }
    // Compared as text, "1,024" would sort before "512". An item without a number in this role
    // counts as 0.
    bool operator<(const QTableWidgetItem &other) const override
    {
        return data(Qt::UserRole).toLongLong() < other.data(Qt::UserRole).toLongLong();
    }
};

// Turns the model's cluster counts into bytes: 10 file clusters of 4096 become 40,960. Taken is
// the model's own total rather than a sum made here. Error, Target and Choices keep their
// defaults, so a caller sets them after this call, not before.
FitsOnAnswer FromCopyAnswer(const movra::CopyAnswer &copy)
{
    FitsOnAnswer answer;
    answer.ClusterSize = copy.ClusterSize;
    answer.FileBytes = copy.FileClusters * copy.ClusterSize;
    answer.FolderBytes = copy.FolderClusters * copy.ClusterSize;
    answer.Taken = copy.Bytes;
    answer.Free = copy.Free;
    answer.LinkedCopies = copy.LinkedCopies;
    answer.CannotCopy = copy.CannotCopy;
    return answer;
}

} // namespace

// Reads a number and a unit, then multiplies by 1024 to the unit's power and cuts off the
// fraction: "1.44M" is 1.44 * 1024 * 1024 = 1509949.44, so 1509949. Signs, thousands separators
// and forms like ".5" or "5." do not match and give none.
std::optional<int64_t> ParseCapacity(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*([0-9]+(?:\\.[0-9]+)?)\\s*([kmgt]?)(?:i?b)?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QString unit = match.captured(2).toLower();
    // The place in "kmgt" plus one is the power: k is 1, t is 4. No unit needs its own case, since
    // indexOf finds an empty string at 0 and plain bytes would be taken for K.
    const int power = unit.isEmpty() ? 0 : QStringLiteral("kmgt").indexOf(unit) + 1;
    const long double bytes = match.captured(1).toDouble() * std::pow(1024.0L, power);
    // The upper bound lies below the largest int64_t, about 9.2e18, so the conversion that follows
    // cannot overflow. The lower one turns away "0" and "0.5".
    if (bytes < 1 || bytes > 1e18L)
        return std::nullopt;
    return int64_t(bytes);
}

// Takes the size asked for or the format's default, lays out an empty volume with it, and weighs
// the copy against that volume's free bytes rather than the raw capacity.
FitsOnAnswer AnswerForNewVolume(const movra::CopyFigures &figures, movra::CopyFormat format,
    int64_t capacity, int64_t clusterSize)
{
    FitsOnAnswer answer;
    // Filled before anything can fail, so that even an answer with an Error offers the cluster
    // sizes that are possible at this capacity.
    answer.Choices = movra::RecommendClusters(figures, format, capacity);
    const int64_t size =
        clusterSize > 0 ? clusterSize : movra::DefaultClusterSize(format, capacity);
    const std::optional<movra::FreshVolume> fresh =
        size > 0 ? movra::FormatVolume(format, capacity, size) : std::nullopt;
    if (!fresh) {
        // A positive size means that the layout was refused for it; otherwise there was not even a
        // default size to try.
        answer.Error = size > 0
            ? QCoreApplication::translate(
                "FitsOnPage", "A %1 volume of that capacity cannot have %2 clusters.")
                  .arg(FormatTitle(format), ClusterName(size))
            : QCoreApplication::translate("FitsOnPage", "No %1 volume can have that capacity.")
                  .arg(FormatTitle(format));
        return answer;
    }
    const movra::CopyAnswer copy =
        movra::AnswerCopy(figures, {format, size, fresh->FreeBytes(), movra::FreshRoot(format)});
    // FromCopyAnswer returns a whole new answer, and assigning it would lose the choices, so they
    // are set aside and put back.
    std::vector<movra::ClusterChoice> choices = std::move(answer.Choices);
    answer = FromCopyAnswer(copy);
    answer.Choices = std::move(choices);
    answer.Target = QCoreApplication::translate("FitsOnPage", "a new %1 volume with %2 clusters")
                        .arg(FormatTitle(format), ClusterName(size));
    return answer;
}

RowSpace RowSpaceOf(const ScanDetails &details)
{
    RowSpace rows {};
    for (int row = 0; row < movra::RowCount; ++row) {
        // Summed in 128 bits and clamped at the end, so that very large totals stop at the int64_t
        // limit instead of wrapping round. A file of 5000 bytes in clusters of 4096 adds 5000 +
        // 3192 = 8192.
        movra::Int128 space = 0;
        for (const movra::SlackTally &band : details.Rows[size_t(row)].Bands)
            space += band.Bytes + band.Slack;
        rows[size_t(row)] = space.SaturatedInt64();
    }
    return rows;
}

// Runs on a detached thread, so it works from its arguments alone and touches no widget. The FAT
// kinds are probed and go through the copy model; other kinds are answered from block size and
// free space.
FitsOnAnswer AnswerForMounted(const RowSpace &rows, const movra::CopyFigures *figures,
    const std::string &root, const std::string &fsType)
{
    FitsOnAnswer answer;
    const QString volume =
        Escaped(root) + QStringLiteral(" [") + Escaped(fsType) + QLatin1Char(']');
    // The type only decides whether to probe. "fuseblk" is what Linux reports for FUSE file
    // systems on a block device, whatever their format, so the format used below is the one the
    // probe found.
    static const std::string FatTypes[] = {"vfat", "msdos", "exfat", "fuseblk"};
    if (std::find(std::begin(FatTypes), std::end(FatTypes), fsType) != std::end(FatTypes)) {
        auto probed = movra::ProbeMountedTarget(root);
        if (const auto *message = std::get_if<std::string>(&probed)) {
            answer.Error = QString::fromStdString(*message);
            return answer;
        }
        // The caller passes null for a saved scan and while the walk is unfinished or failed. When
        // a walk finishes, Ready makes the page ask again, this time with figures. The probe goes
        // first, so its message wins over this one.
        if (!figures) {
            answer.Error =
                QCoreApplication::translate("FitsOnPage", "The figures of a copy are not there.");
            return answer;
        }
        const movra::MountedTarget &target = std::get<movra::MountedTarget>(probed);
        answer = FromCopyAnswer(movra::AnswerCopy(
            *figures, {target.Format, target.ClusterSize, target.Free, target.Holds}));
        answer.Target =
            QCoreApplication::translate("FitsOnPage", "%1: %2 with %3 clusters")
                .arg(volume, FormatTitle(target.Format), ClusterName(target.ClusterSize));
        return answer;
    }
    struct statvfs info = {};
    if (::statvfs(root.c_str(), &info) != 0 || info.f_frsize == 0) {
        answer.Error = QCoreApplication::translate("FitsOnPage", "%1 cannot be read.").arg(volume);
        return answer;
    }
    // statvfs counts f_bavail in units of f_frsize, not f_bsize, so the same value serves as block
    // size and as factor for the free space: 1000 available blocks of 4096 are 4,096,000 bytes.
    const int64_t block = int64_t(info.f_frsize);
    const std::optional<int64_t> files = FileSpaceAt(rows, figures, block);
    if (!files) {
        answer.Error = QCoreApplication::translate(
            "FitsOnPage", "%1 allocates blocks of %2 bytes, a size the scan has no figures for.")
                           .arg(volume)
                           .arg(block);
        return answer;
    }
    answer.Target = QCoreApplication::translate("FitsOnPage", "%1: blocks of %2")
                        .arg(volume, ClusterName(block));
    // FolderBytes and LinkedCopies stay unset, which Show() words as "not counted" and "counted
    // once". ClusterSize has to be above 0 for Show() to take this as an answer at all.
    answer.ClusterSize = block;
    answer.FileBytes = *files;
    answer.Taken = *files;
    answer.Free = int64_t(info.f_bavail) * block;
    return answer;
}

CopyFiguresSource::CopyFiguresSource(std::string root, QObject *parent)
    : QObject(parent)
    , m_root(std::move(root))
{ }

// The walk's thread is not waited for. Withdrawing the courier holds back a result that would use
// this object, and the flag asks the walk to stop; the flag is shared, so the thread can still
// read it once this object is gone.
CopyFiguresSource::~CopyFiguresSource()
{
    if (m_courier) {
        m_courier->Withdraw();
        m_cancel->store(true);
    }
}

// Starts at most one walk at a time and does not repeat a failed one. The failure check matters:
// Ready leads to FitsOnPage::Ask(), which may call this again, and a walk that keeps failing would
// otherwise be restarted without end.
void CopyFiguresSource::Need()
{
    if (m_figures || m_courier || !m_failure.isEmpty())
        return;
    // The courier also marks the walk as running, which is what Running() tests; it is set here
    // and reset on delivery or by SetFigures().
    m_courier = Courier::Create(this);
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    // The thread gets its own copies of the root, the courier and the flag. It captures this for
    // the delivered function and must not read members itself, as the object may be destroyed
    // during the walk.
    RunDetached([courier = m_courier, cancel = m_cancel, root = m_root, this] {
        std::optional<movra::CopyFigures> figures;
        QString failure;
        // An exception leaving a detached thread would end the program, so failures become text.
        // bad_alloc derives from std::exception and has to be caught first to get its own message.
        try {
            movra::GatherRequest request;
            request.Copy = true;
            request.Root = root;
            request.Cancel = cancel.get();
            movra::ScanTotals totals;
            figures = movra::GatherWalk(request, size_t(movra::DefaultJobs()), {},
                [&](std::span<movra::WalkObserver *const> observers) {
                    return movra::WalkTreeParallel(root, totals, observers, *cancel);
                }).Copy;
        } catch (const std::bad_alloc &) {
            failure = tr("There was not enough memory for the figures of a copy.");
        } catch (const std::exception &error) {
            failure = tr("The walk for the figures of a copy failed: %1")
                          .arg(QString::fromLocal8Bit(error.what()));
        }
        // The members are written in the delivered function and without a lock, so it has to run
        // on this object's own thread.
        courier->Deliver([this, figures = std::move(figures), failure] {
            // Reset and filled before Ready goes out, because the listeners query Running(),
            // Figures() and Failure() straight away.
            m_courier.reset();
            m_figures = figures;
            m_failure = failure;
            emit Ready();
        });
    });
}

void CopyFiguresSource::SetFigures(movra::CopyFigures figures)
{
    // A walk under way is withdrawn first, or its result would later overwrite the figures given
    // here. m_cancel exists whenever m_courier does, since Need() creates both.
    if (m_courier) {
        m_courier->Withdraw();
        m_courier.reset();
        m_cancel->store(true);
    }
    m_figures = std::move(figures);
    emit Ready();
}

// Builds the widgets, fills the list and sets the first choice before connecting the signals, so
// that setting up asks nothing; the single Ask() at the end gives the first answer.
FitsOnPage::FitsOnPage(std::shared_ptr<const ScanDetails> details, QWidget *parent)
    : QWidget(parent)
    , m_details(std::move(details))
    , m_separators(movra::LocaleSeparators())
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);

    auto *choice = new QFormLayout;
    m_mounted = new QRadioButton(tr("A &mounted volume:"), this);
    m_mounted->setObjectName(QStringLiteral("MountedVolume"));
    m_mounts = new QComboBox(this);
    m_mounts->setObjectName(QStringLiteral("Mounts"));
    choice->addRow(m_mounted, m_mounts);

    m_newVolume = new QRadioButton(tr("A &new volume:"), this);
    m_newVolume->setObjectName(QStringLiteral("NewVolume"));
    auto *volume = new QHBoxLayout;
    m_format = new QComboBox(this);
    m_format->setObjectName(QStringLiteral("Format"));
    for (movra::CopyFormat format : Formats)
        m_format->addItem(FormatTitle(format), int(format));
    m_format->setCurrentIndex(3);
    m_capacity = new QLineEdit(QStringLiteral("32G"), this);
    m_capacity->setObjectName(QStringLiteral("Capacity"));
    m_capacity->setToolTip(tr("The capacity in bytes, or with K, M, G or T (powers of 1,024)"));
    m_capacity->setMaximumWidth(90);
    m_clusterSize = new QComboBox(this);
    m_clusterSize->setObjectName(QStringLiteral("ClusterSize"));
    // The item's data 0 means the default, as AnswerForNewVolume expects; the other items carry
    // their size in bytes.
    m_clusterSize->addItem(tr("the default"), 0);
    for (int shift = movra::CopyClusterShiftFirst; shift <= movra::CopyClusterShiftLast; ++shift)
        m_clusterSize->addItem(ClusterName(int64_t(1) << shift), qlonglong(int64_t(1) << shift));
    volume->addWidget(m_format);
    volume->addWidget(new QLabel(tr("of"), this));
    volume->addWidget(m_capacity);
    volume->addWidget(new QLabel(tr("with clusters of"), this));
    volume->addWidget(m_clusterSize);
    volume->addStretch(1);
    choice->addRow(m_newVolume, volume);
    layout->addLayout(choice);

    auto *figures = new QFormLayout;
    const auto line = [&](const QString &caption, const char *name) {
        auto *label = new QLabel(this);
        label->setObjectName(QLatin1String(name));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setWordWrap(true);
        figures->addRow(caption, label);
        return label;
    };
    m_target = line(tr("Target:"), "Target");
    m_taken = line(tr("Space taken:"), "Taken");
    m_free = line(tr("Free:"), "Free");
    m_verdict = line(QString(), "Verdict");
    m_copies = line(tr("Linked files:"), "Copies");
    m_blocked = line(tr("Cannot copy:"), "Blocked");
    layout->addLayout(figures);

    auto *tables = new QHBoxLayout;
    m_choices = new QTableWidget(0, 4, this);
    m_choices->setObjectName(QStringLiteral("Choices"));
    m_choices->setHorizontalHeaderLabels(
        {tr("Clusters"), tr("Space taken"), tr("Left free"), QStringLiteral("")});
    m_cannotCopy = new QTableWidget(0, 2, this);
    m_cannotCopy->setObjectName(QStringLiteral("CannotCopy"));
    m_cannotCopy->setHorizontalHeaderLabels({tr("Cannot be copied"), tr("Why")});
    for (QTableWidget *table : {m_choices, m_cannotCopy}) {
        table->verticalHeader()->hide();
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setShowGrid(false);
        table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
        table->horizontalHeader()->setStretchLastSection(true);
        table->horizontalHeader()->setHighlightSections(false);
    }
    m_choices->setColumnWidth(0, 60);
    m_choices->setColumnWidth(1, 120);
    m_choices->setColumnWidth(2, 120);
    m_choices->sortByColumn(0, Qt::AscendingOrder);
    m_choices->setSortingEnabled(true);
    // Undoes for this table what the loop set for both: here the path column takes the spare
    // width, and the reason keeps its fixed one.
    m_cannotCopy->horizontalHeader()->setStretchLastSection(false);
    m_cannotCopy->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_cannotCopy->setColumnWidth(1, 150);
    m_cannotCopy->setSortingEnabled(true);
    tables->addWidget(m_choices, 3);
    tables->addWidget(m_cannotCopy, 2);
    layout->addLayout(tables, 1);

    FillMounts();
    WatchSource();
    m_newVolume->setChecked(true);
    // The two radio buttons share a parent and exclude each other, so this one toggles whichever
    // of them is clicked, and one connection covers both.
    connect(m_mounted, &QRadioButton::toggled, this, &FitsOnPage::Ask);
    // activated comes from the user's own choice and not from setCurrentIndex, so refilling the
    // list or choosing from code does not end up here.
    connect(m_mounts, &QComboBox::activated, this, [this] {
        m_mounted->setChecked(true);
        Ask();
    });
    for (QComboBox *box : {m_format, m_clusterSize}) {
        connect(box, &QComboBox::activated, this, [this] {
            m_newVolume->setChecked(true);
            Ask();
        });
    }
    connect(m_capacity, &QLineEdit::editingFinished, this, [this] {
        m_newVolume->setChecked(true);
        Ask();
    });
    // The page is not visible yet, so this does not start the walk for the figures; showEvent()
    // sees to that.
    Ask();
}

FitsOnPage::~FitsOnPage()
{
    // The function awaiting delivery uses this page, so it must not run after the page is gone.
    if (m_query)
        m_query->Withdraw();
}

void FitsOnPage::SetDetails(std::shared_ptr<const ScanDetails> details)
{
    m_details = std::move(details);
    WatchSource();
    Ask();
}

void FitsOnPage::WatchSource()
{
    // The old source may live on in another window, and its Ready would keep making this page ask.
    // On the first call the connection is empty and this does nothing.
    disconnect(m_sourceReady);
    if (m_details->Copy) {
        m_sourceReady =
            connect(m_details->Copy.get(), &CopyFiguresSource::Ready, this, &FitsOnPage::Ask);
    }
}

// An Ask() made while the page was hidden did not start the walk, so it is repeated now that
// isVisible() holds. With figures there or a walk running, there is nothing to start.
void FitsOnPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    const CopyFiguresSource *source = m_details->Copy.get();
    if (source && !source->Figures() && !source->Running())
        Ask();
}

bool FitsOnPage::Pending() const
{
    return m_query != nullptr || (m_details->Copy && m_details->Copy->Running());
}

void FitsOnPage::SetMounts(const std::vector<movra::MountedVolume> &mounts)
{
    m_fixedMounts = mounts;
    FillMounts();
}

void FitsOnPage::FillMounts()
{
    // Roots are kept as raw bytes, since a path need not be valid UTF-8; the item's text is
    // escaped for display and cannot serve as a key. The file system type sits in the next role,
    // where Ask() reads it.
    const QByteArray chosen = m_mounts->currentData().toByteArray();
    m_mounts->clear();
    for (const movra::MountedVolume &volume :
        m_fixedMounts ? *m_fixedMounts : movra::ListMountedVolumes()) {
        const QByteArray root = QByteArray::fromStdString(volume.Root);
        const int same = m_mounts->findData(root);
        const QString text = Escaped(volume.Root) + QStringLiteral("  [") + Escaped(volume.FsType)
            + QLatin1Char(']');
        // A later mount at the same place covers the earlier one.
        if (same >= 0) {
            m_mounts->setItemText(same, text);
            m_mounts->setItemData(same, QByteArray::fromStdString(volume.FsType), Qt::UserRole + 1);
        } else {
            m_mounts->addItem(text, root);
            m_mounts->setItemData(
                m_mounts->count() - 1, QByteArray::fromStdString(volume.FsType), Qt::UserRole + 1);
        }
    }
    // Returns to the volume chosen before the refill, or to the first one if it is gone. An empty
    // list stays at index -1, which Ask() reports.
    m_mounts->setCurrentIndex(std::max(m_mounts->findData(chosen), 0));
}

bool FitsOnPage::ChooseMounted(const QByteArray &root)
{
    // Refilled first, so that a volume mounted since the last filling can be found.
    FillMounts();
    const int index = m_mounts->findData(root);
    if (index < 0)
        return false;
    m_mounts->setCurrentIndex(index);
    // Checking the button would emit toggled and ask once, and the call below would ask again;
    // blocking the signal leaves one question.
    const QSignalBlocker blocker(m_mounted);
    m_mounted->setChecked(true);
    Ask();
    return true;
}

void FitsOnPage::ChooseNewVolume(
    movra::CopyFormat format, const QString &capacity, int64_t clusterSize)
{
    m_format->setCurrentIndex(m_format->findData(int(format)));
    m_capacity->setText(capacity);
    // A size the list does not have gives -1 and so falls back to item 0, the default.
    m_clusterSize->setCurrentIndex(std::max(m_clusterSize->findData(qlonglong(clusterSize)), 0));
    // The blocker is on the other button on purpose: checking m_newVolume unchecks m_mounted, and
    // it is the latter's toggled signal that asks.
    const QSignalBlocker blocker(m_mounted);
    m_newVolume->setChecked(true);
    Ask();
}

// Drops the question under way, starts the figures' walk if the page is visible and needs it, then
// answers a new volume directly or sends a mounted one to a thread. It can be called at any time
// on the window's thread, as the last call decides what is shown.
void FitsOnPage::Ask()
{
    if (m_query) {
        m_query->Withdraw();
        m_query.reset();
    }
    CopyFiguresSource *source = m_details->Copy.get();
    const movra::CopyFigures *figures = source ? source->Figures() : nullptr;
    // The walk for the figures waits until the tab is looked at.
    if (source && !figures && source->Failure().isEmpty() && isVisible())
        source->Need();
    // Figures of a saved scan come without the names a copy to FAT or exFAT depends on.
    const QString reading = !source
        ? tr("A saved scan holds no names of its files, which a copy to FAT or exFAT depends on.")
        : !source->Failure().isEmpty()
        ? source->Failure()
        : tr("Reading the names of the volume's files and folders...");
    if (m_newVolume->isChecked()) {
        const std::optional<int64_t> capacity = ParseCapacity(m_capacity->text());
        FitsOnAnswer answer;
        if (!capacity) {
            answer.Error = tr("Give the capacity in bytes, or with K, M, G or T, as in 32G.");
        } else if (!figures) {
            answer.Error = reading;
        } else {
            answer =
                AnswerForNewVolume(*figures, movra::CopyFormat(m_format->currentData().toInt()),
                    *capacity, m_clusterSize->currentData().toLongLong());
        }
        Show(answer);
        return;
    }
    const int index = m_mounts->currentIndex();
    if (index < 0) {
        FitsOnAnswer answer;
        answer.Error = tr("No volume is mounted.");
        Show(answer);
        return;
    }
    // Reading a volume can block (a dead network mount); the answer comes when it comes. What
    // it needs goes along as copies, so that the thread holds nothing of this window's: the
    // figures' source, a QObject, must go on this thread.
    const std::string root = m_mounts->itemData(index).toByteArray().toStdString();
    const std::string fsType =
        m_mounts->itemData(index, Qt::UserRole + 1).toByteArray().toStdString();
    // With neither an error nor a cluster size, Show() displays the root with dots and blanks the
    // figures, so that those of the previous target do not stand beside the new name.
    FitsOnAnswer waiting;
    waiting.Target = QStringLiteral("%1 ...").arg(Escaped(root));
    Show(waiting);
    std::optional<movra::CopyFigures> copied;
    if (figures)
        copied = *figures;
    m_query = Courier::Create(this);
    RunDetached([courier = m_query, rows = RowSpaceOf(*m_details), copied = std::move(copied), root,
                    fsType, this] {
        // The pointer is to the thread's own copy of the figures, or null if there were none when
        // the question was asked.
        FitsOnAnswer answer = AnswerForMounted(rows, copied ? &*copied : nullptr, root, fsType);
        courier->Deliver([this, answer = std::move(answer)] {
            // Cleared before showing, so that Pending() no longer counts this question once its
            // answer is in place.
            m_query.reset();
            Show(answer);
        });
    });
}

QString FitsOnPage::Bytes(int64_t value) const
{
    return tr("%1 bytes")
        .arg(value == 0
                ? QStringLiteral("0")
                : QString::fromStdString(movra::FormatNumber(value, m_separators.Thousands)));
}

QString FitsOnPage::Verdict() const
{
    return m_verdict->text();
}

void FitsOnPage::Show(const FitsOnAnswer &answer)
{
    m_answer = answer;
    // Tells a real answer from an error and from the waiting state, which has no error but a
    // cluster size of 0. The figures below are left blank without it.
    const bool known = answer.Error.isEmpty() && answer.ClusterSize > 0;
    m_target->setText(answer.Error.isEmpty() ? answer.Target : answer.Error);
    m_taken->setText(!known ? QString()
            : answer.FolderBytes
            ? tr("%1: files %2, folders %3")
                  .arg(Bytes(answer.Taken), Bytes(answer.FileBytes), Bytes(*answer.FolderBytes))
            : tr("%1 for the files; its folders and own structures are not counted")
                  .arg(Bytes(answer.Taken)));
    m_free->setText(known && answer.Free ? Bytes(*answer.Free) : QString());
    QPalette palette = m_verdict->palette();
    const std::optional<int64_t> margin = answer.Margin();
    // The margin is free space less space taken: 1000 free and 1200 taken give -200, shown as
    // short by 200. Exactly 0 still fits. Without a known free space there is no verdict.
    if (known && margin) {
        m_verdict->setText(*margin >= 0
                ? tr("The files fit, with %1 to spare.").arg(Bytes(*margin))
                : tr("The files do not fit: short by %1.").arg(Bytes(-*margin)));
        palette.setColor(QPalette::WindowText, ToQColor(*margin >= 0 ? clGreen : clRed));
    } else {
        m_verdict->clear();
    }
    m_verdict->setPalette(palette);
    // An unset count means the target was not modelled for links, which differs from a count of 0,
    // where the copy model found none.
    m_copies->setText(!known       ? QString()
            : !answer.LinkedCopies ? tr("counted once, as on the scanned volume")
            : *answer.LinkedCopies == 0
            ? tr("none")
            : tr("%1 more names of linked files become copies of their own")
                  .arg(QString::fromStdString(
                      movra::FormatNumber(*answer.LinkedCopies, m_separators.Thousands))));
    m_blocked->setText(!known ? QString()
            : answer.CannotCopy.empty()
            ? tr("nothing")
            : tr("%1 entries, listed on the right")
                  .arg(QString::fromStdString(movra::FormatNumber(
                      int64_t(answer.CannotCopy.size()), m_separators.Thousands))));

    // With sorting on, setting a cell in the sorted column could move its row at once, and the
    // row's remaining cells would land in another one. Turning it on again below sorts the
    // finished table.
    m_choices->setSortingEnabled(false);
    m_choices->setRowCount(int(answer.Choices.size()));
    for (int row = 0; row < int(answer.Choices.size()); ++row) {
        const movra::ClusterChoice &choice = answer.Choices[size_t(row)];
        const auto item = [&](int column, const QString &text, qlonglong order) {
            // setItem hands the cell to the table, which deletes it when it is replaced or its row
            // is removed.
            auto *cell = new NumberItem(text, order);
            cell->setTextAlignment(
                column == 3 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
            if (!choice.Fits)
                cell->setForeground(ToQColor(clRed));
            m_choices->setItem(row, column, cell);
        };
        QStringList marks;
        if (choice.Default)
            marks << tr("default");
        if (choice.Best)
            marks << tr("best");
        if (!choice.Fits)
            marks << tr("does not fit");
        item(0, ClusterName(choice.ClusterSize), choice.ClusterSize);
        item(1, QString::fromStdString(movra::FormatNumber(choice.Bytes, m_separators.Thousands)),
            choice.Bytes);
        item(2,
            choice.Left == 0
                ? QStringLiteral("0")
                : QString::fromStdString(movra::FormatNumber(choice.Left, m_separators.Thousands)),
            choice.Left);
        item(3, marks.join(QStringLiteral(", ")), 0);
    }
    m_choices->setSortingEnabled(true);
    // Mounted volumes have no choices, so the table is hidden for them.
    m_choices->setVisible(!answer.Choices.empty());

    m_cannotCopy->setSortingEnabled(false);
    // Limits the rows that have to be created, while the label above gives the full count: of
    // 12,000 entries the table lists the first 10,000.
    const size_t listed = std::min<size_t>(answer.CannotCopy.size(), 10000);
    m_cannotCopy->setRowCount(int(listed));
    for (size_t row = 0; row < listed; ++row) {
        const movra::UncopyableEntry &entry = answer.CannotCopy[row];
        m_cannotCopy->setItem(int(row), 0, new QTableWidgetItem(Escaped(std::string(entry.Path))));
        m_cannotCopy->setItem(int(row), 1,
            new QTableWidgetItem(
                QString::fromUtf8(movra::Tr(movra::CopyBlockText(entry.Reason).data()))));
    }
    m_cannotCopy->setSortingEnabled(true);
}
