#include "app/movrawin.h"

#include "ui_movrawin.h"

#include "controls/feedback.h"
#include "controls/marque.h"
#include "controls/uwinenv.h"
#include "core/mounts.h"
#include "core/numberformat.h"
#include "platform/bitbtn.h"
#include "platform/components.h"
#include "platform/drivecombobox.h"
#include "platform/fontinstall.h"
#include "platform/help.h"
#include "platform/label.h"
#include "platform/messagedlg.h"
#include "resources/movraresources.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>
#include <chrono>

namespace {

// Files between two refreshes of the display, by the volume's own row: a volume of small clusters
// holds many small files, so its display can afford to follow each one.
constexpr std::array<int64_t, movra::RowCount> RefreshPeriod {1, 10, 25, 50, 100, 100, 100};

// The status colour at blink positions 1 to 4.
constexpr std::array<TColor, 4> BlinkColors {clBlue, clBlue, clSilver, clSilver};

const char *const AllRowsHint = "amount of wasted space relative to this drive's capacity";
const char *const OwnRowHint = "This is the currently scanned volume\r\n"
                               "This RED line of wasted space + BLUE line above = \r\n"
                               "Total bytes used";
const char *const OverHalfHint = "at this cluster size, over HALF of this volume would be wasted!";
const char *const RowHint = "how much you would waste at this cluster size";

const char *const MarqueeCaption = "This is useful and worth $5! Click on Designer Info below...";
const char *const MarkerFontFile = "ZBASWFTE.FOT";

constexpr int MainWindowHelpContext = 145;
constexpr int FontErrorHelpContext = 1;

} // namespace

// Feeds the walk's hooks to the window. Every counted file may refresh the display, which is
// held meanwhile; between entries the event loop runs at the window's pace (pumping at every
// entry would cost many times the walk's own work), and the display is released to draw the
// latest refresh when it is time.
class TMovraForm1::ScanPump final : public movra::WalkObserver
{
public:
    explicit ScanPump(TMovraForm1 &form)
        : m_form(form)
        , m_lastPump(std::chrono::steady_clock::now())
        , m_lastPaint(m_lastPump)
    {
        m_form.HoldDisplay(true);
    }

    ~ScanPump() override { m_form.HoldDisplay(false); }

    void BeforeEntry() override
    {
        const auto now = std::chrono::steady_clock::now();
        if (now - m_lastPump < m_form.m_pumpInterval)
            return;
        const bool paint = m_form.m_displayChanged && now - m_lastPaint >= m_form.m_paintInterval;
        if (paint) {
            m_form.HoldDisplay(false);
            m_lastPaint = now;
        }
        QCoreApplication::processEvents();
        if (paint)
            m_form.HoldDisplay(true);
        m_lastPump = std::chrono::steady_clock::now();
    }

    void FileCounted(int64_t, int64_t) override { m_form.UpdateDisplay(); }

private:
    TMovraForm1 &m_form;
    std::chrono::steady_clock::time_point m_lastPump;
    std::chrono::steady_clock::time_point m_lastPaint;
};

TMovraForm1::TMovraForm1(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TMovraForm1>())
    , m_volumeQuery(movra::QueryVolume)
    , m_separators(movra::LocaleSeparators())
{
    InitMovraResources();

    // The form's font and colour, which every control that sets none of its own inherits.
    const TFont formFont {QStringLiteral("MS Sans Serif"), -11, clBlack, fsBold};
    SetFormFont(this, formFont);
    SetFormColor(this, clBtnFace);
    setFont(ToQFont(formFont));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ToQColor(clBtnFace));
    palette.setColor(QPalette::Button, ToQColor(clBtnFace));
    setPalette(palette);
    setAutoFillBackground(true);

    ui->setupUi(this);

    setWindowIcon(QIcon(QString::fromLatin1(WindowIconPath)));
    setFixedSize(size());
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());

    WinEnv = new TWinEnv(this);
    WinEnv->setObjectName(QStringLiteral("WinEnv"));

    m_rowGauges = {
        ui->Gauge2, ui->Gauge3, ui->Gauge4, ui->Gauge5, ui->Gauge6, ui->Gauge7, ui->Gauge8};

    FillDriveBox();

    connect(ui->BitBtn4, &QPushButton::clicked, this, &TMovraForm1::DoScan);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &TMovraForm1::DoCancel);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TMovraForm1::ExitButtonClick);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &TMovraForm1::ShowHelp);
    connect(ui->DriveComboBox1, &TDriveComboBox::OnChange, this, &TMovraForm1::DriveChange);
    connect(ui->DriveComboBox1, &TDriveComboBox::OnExit, this, &TMovraForm1::DriveChange);
}

