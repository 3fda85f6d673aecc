#include "app/movrawin.h"

#include "ui_movrawin.h"

#include "app/accessibility.h"
#include "app/detailslauncher.h"
#include "app/escaped.h"
#include "app/savedscans.h"
#include "core/textescape.h"

#include "controls/feedback.h"
#include "controls/marque.h"
#include "controls/uwinenv.h"
#include "core/jobs.h"
#include "core/mounts.h"
#include "core/numberformat.h"
#include "dialogs/darkness.h"
#include "platform/bitbtn.h"
#include "platform/components.h"
#include "platform/drivecombobox.h"
#include "platform/fontinstall.h"
#include "platform/help.h"
#include "platform/image.h"
#include "platform/label.h"
#include "platform/messagedlg.h"
#include "platform/windowplacement.h"
#include "resources/movraresources.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>

#include <QSignalBlocker>
#include <QTimerEvent>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <initializer_list>

namespace {

// Files between two refreshes of the display, by the volume's own row: a volume of small clusters
// holds many small files, so its display can afford to follow each one.
constexpr std::array<int64_t, movra::RowCount> RefreshPeriod {1, 10, 25, 50, 100, 100, 100};

// The status colour at blink positions 1 to 4.
constexpr std::array<TColor, 4> BlinkColors {clBlue, clBlue, clSilver, clSilver};

const char *const AllRowsHint =
    QT_TRANSLATE_NOOP("TMovraForm1", "amount of wasted space relative to this drive's capacity");
const char *const OwnRowHint = QT_TRANSLATE_NOOP("TMovraForm1",
    "This is the currently scanned volume\r\n"
    "This RED line of wasted space + BLUE line above = \r\n"
    "Total bytes used");
const char *const OverHalfHint = QT_TRANSLATE_NOOP(
    "TMovraForm1", "at this cluster size, over HALF of this volume would be wasted!");
const char *const RowHint =
    QT_TRANSLATE_NOOP("TMovraForm1", "how much you would waste at this cluster size");

const char *const MarqueeCaption = QT_TRANSLATE_NOOP(
    "TMovraForm1", "This is useful and worth $5! Click on Designer Info below...");
const char *const MarkerFontFile = "ZBASWFTE.FOT";

constexpr int MainWindowHelpContext = 145;
constexpr int DesignerInfoHelpContext = 115;
constexpr int FontErrorHelpContext = 1;

// How long a volume query may take before the figures it will replace give way to "...": a
// quick answer shows no flicker, a slow one a clear waiting state.
constexpr std::chrono::milliseconds QueryPatience {150};
const QString Waiting = QStringLiteral("...");

// A mount point as the drive box shows it: the escaped path (its bytes need not be UTF-8) and
// the filesystem type.
QString VolumeText(const movra::MountedVolume &volume)
{
    return Escaped(volume.Root) + QStringLiteral("  [") + Escaped(volume.FsType) + QLatin1Char(']');
}

QList<TDriveComboBox::TVolumeEntry> MountedVolumeEntries()
{
    QList<TDriveComboBox::TVolumeEntry> entries;
    for (const movra::MountedVolume &volume : movra::ListMountedVolumes()) {
        const QByteArray root = QByteArray::fromStdString(volume.Root);
        // A later mount at the same place covers the earlier one.
        auto same = std::find_if(
            entries.begin(), entries.end(), [&](const auto &entry) { return entry.Root == root; });
        if (same != entries.end())
            same->Text = VolumeText(volume);
        else
            entries.append({root, VolumeText(volume)});
    }
    return entries;
}

// The mount that shows at root now, by the mount table alone: the last one mounted there.
std::optional<movra::MountedVolume> MountAt(
    const std::string &root, const std::vector<movra::MountedVolume> &mounts)
{
    for (auto mount = mounts.rbegin(); mount != mounts.rend(); ++mount) {
        if (mount->Root == root)
            return *mount;
    }
    return std::nullopt;
}

} // namespace

TDarkform *Darkform = nullptr;

