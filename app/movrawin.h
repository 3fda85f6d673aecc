#pragma once

#include "app/scansession.h"
#include "core/numberformat.h"
#include "core/scantotals.h"
#include "core/volume.h"
#include "core/walk.h"
#include "platform/drivecombobox.h"

#include <QBasicTimer>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Ui {
class TMovraForm1;
}

class DetailsLauncher;
class QMenu;
class TDarkform;
class TLabel;
class TNeatoMeter;
class TWinEnv;
struct OpenedScan;
struct WindowScan;

// Suffixes of the row controls' names, by row ("MsgK" + "16" and so on).
inline constexpr std::array<std::string_view, movra::RowCount> RowSuffixes {
    "0", "2", "4", "8", "16", "32", "64"};

// The "Darkness" dialog while the picture's click shows it, else nullptr.
extern TDarkform *Darkform;

// The analyser's main window. It reads the selected volume's geometry, walks the volume and
// shows the slack of every cluster size as it goes. The controls come from the form
// (movrawin.ui); the window only wires them.
//
// The volume query and the walk run on threads beside the window, in a ScanSession, so that
// neither a large tree nor a system call that never returns holds up the window: its thread only
// draws and answers commands. Where a drive letter named the volume, the mount root of the volume
// selected in the drive box does (VolumeRoot), as bytes: a mount point need not be UTF-8.
class TMovraForm1 : public QWidget
{
    Q_OBJECT

public:
    explicit TMovraForm1(QWidget *parent = nullptr);
    ~TMovraForm1() override;

    // The geometry query, given the volume root; core's QueryVolume unless set. It runs on a
    // thread of its own and may block.
    using VolumeQuery = std::function<std::optional<movra::VolumeGeometry>(const std::string &)>;
    void SetVolumeQuery(VolumeQuery query);

    // The path whose volume the window starts on, "." unless set; looked up on a thread of its
    // own once the window is shown. Set it before showing the window.
    void SetStartPath(const std::string &path);
    // The same for a folder to scan by itself, as movra-scan --folder does: the drive box then
    // shows it as its first entry, marked as a folder, with the figures of its volume. A path
    // that is a volume's root, or no directory, starts on its volume as SetStartPath does.
    void SetStartFolder(const std::string &path);
    // Walking threads of a scan: 1 walks in directory order; 0 (the default) one per core.
    void SetJobs(int jobs);
    // How often the display follows a running scan. Zero draws every refresh before the walk
    // counts another file, so that each one can be watched.
    void SetRefreshInterval(std::chrono::milliseconds interval);
    // Whether a scan gathers what the rows' details windows show (the default); without it the
    // rows open nothing. For measuring what the gathering costs.
    void SetGathersDetails(bool gathers) { m_gathersDetails = gathers; }

    // The totals of the current scan as last shown, or of the last scan.
    const movra::ScanTotals &Totals() const { return m_totals; }
    // The volume's own row, 0 to 6: 0 until a query matches a row, then kept through queries that
    // fail or match no row.
    int CurrentRow() const;
    // The capacity of the last volume whose query succeeded, 0 before any.
    int64_t Capacity() const;
    // The mount root the last volume read was taken from.
    std::string VolumeRoot() const;
    // True from the start of DoScan until "DONE" or "ABORTED" is shown.
    bool Scanning() const;
    // True while a volume query or the start-up look-up has not answered.
    bool VolumePending() const;
    // What the last walk could not read and whether it was cancelled.
    const movra::WalkReport &LastWalk() const;
    // The scan's life behind the window's handlers.
    const ScanSession &Session() const { return *m_session; }
    // The details windows of the rows.
    DetailsLauncher *Details() const { return m_details; }

    // Saves the scan on show, the last scan or an opened one, to path as movra-scan --save
    // does. False, after a message that says why, when there is none or it cannot be written;
    // a file already at path is then left as it was.
    bool SaveScan(const QString &path);
    // Shows the saved scan in path in place of the live volume's figures, marked with its date,
    // until "&Scan Drive" or a drive change returns to the live volume. False, after a message
    // that names the file and what is wrong with it, and the window as it was, when it cannot
    // be read; also while a scan runs or a volume's figures are awaited.
    bool OpenScan(const QString &path);
    // Whether a saved scan is on show.
    bool ShowingSavedScan() const { return m_opened != nullptr; }
    // The date of the saved scan on show ("20 Dec 2026 15:49"), empty while the window shows
    // the live volume.
    QString SavedScanDate() const;
    bool CanSaveScan() const;
    bool CanOpenScan() const;
    // The window's menu, as a right click on the form or the menu key shows it.
    std::unique_ptr<QMenu> WindowMenu();

signals:
    // The start path could not be resolved to a volume of the list; the window stays on the
    // first volume of the list.
    void StartPathFailed(const QString &message);

public slots:
    void DoScan();
    void InitMsg();
    void DriveChange();
    void DoCancel();
    void ExitButtonClick();
    void ShowHelp();