TMovraForm1::~TMovraForm1() = default;

void TMovraForm1::SetVolumeQuery(VolumeQuery query)
{
    m_volumeQuery = std::move(query);
}

void TMovraForm1::SetScanPacing(
    std::chrono::milliseconds pumpInterval, std::chrono::milliseconds paintInterval)
{
    m_pumpInterval = pumpInterval;
    m_paintInterval = paintInterval;
}

void TMovraForm1::HoldDisplay(bool hold)
{
    // A held gauge takes every write but draws nothing; released, it draws the latest at once.
    std::array<TNeatoMeter *, movra::RowCount + 1> gauges {ui->Gauge1};
    std::copy(m_rowGauges.begin(), m_rowGauges.end(), gauges.begin() + 1);
    for (TNeatoMeter *gauge : gauges) {
        gauge->setUpdatesEnabled(!hold);
        if (!hold && m_displayChanged)
            gauge->Repaint();
    }
    ui->TotalFilesLabel->Hold(hold);
    if (!hold)
        m_displayChanged = false;
}

void TMovraForm1::FillDriveBox()
{
    QList<TDriveComboBox::TVolumeEntry> entries;
    for (const movra::MountedVolume &volume : movra::ListMountedVolumes()) {
        const QString root = QFile::decodeName(QByteArray::fromStdString(volume.Root));
        const QString text =
            root + QStringLiteral("  [") + QString::fromStdString(volume.FsType) + QLatin1Char(']');
        // A later mount at the same place covers the earlier one.
        auto same = std::find_if(
            entries.begin(), entries.end(), [&](const auto &entry) { return entry.Root == root; });
        if (same != entries.end())
            same->Text = text;
        else
            entries.append({root, text});
    }
    ui->DriveComboBox1->SetVolumes(entries);
    const auto current = movra::VolumeHolding(
        QFile::encodeName(QDir::currentPath()).toStdString(), movra::ListAllMounts());
    if (current)
        ui->DriveComboBox1->SetVolumeRoot(
            QFile::decodeName(QByteArray::fromStdString(current->Root)));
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
        + QString::fromLatin1(
            movra::RowSuffixes[row].data(), qsizetype(movra::RowSuffixes[row].size()));
    return FindComponentAs<TLabel>(this, name);
}

void TMovraForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window system's own show events (a restore from the task bar) are not a showing of the
    // form.
    if (!event->spontaneous())
        InitMsg();
}