TMovraForm1::TMovraForm1(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TMovraForm1>())
    , m_volumeQuery(movra::QueryVolume)
    , m_separators(movra::LocaleSeparators())
{
    InitMovraResources();
    InstallAccessibility();

    // The form's font and colour, which every control that sets none of its own inherits.
    const TFont formFont {QStringLiteral("MS Sans Serif"), -11, clBlack, fsBold};
    SetFormFont(this, formFont);
    SetFormColor(this, clBtnFace);
    setFont(ToQFont(formFont));
    // The classic scheme whatever the desktop's: under a dark palette the form's black labels
    // and the buttons' captions would otherwise stand on, or be drawn in, the desktop's colours.
    setPalette(ClassicPalette());
    setAutoFillBackground(true);

    ui->setupUi(this);
    // The row of 512-byte clusters is named with the locale's decimal separator ("0,5K").
    ui->Label5->setCaption(
        QLatin1Char('0') + QString::fromStdString(m_separators.Decimal) + QStringLiteral("5K"));
    // A translated caption may be longer than the form's bounds allow for.
    WidenLabelsToTheirCaptions(this);

    setWindowIcon(QIcon(QString::fromLatin1(WindowIconPath)));
    setFixedSize(size());
    PositionOnScreen();

    WinEnv = new TWinEnv(this);
    WinEnv->setObjectName(QStringLiteral("WinEnv"));

    m_rowGauges = {
        ui->Gauge2, ui->Gauge3, ui->Gauge4, ui->Gauge5, ui->Gauge6, ui->Gauge7, ui->Gauge8};
    // Tab follows the screen, top to bottom and left to right: the drive box, the buttons, then
    // the rows, which take the focus by Tab as by a click; a focused row opens its details
    // window with Enter.
    for (TNeatoMeter *gauge : m_rowGauges)
        gauge->setFocusPolicy(Qt::StrongFocus);
    QWidget *previous = ui->DriveComboBox1;
    for (QWidget *next : std::initializer_list<QWidget *> {ui->BitBtn4, ui->BrightfoldOrder,
             ui->BitBtn2, ui->BitBtn1, ui->BitBtn3, ui->Gauge2, ui->Gauge3, ui->Gauge4, ui->Gauge5,
             ui->Gauge6, ui->Gauge7, ui->Gauge8}) {
        setTabOrder(previous, next);
        previous = next;
    }
    // A screen reader finds a combo box's label by a label widget whose buddy it is; the form's
    // "Drive: " is drawn by a control of its own, so a hidden label stands in for it.
    auto *driveBoxLabel = new QLabel(tr("Drive:"), this);
    driveBoxLabel->setObjectName(QStringLiteral("DriveBoxLabel"));
    driveBoxLabel->setBuddy(ui->DriveComboBox1);
    driveBoxLabel->hide();
    ui->DriveComboBox1->setAccessibleName(tr("Drive"));
    ui->Label17->setAccessibleName(tr("red marker"));
    ui->Gauge1->setAccessibleName(tr("Total disk usage"));

    m_details = new DetailsLauncher(this,
        {{{ui->Label5, ui->Gauge2}, {ui->Label6, ui->Gauge3}, {ui->Label7, ui->Gauge4},
            {ui->Label9, ui->Gauge5}, {ui->Label10, ui->Gauge6}, {ui->Label11, ui->Gauge7},
            {ui->Label12, ui->Gauge8}}},
        ui->DriveComboBox1);

    m_session = std::make_unique<ScanSession>(
        this, [this](ScanSession::Event event) { ShowSession(event); });

    FillDriveBox();
    ui->DriveComboBox1->SetVolumeSource([this] { return DriveBoxEntries(); });

    // BitBtn4 is "&Scan Drive", BitBtn2 "&Cancel", BitBtn1 "&Exit" and BitBtn3 "&Help".
    connect(ui->BitBtn4, &QPushButton::clicked, this, &TMovraForm1::DoScan);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &TMovraForm1::DoCancel);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TMovraForm1::ExitButtonClick);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &TMovraForm1::ShowHelp);
    // The form's help context: F1 anywhere in the window opens the same topic as Help.
    auto *helpKey = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(helpKey, &QShortcut::activated, this, &TMovraForm1::ShowHelp);
    connect(ui->DriveComboBox1, &TDriveComboBox::OnChange, this, &TMovraForm1::DriveChange);
    connect(ui->DriveComboBox1, &TDriveComboBox::OnExit, this, &TMovraForm1::DriveChange);

    connect(ui->Image1, &TImage::OnClick, this, &TMovraForm1::Image1Click);
    connect(ui->BrightfoldOrder, &QPushButton::clicked, this, &TMovraForm1::BrightfoldOrderClick);

    // The window's menu holds what the form has no room for: a scan kept in a file.
    m_liveTitle = windowTitle();
    m_details->ExtendRowMenu = [this](QMenu &menu) {
        menu.addSeparator();
        AddScanCommands(menu);
    };
    auto *openKey = new QShortcut(QKeySequence::Open, this);
    connect(openKey, &QShortcut::activated, this, &TMovraForm1::OpenScanClick);
    auto *saveKey = new QShortcut(QKeySequence::Save, this);
    connect(saveKey, &QShortcut::activated, this, &TMovraForm1::SaveScanClick);
}

TMovraForm1::~TMovraForm1() = default;

void TMovraForm1::SetVolumeQuery(VolumeQuery query)
{
    m_volumeQuery = std::move(query);
}

void TMovraForm1::SetStartPath(const std::string &path)
{
    m_startPath = path;
    m_startFolder = false;
}

void TMovraForm1::SetStartFolder(const std::string &path)
{
    m_startPath = path;
    m_startFolder = true;
}