    // The picture panel's handlers. BrightfoldInfoClick (bound to no control) shows the window's
    // help topic, BrightfoldOrderClick the designer information. Image1Click opens the "Darkness"
    // dialog modally and frees it when it closes; a scan that is running goes on meanwhile.
    void BrightfoldInfoClick();
    void Image1Click();
    void BrightfoldOrderClick();

    // Ask for a file and save or open the scan there.
    void SaveScanClick();
    void OpenScanClick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void AddMarkerFont();
    void InitClusterTable();
    void ReadVolumeInfo();
    void ApplyVolumeInfo();
    void ClearGauges();
    void SetGaugeHints(bool allRowsAlike);
    void BlinkStatus();
    void ShowRow(TNeatoMeter *gauge, movra::Int128 slack, double percent);
    void UpdateDisplay();
    void DrawTotals();
    void FinishDisplay(bool complete);
    void ResetDisplay();
    void ScanDir();

    // The one place where what the session reports becomes captions, figures and commands.
    void ShowSession(ScanSession::Event event);
    void ShowVolumeFigures();
    void LookUpAnswered();
    void EndScan();
    void StartPatience();
    void PositionOnScreen();
    void FillDriveBox();
    // The drive box's list: the folder asked for and a root that the mount table does not list,
    // then the mounted volumes.
    QList<TDriveComboBox::TVolumeEntry> DriveBoxEntries() const;
    void TakeSelectedVolume();
    // Takes the root by value: the selection moves on meanwhile.
    void VolumeGone(std::string root);
    void StartPathFailure(const QString &message);
    void SetScanCommandsEnabled(bool enabled);
    void ShowUnreadableFolders(int64_t count);
    QString Formatted(int64_t value) const;
    TNeatoMeter *NumberedGauge(int number);
    TLabel *RowLabel(const char *prefix, int row);
    // The own row and the capacity on show: the saved scan's while one is shown (-1 and 0 when
    // it has none), else the selected volume's.
    int ShownRow() const;
    int64_t ShownCapacity() const;
    void AddScanCommands(QMenu &menu);
    void ShowOpenedScan();
    void LeaveOpenedScan();

    std::unique_ptr<Ui::TMovraForm1> ui;
    TWinEnv *WinEnv = nullptr;
    // The row gauges as fields, Gauge2 to Gauge8: the refresh reaches them so, while clearing
    // and hints look them up by name, as the form's two ways of reaching them are both kept.
    std::array<TNeatoMeter *, movra::RowCount> m_rowGauges {};
    DetailsLauncher *m_details = nullptr;

    uint16_t m_blinkIndex = 1;
    // The kernel's id of the mount at the selected root when it was selected; none where the
    // root is no mount point (or no id is known), and then the volume is never taken for gone.
    std::optional<uint64_t> m_volumeMountId;
    std::string m_selectedRoot;
    movra::ScanTotals m_totals;

    std::unique_ptr<ScanSession> m_session;
    int m_jobs = 0;
    std::chrono::milliseconds m_refreshInterval {50};
    bool m_gathersDetails = true;
    QBasicTimer m_refreshTimer;
    QBasicTimer m_patienceTimer;
    // Set once the patience for an awaited answer ran out: "..." stands for the figures.
    bool m_waitingShown = false;
    bool m_lookUpStarted = false;
    std::string m_startPath = ".";
    bool m_startFolder = false;
    QList<TDriveComboBox::TVolumeEntry> m_extraEntries;
    // The drive box's entry for the saved scan on show, at the root it was taken of.
    std::optional<TDriveComboBox::TVolumeEntry> m_savedEntry;
    QList<TDriveComboBox::TVolumeEntry> m_entriesBeforeSaved;
    // "&Scan Drive" if it had the focus when it was disabled, and the control the focus moved on
    // to: the focus goes back once it is enabled, unless the user moved it meanwhile.
    QPointer<QWidget> m_focusBeforeDisabling;
    QPointer<QWidget> m_focusAfterDisabling;
    // Enter and Esc pressed while the window had the keyboard: a key that closed a modal dialog
    // reaches the window only with its repeats and its release, which then do nothing.
    QSet<int> m_keysPressed;
    // The window system's time of each key's last release that the window saw.
    QHash<int, quint64> m_releaseTimes;
    VolumeQuery m_volumeQuery;
    movra::NumberSeparators m_separators;
    // The last scan that ran, from its start until a drive change; and the saved scan on show.
    std::unique_ptr<WindowScan> m_lastScan;
    std::unique_ptr<OpenedScan> m_opened;
    QString m_liveTitle;
};