void TMovraForm1::closeEvent(QCloseEvent *event)
{
    if (m_scanning) {
        // The walk runs below this event on the stack: stop it and close once DoScan is done.
        m_cancelled = true;
        m_closeAfterScan = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TMovraForm1::keyPressEvent(QKeyEvent *event)
{
    if (TBitBtn::DialogKey(this, event))
        return;
    QWidget::keyPressEvent(event);
}

void TMovraForm1::InitMsg()
{
    m_volumeRoot = ui->DriveComboBox1->VolumeRoot();
    ReadVolumeInfo();
    ui->QCMarque1->setCaption(QString::fromLatin1(MarqueeCaption));
    ui->QCMarque1->Animate(true);
    AddMarkerFont();
}

void TMovraForm1::AddMarkerFont()
{
    const QString path = WinEnv->SystemDir() + QLatin1Char('/') + QLatin1String(MarkerFontFile);
    if (AddFontResource(path) == 0) {
        MessageDlg(
            QStringLiteral("Unable to add Zingbats font to system\r\n(") + path + QLatin1Char(')'),
            mtError, mbOK | mbHelp, FontErrorHelpContext);
    }
}

void TMovraForm1::DriveChange()
{
    // A drive change would reset the totals under a running walk.
    if (m_scanning)
        return;
    m_volumeRoot = ui->DriveComboBox1->VolumeRoot();
    ReadVolumeInfo();
    ResetDisplay();
    ShowUnreadableFolders(0);
    ui->Status->setCaption(QStringLiteral("READY"));
    ui->Status->Update();
}

void TMovraForm1::DoCancel()
{
    m_cancelled = true;
}

void TMovraForm1::ExitButtonClick()
{
    // The quit request takes effect when control returns to the main event loop, so a running
    // walk is stopped first.
    if (m_scanning)
        m_cancelled = true;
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
    if (const auto geometry = m_volumeQuery(QFile::encodeName(m_volumeRoot).toStdString())) {
        m_capacity = geometry->Capacity();
        ui->ClusterSizeLabel->setCaption(Formatted(geometry->ClusterSize));
        ui->CapacityLabel->setCaption(Formatted(m_capacity));
        m_currentRow = movra::ChooseOwnRow(geometry->ClusterSize, m_currentRow);
    }
    for (int row = 0; row < movra::RowCount; ++row) {
        const bool own = row == m_currentRow;
        if (TLabel *marker = RowLabel("MsgK", row))
            marker->setVisible(own);
        const TColor color = own ? clRed : clBlack;
        if (TLabel *lower = RowLabel("LabBK", row))
            lower->setFontColor(color);
        if (TLabel *upper = RowLabel("LabCK", row))
            upper->setFontColor(color);
    }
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
            if (row == m_currentRow)
                hint = OwnRowHint;
            else if (gauge->Completed() >= 50)
                hint = OverHalfHint;
            else
                hint = RowHint;
        }
        gauge->setHint(QString::fromLatin1(hint));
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
    if (m_totals.FileCount % RefreshPeriod[m_currentRow] != 0)
        return;
    BlinkStatus();
    DrawTotals();
    m_displayChanged = true;
}

void TMovraForm1::DrawTotals()
{
    for (int row = 0; row < movra::RowCount; ++row) {
        ShowRow(m_rowGauges[row], m_totals.ClusterTable[row].Slack,
            m_totals.SlackPercent(row).value_or(0.0));
        if (row == m_currentRow) {
            ui->Gauge1->setCompleted(m_totals.UsedPercent(m_capacity));
            ui->Gauge1->setCaption(QString::fromStdString(
                movra::FormatTotalCaption(m_totals.TotalBytes, m_separators.Thousands)));
            ui->TotalFilesLabel->setCaption(Formatted(m_totals.FileCount));
        }
    }
}

void TMovraForm1::FinishDisplay()
{
    // The last refresh may lie up to a period before the end of the walk; the bars show the
    // final totals, and the hints below judge those.
    DrawTotals();
    SetGaugeHints(false);
    ui->TotalFilesLabel->setCaption(Formatted(m_totals.FileCount));
    for (int row = 0; row < movra::RowCount; ++row) {
        if (!m_totals.SlackPercent(row)) {
            MessageDlg(QStringLiteral("Disk is empty"), mtInformation, mbOK, 0);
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

void TMovraForm1::ScanDir(const QString &path)
{
    ScanPump pump(*this);
    m_lastWalk =
        movra::WalkTree(QFile::encodeName(path).toStdString(), m_totals, pump, m_cancelled);
}

void TMovraForm1::DoScan()
{
    // A second scan started from the event pumping of the first would reset its totals.
    if (m_scanning)
        return;
    m_scanning = true;
    SetScanCommandsEnabled(false);

    ui->QCMarque1->Animate(false);
    m_cancelled = false;
    ReadVolumeInfo();
    ShowUnreadableFolders(0);
    ui->Status->setCaption(QStringLiteral("SCANNING"));
    ui->Status->setFontColor(clAqua);
    ui->Status->Update();

    ScanDir(m_volumeRoot);

    FinishDisplay();
    if (m_cancelled) {
        ui->Status->setCaption(QStringLiteral("ABORTED"));
        ui->Status->setFontColor(clRed);
    } else {
        ui->Status->setCaption(QStringLiteral("DONE"));
        ui->Status->setFontColor(clGreen);
    }
    ShowUnreadableFolders(m_lastWalk.UnreadableDirs());
    ui->QCMarque1->Animate(true);
    m_cancelled = false;

    m_scanning = false;
    SetScanCommandsEnabled(true);
    if (m_closeAfterScan) {
        m_closeAfterScan = false;
        close();
    }
}

void TMovraForm1::SetScanCommandsEnabled(bool enabled)
{
    ui->BitBtn4->setEnabled(enabled);
    ui->DriveComboBox1->setEnabled(enabled);
}

void TMovraForm1::ShowUnreadableFolders(int64_t count)
{
    // A partial scan must not pass for a complete one; the hints say what the totals leave out.
    QString hint;
    if (count == 1)
        hint = QStringLiteral("1 folder could not be read");
    else if (count > 1)
        hint = Formatted(count) + QStringLiteral(" folders could not be read");
    ui->Status->setHint(hint);
    ui->TotalFilesLabel->setHint(hint);
}