void TMovraForm1::SetJobs(int jobs)
{
    m_jobs = std::max(jobs, 0);
}

void TMovraForm1::SetRefreshInterval(std::chrono::milliseconds interval)
{
    m_refreshInterval = std::max(interval, std::chrono::milliseconds(0));
}

int TMovraForm1::CurrentRow() const
{
    return m_session->CurrentRow();
}

int64_t TMovraForm1::Capacity() const
{
    return m_session->Capacity();
}

std::string TMovraForm1::VolumeRoot() const
{
    return m_session->SelectedRoot();
}

bool TMovraForm1::Scanning() const
{
    return m_session->Scanning();
}

bool TMovraForm1::VolumePending() const
{
    return m_session->VolumeAwaited();
}

const movra::WalkReport &TMovraForm1::LastWalk() const
{
    return m_session->LastWalk();
}

void TMovraForm1::PositionOnScreen()
{
    CentreOnScreen(this);
}

QList<TDriveComboBox::TVolumeEntry> TMovraForm1::DriveBoxEntries() const
{
    QList<TDriveComboBox::TVolumeEntry> entries;
    if (m_savedEntry)
        entries.append(*m_savedEntry);
    for (const TDriveComboBox::TVolumeEntry &extra : m_extraEntries) {
        if (!m_savedEntry || extra.Root != m_savedEntry->Root)
            entries.append(extra);
    }
    for (const TDriveComboBox::TVolumeEntry &volume : MountedVolumeEntries()) {
        if (std::none_of(entries.begin(), entries.end(),
                [&](const auto &entry) { return entry.Root == volume.Root; }))
            entries.append(volume);
    }
    return entries;
}

void TMovraForm1::FillDriveBox()
{
    ui->DriveComboBox1->SetVolumes(DriveBoxEntries());
}

void TMovraForm1::TakeSelectedVolume()
{
    m_selectedRoot = ui->DriveComboBox1->VolumeRoot().toStdString();
    m_volumeMountId.reset();
    if (const auto mount = MountAt(m_selectedRoot, movra::ListAllMounts()); mount && mount->MountId)
        m_volumeMountId = mount->MountId;
}

void TMovraForm1::VolumeGone(std::string root)
{
    // The box would name a volume that is no longer there, and a scan would count the one now
    // under its directory: the list is made anew on the volume that holds the directory now,
    // which the user sees behind the message and may then scan.
    {
        const QSignalBlocker blocker(ui->DriveComboBox1);
        FillDriveBox();
        if (const auto holder = movra::VolumeHoldingCanonical(root, movra::ListMountedVolumes()))
            ui->DriveComboBox1->SetVolumeRoot(QByteArray::fromStdString(holder->Root));
    }
    DriveChange();
    MessageDlg(tr("The volume at %1 is no longer mounted.").arg(Escaped(root)), mtWarning, mbOK, 0);
}

QString TMovraForm1::Formatted(int64_t value) const
{
    return QString::fromStdString(movra::FormatNumber(value, m_separators.Thousands));
}

TNeatoMeter *TMovraForm1::NumberedGauge(int number)
{
    return FindComponentAs<TNeatoMeter>(this, QStringLiteral("Gauge%1").arg(number));
}

TLabel *TMovraForm1::RowLabel(const char *prefix, int row)
{
    const QString name = QString::fromLatin1(prefix)
        + QString::fromLatin1(RowSuffixes[row].data(), qsizetype(RowSuffixes[row].size()));
    return FindComponentAs<TLabel>(this, name);
}

void TMovraForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window system's own show events (a restore from the task bar) are not a showing of the
    // form.
    if (!event->spontaneous()) {
        if (!m_lookUpStarted)
            PositionOnScreen();
        InitMsg();
    }
}

void TMovraForm1::closeEvent(QCloseEvent *event)
{
    // A walk that is still running, perhaps stuck in a system call, is left to its threads; the
    // window closes at once.
    m_session->Cancel();
    m_details->CloseAll();
    QWidget::closeEvent(event);
}

void TMovraForm1::keyPressEvent(QKeyEvent *event)
{
    // Enter presses "&Exit": only a press the window saw itself does, not the repeats of one
    // that closed a dialog while it was held. The display repeats a held key as a release and a
    // press of the same time; Qt marks them as a repeat only when it has read both together, so
    // a press of the very time of the key's last release is a repeat as well.
    const int key = event->key();
    const auto released = m_releaseTimes.constFind(key);
    if (event->isAutoRepeat()
        || (released != m_releaseTimes.cend() && event->timestamp() != 0
            && *released == event->timestamp())) {
        if (!m_keysPressed.contains(key)) {
            event->accept();
            return;
        }
    } else {
        m_keysPressed.insert(key);
    }
    if (TBitBtn::DialogKey(this, event))
        return;
    QWidget::keyPressEvent(event);
}

void TMovraForm1::keyReleaseEvent(QKeyEvent *event)
{
    if (!event->isAutoRepeat()) {
        m_keysPressed.remove(event->key());
        m_releaseTimes.insert(event->key(), event->timestamp());
    }
    QWidget::keyReleaseEvent(event);
}

void TMovraForm1::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_refreshTimer.timerId()) {
        UpdateDisplay();
        return;
    }
    if (event->timerId() == m_patienceTimer.timerId()) {
        m_patienceTimer.stop();
        m_waitingShown = m_session->VolumeAwaited();
        ShowVolumeFigures();
        return;
    }
    QWidget::timerEvent(event);
}

void TMovraForm1::InitMsg()
{
    TakeSelectedVolume();
    if (!m_lookUpStarted) {
        // The volume to start on is known once the start path has been looked up.
        m_lookUpStarted = true;
        m_session->Configure().Query = m_volumeQuery;
        m_session->LookUp(m_startPath);
        ShowVolumeFigures();
        SetScanCommandsEnabled(true);
    } else {
        ReadVolumeInfo();
    }
    ui->QCMarque1->setCaption(tr(MarqueeCaption));
    ui->QCMarque1->Animate(true);
    AddMarkerFont();
}

void TMovraForm1::LookUpAnswered()
{
    const std::optional<std::string> &root = m_session->LookUpRoot();
    if (root) {
        // A folder asked for is scanned alone; a root that the mount table does not list (that
        // of a plain chroot) is offered as it is. Either stands first in the drive box.
        const std::string &folder = m_session->LookUpFolder();
        m_extraEntries.clear();
        std::string start = *root;
        if (m_startFolder && !folder.empty() && folder != *root) {
            m_extraEntries.append({QByteArray::fromStdString(folder),
                tr("%1  [folder]").arg(QString::fromStdString(movra::EscapeName(folder)))});
            start = folder;
        }
        if (!m_session->LookUpListed()) {
            m_extraEntries.append({QByteArray::fromStdString(*root),
                tr("%1  (not in the mount table)")
                    .arg(QString::fromStdString(movra::EscapeName(*root)))});
        }
        const QSignalBlocker blocker(ui->DriveComboBox1);
        if (!m_extraEntries.isEmpty())
            FillDriveBox();
        // The volume may have been mounted after the list was made.
        const QByteArray wanted = QByteArray::fromStdString(start);
        if (!ui->DriveComboBox1->SetVolumeRoot(wanted)) {
            FillDriveBox();
            if (!ui->DriveComboBox1->SetVolumeRoot(wanted)) {
                StartPathFailure(tr("'%1' lies on %2, which holds no files of a disk")
                                     .arg(Escaped(m_startPath), Escaped(*root)));
            }
        }
    } else {
        StartPathFailure(QString::fromStdString(m_session->LookUpFailure()));
    }
    TakeSelectedVolume();
    ReadVolumeInfo();
}

void TMovraForm1::StartPathFailure(const QString &message)
{
    emit StartPathFailed(message);
    // The window stands on another volume than the one asked for; the user sees why.
    QString text = message;
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    MessageDlg(text + QLatin1Char('.'), mtWarning, mbOK, 0);
}

void TMovraForm1::AddMarkerFont()
{
    const QString path = WinEnv->SystemDir() + QLatin1Char('/') + QLatin1String(MarkerFontFile);
    if (AddFontResource(path) == 0) {
        MessageDlg(tr("Unable to add Zingbats font to system\r\n(%1)").arg(path), mtError,
            mbOK | mbHelp, FontErrorHelpContext);
    }
}

void TMovraForm1::DriveChange()
{
    // A drive change would reset the totals under a running walk; the box is disabled then.
    if (m_session->Scanning())
        return;
    LeaveOpenedScan();
    m_lastScan.reset();
    TakeSelectedVolume();
    ReadVolumeInfo();
    ResetDisplay();
    m_details->Invalidate();
    ShowUnreadableFolders(0);
    ui->Status->setCaption(tr("READY"));
    ui->Status->Update();
}

void TMovraForm1::DoCancel()
{
    // The walk's threads see the flag at their next entry, or never if one is stuck in the
    // kernel: the scan ends here and now, with the walkers' last counts.
    m_session->Cancel();
}

void TMovraForm1::ExitButtonClick()
{
    // The program ends when control returns to the main event loop, whatever the walk's
    // threads are doing.
    m_session->Cancel();
    QCoreApplication::exit(0);
}

void TMovraForm1::ShowHelp()
{
    HelpContext(MainWindowHelpContext);
}

void TMovraForm1::InitClusterTable()
{
    m_totals.ResetTotals();
    m_blinkIndex = 1;
}

void TMovraForm1::ReadVolumeInfo()
{
    InitClusterTable();
    SetGaugeHints(true);
    m_session->Configure().Query = m_volumeQuery;
    m_session->Select(m_selectedRoot, m_volumeMountId);
    StartPatience();
    ShowSession(ScanSession::Event::VolumeRead);
}

void TMovraForm1::StartPatience()
{
    // A quick answer shows no flicker; "..." already shown stays until the answer.
    if (!m_session->VolumeAwaited() || m_waitingShown || m_patienceTimer.isActive())
        return;
    m_patienceTimer.start(int(QueryPatience.count()), this);
}

void TMovraForm1::ShowSession(ScanSession::Event event)
{
    switch (event) {
    case ScanSession::Event::LookedUp:
        LookUpAnswered();
        return;
    case ScanSession::Event::VolumeRead:
        if (!m_session->VolumeAwaited()) {
            m_patienceTimer.stop();
            m_waitingShown = false;
            // A saved scan on show keeps its figures until the user returns to the volume.
            if (!m_opened)
                ApplyVolumeInfo();
        }
        break;
    case ScanSession::Event::Published:
        UpdateDisplay();
        break;
    case ScanSession::Event::Stopped:
        EndScan();
        break;
    }
    ShowVolumeFigures();
    SetScanCommandsEnabled(!m_session->Scanning());
}

void TMovraForm1::ShowVolumeFigures()
{
    // While the selected volume's answer is awaited, the figures held are another volume's:
    // "..." stands for them, and no row is marked.
    const bool waiting = m_session->CurrentState() == ScanSession::State::LookingUp
        || (m_session->VolumeAwaited() && m_waitingShown);
    const auto &geometry = m_opened ? m_opened->Scan.Geometry : m_session->Geometry();
    if (waiting) {
        ui->CapacityLabel->setCaption(Waiting);
        ui->ClusterSizeLabel->setCaption(Waiting);
    } else if (geometry || m_opened) {
        ui->ClusterSizeLabel->setCaption(Formatted(geometry ? geometry->ClusterSize : 0));
        ui->CapacityLabel->setCaption(Formatted(ShownCapacity()));
    } else {
        ui->ClusterSizeLabel->setCaption(QStringLiteral("0"));
        ui->CapacityLabel->setCaption(QStringLiteral("0"));
    }
    for (int row = 0; row < movra::RowCount; ++row) {
        const bool own = !waiting && row == ShownRow();
        if (TLabel *marker = RowLabel("MsgK", row))
            marker->setVisible(own);
        const TColor color = own ? clRed : clBlack;
        if (TLabel *lower = RowLabel("LabBK", row))
            lower->setFontColor(color);
        if (TLabel *upper = RowLabel("LabCK", row))
            upper->setFontColor(color);
    }
}

void TMovraForm1::ApplyVolumeInfo()
{
    ShowVolumeFigures();
    ClearGauges();
}

void TMovraForm1::ClearGauges()
{
    for (int number = 1; number <= movra::RowCount + 1; ++number) {
        if (TNeatoMeter *gauge = NumberedGauge(number))
            gauge->setCompleted(0);
    }
}

void TMovraForm1::SetGaugeHints(bool allRowsAlike)
{
    for (int row = 0; row < movra::RowCount; ++row) {
        TNeatoMeter *gauge = NumberedGauge(row + 2);
        if (!gauge)
            continue;
        const char *hint = AllRowsHint;
        if (!allRowsAlike) {
            if (row == ShownRow())
                hint = OwnRowHint;
            else if (gauge->Completed() >= 50)
                hint = OverHalfHint;
            else
                hint = RowHint;
        }
        gauge->setHint(tr(hint));
    }
}

void TMovraForm1::BlinkStatus()
{
    ui->Status->setFontColor(BlinkColors[m_blinkIndex - 1]);
    if (++m_blinkIndex > BlinkColors.size())
        m_blinkIndex = 1;
}

void TMovraForm1::ShowRow(TNeatoMeter *gauge, movra::Int128 slack, double percent)
{
    gauge->setCompleted(movra::RoundHalfEven(percent));
    gauge->setCaption(
        QString::fromStdString(movra::FormatRowCaption(slack, percent, m_separators)));
}

void TMovraForm1::UpdateDisplay()
{
    // One refresh shows one copy of the totals, read at once: the file count, the bytes and
    // every row of the same files. The walk's threads publish a copy at every multiple of the
    // own row's refresh period; the window shows the latest at its own pace.
    if (!m_session->Walking())
        return;
    const bool moved = m_session->Refresh();
    if (!m_session->Scanning())
        return;
    if (moved) {
        m_totals = m_session->Totals();
        BlinkStatus();
        DrawTotals();
    }
    m_session->Drawn();
}

void TMovraForm1::DrawTotals()
{
    for (int row = 0; row < movra::RowCount; ++row) {
        ShowRow(m_rowGauges[row], m_totals.ClusterTable[row].Slack,
            m_totals.SlackPercent(row).value_or(0.0));
    }
    ui->Gauge1->setCompleted(m_totals.UsedPercent(ShownCapacity()));
    ui->Gauge1->setCaption(QString::fromStdString(
        movra::FormatTotalCaption(m_totals.HeldBytes, m_separators.Thousands)));
    ui->TotalFilesLabel->setCaption(Formatted(m_totals.FileCount));
}

void TMovraForm1::FinishDisplay(bool complete)
{
    // The last refresh may lie up to a period before the end of the walk; the bars show the
    // final totals, and the hints below judge those. A scan cut short shows what it counted:
    // only a complete one tells that the disk is empty.
    DrawTotals();
    SetGaugeHints(false);
    ui->TotalFilesLabel->setCaption(Formatted(m_totals.FileCount));
    if (!complete)
        return;
    for (int row = 0; row < movra::RowCount; ++row) {
        if (!m_totals.SlackPercent(row)) {
            MessageDlg(tr("Disk is empty"), mtInformation, mbOK, 0);
            ResetDisplay();
            return;
        }
    }
}

void TMovraForm1::ResetDisplay()
{
    m_totals.ClearCounters();
    ui->TotalFilesLabel->setCaption(Formatted(0));
    for (int number = 1; number <= movra::RowCount + 1; ++number) {
        if (TNeatoMeter *gauge = NumberedGauge(number)) {
            gauge->setCompleted(0);
            gauge->setCaption(QString());
        }
    }
    ui->Gauge1->Update();
}

void TMovraForm1::ScanDir()
{
    ScanSession::Settings &settings = m_session->Configure();
    settings.Query = m_volumeQuery;
    settings.Jobs = m_jobs > 0 ? m_jobs : movra::DefaultJobs();
    settings.RefreshPeriods = RefreshPeriod;
    settings.Lockstep = m_refreshInterval.count() == 0;
    if (m_gathersDetails)
        settings.Breakdown = DetailsBreakdownSettings();
    else
        settings.Breakdown.reset();
    settings.BreakdownReady = [this](auto breakdowns, const movra::WalkReport &report,
                                  const std::string &root) {
        m_details->Deliver(std::move(breakdowns->Breakdown), report, root, m_session->Geometry());
    };
    m_session->Scan(m_details->ScanStarting());
}

void TMovraForm1::DoScan()
{
    // The button is disabled during a scan, and until the start-up look-up has named a volume.
    if (m_session->Scanning() || m_session->CurrentState() == ScanSession::State::LookingUp)
        return;
    // "&Scan Drive" returns from a saved scan to the live volume.
    LeaveOpenedScan();
    // The session starts first, so that the focus leaving the disabled drive box finds a scan
    // running; a volume gone since it was chosen has been told about already.
    ScanDir();
    if (!m_session->Scanning())
        return;
    m_lastScan = std::make_unique<WindowScan>();
    StampWindowScan(*m_lastScan);
    SetScanCommandsEnabled(false);

    ui->QCMarque1->Animate(false);
    InitClusterTable();
    SetGaugeHints(true);
    ShowUnreadableFolders(0);
    ui->Status->setCaption(tr("SCANNING"));
    ui->Status->setFontColor(clAqua);
    ui->Status->Update();

    StartPatience();
    if (m_refreshInterval.count() > 0)
        m_refreshTimer.start(int(m_refreshInterval.count()), this);
    ShowVolumeFigures();
}

void TMovraForm1::EndScan()
{
    m_refreshTimer.stop();
    const ScanSession::Ending ending = *m_session->LastEnding();
    m_totals = m_session->Totals();
    if (ending == ScanSession::Ending::VolumeGone) {
        // Nothing of the walk counts; the window stands as before the scan, on the list as it
        // is now.
        ui->Status->setCaption(tr("ABORTED"));
        ui->Status->setFontColor(clRed);
        ui->QCMarque1->Animate(true);
        SetScanCommandsEnabled(true);
        VolumeGone(m_session->SelectedRoot());
        return;
    }
    if (m_lastScan) {
        m_lastScan->Root = m_session->SelectedRoot();
        m_lastScan->Geometry = m_session->Geometry();
        m_lastScan->Totals = m_session->Totals();
        m_lastScan->Walk = m_session->LastWalk();
        // A walk that failed counted only part of the tree, as a cancelled one did.
        m_lastScan->Walk.Cancelled =
            m_lastScan->Walk.Cancelled || ending != ScanSession::Ending::Done;
        m_lastScan->Jobs = m_session->Configure().Jobs;
    }
    FinishDisplay(ending == ScanSession::Ending::Done);
    if (ending == ScanSession::Ending::Done) {
        ui->Status->setCaption(tr("DONE"));
        ui->Status->setFontColor(clGreen);
    } else {
        ui->Status->setCaption(tr("ABORTED"));
        ui->Status->setFontColor(clRed);
    }
    ShowUnreadableFolders(m_session->LastWalk().UnreadableDirs());
    ui->QCMarque1->Animate(true);
    SetScanCommandsEnabled(true);
    if (ending == ScanSession::Ending::Failed) {
        m_details->SetWhyNone(
            tr("This scan stopped early (%1) and kept no details of its rows.")
                .arg(QCoreApplication::translate("ScanJob", m_session->Failure().c_str())));
        MessageDlg(tr("The scan stopped early: %1. The figures cover the files counted until then.")
                       .arg(QCoreApplication::translate("ScanJob", m_session->Failure().c_str())),
            mtError, mbOK, 0);
    }
}

void TMovraForm1::SetScanCommandsEnabled(bool enabled)
{
    const bool hadFocus = focusWidget() == ui->BitBtn4;
    ui->BitBtn4->setEnabled(enabled && m_session->CurrentState() != ScanSession::State::LookingUp);
    ui->DriveComboBox1->setEnabled(enabled);
    // Disabling the focused "&Scan Drive" passes the focus on to the next control, "Designer
    // Info"; Enter or Space after the scan would then open the help instead of scanning again.
    // (The drive box keeps its own way: leaving it clears the results.)
    if (hadFocus && !ui->BitBtn4->isEnabled()) {
        m_focusBeforeDisabling = ui->BitBtn4;
        m_focusAfterDisabling = focusWidget();
    } else if (m_focusBeforeDisabling && m_focusBeforeDisabling->isEnabled()) {
        if (focusWidget() == m_focusAfterDisabling)
            m_focusBeforeDisabling->setFocus(Qt::OtherFocusReason);
        m_focusBeforeDisabling.clear();
        m_focusAfterDisabling.clear();
    }
}

void TMovraForm1::ShowUnreadableFolders(int64_t count)
{
    // A partial scan must not pass for a complete one; the hints say what the totals leave out.
    QString hint;
    if (count == 1)
        hint = tr("1 folder could not be read");
    else if (count > 1)
        hint = tr("%1 folders could not be read").arg(Formatted(count));
    ui->Status->setHint(hint);
    ui->TotalFilesLabel->setHint(hint);
}

void TMovraForm1::BrightfoldInfoClick()
{
    HelpContext(MainWindowHelpContext);
}

void TMovraForm1::Image1Click()
{
    // Modal for the whole application, so the window takes no input until the dialog's button
    // closes it; a scan that is running carries on beside it. The window owns the dialog, so a
    // window destroyed meanwhile takes it along, which the guarded pointer notices.
    QPointer<TDarkform> dialog = new TDarkform(this);
    Darkform = dialog;
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->exec();
    Darkform = nullptr;
    delete dialog;
}

void TMovraForm1::BrightfoldOrderClick()
{
    HelpContext(DesignerInfoHelpContext);
}

int TMovraForm1::ShownRow() const
{
    return m_opened ? m_opened->OwnRow : m_session->CurrentRow();
}

int64_t TMovraForm1::ShownCapacity() const
{
    if (!m_opened)
        return m_session->Capacity();
    const auto capacity =
        m_opened->Scan.SummedCapacity ? m_opened->Scan.SummedCapacity : m_opened->Scan.Capacity();
    return capacity ? capacity->SaturatedInt64() : 0;
}

QString TMovraForm1::SavedScanDate() const
{
    return m_opened ? m_opened->Date : QString();
}

bool TMovraForm1::CanSaveScan() const
{
    if (m_session->Scanning())
        return false;
    return m_opened || (m_lastScan && m_details->Current());
}

bool TMovraForm1::CanOpenScan() const
{
    return !m_session->Scanning() && !m_session->VolumeAwaited();
}

void TMovraForm1::AddScanCommands(QMenu &menu)
{
    QAction *open = menu.addAction(tr("&Open scan..."), this, &TMovraForm1::OpenScanClick);
    open->setShortcut(QKeySequence::Open);
    open->setEnabled(CanOpenScan());
    QAction *save = menu.addAction(tr("&Save scan..."), this, &TMovraForm1::SaveScanClick);
    save->setShortcut(QKeySequence::Save);
    save->setEnabled(CanSaveScan());
}

std::unique_ptr<QMenu> TMovraForm1::WindowMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    AddScanCommands(*menu);
    return menu;
}

void TMovraForm1::contextMenuEvent(QContextMenuEvent *event)
{
    const std::unique_ptr<QMenu> menu = WindowMenu();
    menu->exec(event->globalPos());
}

void TMovraForm1::SaveScanClick()
{
    if (!CanSaveScan())
        return;
    const QString time = QString::fromStdString(m_opened ? m_opened->Scan.Time : m_lastScan->Time);
    const QString name = QStringLiteral("slack-%1.json").arg(time.left(10));
    const QString path = QFileDialog::getSaveFileName(
        this, tr("Save scan"), name, tr("Saved scans (*.json);;All files (*)"));
    if (!path.isEmpty())
        SaveScan(path);
}

void TMovraForm1::OpenScanClick()
{
    if (!CanOpenScan())
        return;
    const QString path = QFileDialog::getOpenFileName(
        this, tr("Open scan"), QString(), tr("Saved scans (*.json);;All files (*)"));
    if (!path.isEmpty())
        OpenScan(path);
}

namespace {

// A message of the saved-scan format as a sentence for a message box.
QString Sentence(const QString &message)
{
    QString text = message;
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text;
}

} // namespace

bool TMovraForm1::SaveScan(const QString &path)
{
    if (!CanSaveScan()) {
        MessageDlg(tr("There is no scan to save: scan a drive first."), mtInformation, mbOK, 0);
        return false;
    }
    movra::ScanResult scan;
    if (m_opened) {
        scan = m_opened->Scan;
    } else {
        WindowScan last = *m_lastScan;
        last.Details = m_details->Current();
        scan = SavedScanOf(last);
    }
    const QString failure = WriteSavedScan(path, scan);
    if (!failure.isEmpty()) {
        MessageDlg(Sentence(failure), mtError, mbOK, 0);
        return false;
    }
    return true;
}

bool TMovraForm1::OpenScan(const QString &path)
{
    if (!CanOpenScan())
        return false;
    auto read = OpenSavedScan(path);
    if (const QString *failure = std::get_if<QString>(&read)) {
        MessageDlg(Sentence(*failure), mtError, mbOK, 0);
        return false;
    }
    m_opened = std::make_unique<OpenedScan>(std::move(std::get<OpenedScan>(read)));
    ShowOpenedScan();
    return true;
}

void TMovraForm1::ShowOpenedScan()
{
    const movra::ScanResult &scan = m_opened->Scan;
    m_totals = m_opened->Totals;
    ShowVolumeFigures();
    DrawTotals();
    SetGaugeHints(false);
    m_details->ShowSaved(m_opened->Details);

    // The title names what was scanned and when.
    const bool partial = scan.Report.Cancelled;
    const QString date = m_opened->Date.isEmpty() ? tr("unknown date") : m_opened->Date;
    QString tree = Escaped(scan.Root.empty() ? scan.Path : scan.Root);
    if (tree.isEmpty())
        tree = tr("%1 merged scans").arg(scan.MergedFrom.size());
    const QString cutShort = partial ? tr(" (cut short)") : QString();
    setWindowTitle(m_liveTitle + tr(" \u2014 %1, scanned %2%3").arg(tree, date, cutShort));
    ShowUnreadableFolders(scan.Report.UnreadableDirs());
    // The drive box names the saved scan too, in place of the live volume at its root.
    if (!scan.Root.empty()) {
        const QSignalBlocker blocker(ui->DriveComboBox1);
        if (!m_savedEntry)
            m_entriesBeforeSaved = ui->DriveComboBox1->Volumes();
        m_savedEntry = TDriveComboBox::TVolumeEntry {
            QByteArray::fromStdString(scan.Root), tr("%1  [saved scan, %2]").arg(tree, date)};
        QList<TDriveComboBox::TVolumeEntry> entries {*m_savedEntry};
        for (const TDriveComboBox::TVolumeEntry &entry : m_entriesBeforeSaved) {
            if (entry.Root != m_savedEntry->Root)
                entries.append(entry);
        }
        ui->DriveComboBox1->SetVolumes(entries);
        ui->DriveComboBox1->SetVolumeRoot(m_savedEntry->Root);
    }
    QString where = tree;
    if (!scan.Host.empty())
        where = tr("%1 on %2").arg(where, Escaped(scan.Host));
    QString hint = tr("Saved scan of %1, %2%3").arg(where, date, cutShort);
    if (const QString unreadable = ui->Status->Hint(); !unreadable.isEmpty())
        hint = tr("%1; %2").arg(hint, unreadable);
    ui->Status->setHint(hint);
    ui->Status->setCaption(tr("SAVED"));
    ui->Status->setFontColor(clBlue);
    ui->Status->Update();
}

void TMovraForm1::LeaveOpenedScan()
{
    if (!m_opened)
        return;
    m_opened.reset();
    if (m_savedEntry) {
        const QSignalBlocker blocker(ui->DriveComboBox1);
        m_savedEntry.reset();
        ui->DriveComboBox1->SetVolumes(m_entriesBeforeSaved);
        ui->DriveComboBox1->SetVolumeRoot(QByteArray::fromStdString(m_selectedRoot));
    }
    setWindowTitle(m_liveTitle);
    m_details->Invalidate();
    ShowUnreadableFolders(0);
    ShowVolumeFigures();
}
