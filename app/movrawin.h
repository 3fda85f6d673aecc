#pragma once

#include "core/numberformat.h"
#include "core/scantotals.h"
#include "core/volume.h"
#include "core/walk.h"

#include <QBasicTimer>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Ui {
class TMovraForm1;
}

class Courier;
class DetailsLauncher;
class ScanJob;
class TDarkform;
class TLabel;
class TNeatoMeter;
class TWinEnv;

// The "Darkness" dialog while the picture's click shows it, else nullptr.
extern TDarkform *Darkform;

// The analyser's main window. It reads the selected volume's geometry, walks the volume and
// shows the slack of every cluster size as it goes. The controls come from the form
// (movrawin.ui); the window only wires them.
//
// The volume query and the walk run on threads beside the window (ScanJob), so that neither a
// large tree nor a system call that never returns holds up the window: its thread only draws
// and answers commands. Where a drive letter named the volume, the mount root of the volume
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
    // Walking threads of a scan: 1 walks in directory order; 0 (the default) one per core.
    void SetJobs(int jobs);
    // How often the display follows a running scan. Zero draws every refresh before the walk
    // counts another file, so that each one can be watched.
    void SetRefreshInterval(std::chrono::milliseconds interval);

    // The totals of the current scan as last shown, or of the last scan.
    const movra::ScanTotals &Totals() const { return m_totals; }
    // The volume's own row, 0 to 6: 0 until a query matches a row, then kept through queries that
    // fail or match no row.
    int CurrentRow() const { return m_currentRow; }
    // The capacity of the last volume whose query succeeded, 0 before any.
    int64_t Capacity() const { return m_capacity; }
    // The mount root the last volume read was taken from.
    std::string VolumeRoot() const { return m_volumeRoot; }
    // True from the start of DoScan until "DONE" or "ABORTED" is shown.
    bool Scanning() const { return m_scanning; }
    // True while a volume query or the start-up look-up has not answered.
    bool VolumePending() const;
    // What the last walk could not read and whether it was cancelled.
    const movra::WalkReport &LastWalk() const { return m_lastWalk; }
    // The details windows of the rows.
    DetailsLauncher *Details() const { return m_details; }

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

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    void AddMarkerFont();
    void InitClusterTable();
    void ReadVolumeInfo();
    void ApplyVolumeInfo(const std::optional<movra::VolumeGeometry> &geometry);
    void ClearGauges();
    void SetGaugeHints(bool allRowsAlike);
    void BlinkStatus();
    void ShowRow(TNeatoMeter *gauge, movra::Int128 slack, double percent);
    void UpdateDisplay();
    void DrawTotals();
    void FinishDisplay();
    void ResetDisplay();
    void ScanDir(const std::string &path);

    void StartLookUp();
    void LookUpAnswered(const std::optional<std::string> &root, const QString &failure);
    void QueryPending();
    void ScanFinished(const movra::ScanTotals &totals, const movra::WalkReport &report);
    void EndScan();
    void AbandonScan();
    void WithdrawQuery();
    void PositionOnScreen();
    void FillDriveBox();
    void TakeSelectedVolume();
    bool SelectedVolumeGone() const;
    // Takes the root by value: the selection, and m_volumeRoot with it, moves on meanwhile.
    void VolumeGone(std::string root);
    void SetScanCommandsEnabled(bool enabled);
    void ShowUnreadableFolders(int64_t count);
    QString Formatted(int64_t value) const;
    TNeatoMeter *NumberedGauge(int number);
    TLabel *RowLabel(const char *prefix, int row);

    std::unique_ptr<Ui::TMovraForm1> ui;
    TWinEnv *WinEnv = nullptr;
    std::array<TNeatoMeter *, movra::RowCount> m_rowGauges {};
    DetailsLauncher *m_details = nullptr;

    uint16_t m_blinkIndex = 1;
    int m_currentRow = 0;
    std::string m_volumeRoot;
    // The kernel's id of the mount at m_volumeRoot when it was selected; none where the root is
    // no mount point (or no id is known), and then the volume is never taken for gone.
    std::optional<uint64_t> m_volumeMountId;
    movra::ScanTotals m_totals;
    int64_t m_capacity = 0;
    bool m_cancelled = false;

    bool m_scanning = false;
    int m_jobs = 0;
    std::chrono::milliseconds m_refreshInterval {50};
    QBasicTimer m_refreshTimer;
    QBasicTimer m_patienceTimer;
    std::shared_ptr<ScanJob> m_job;
    // Set once the running scan's volume query has answered; its display follows from then on.
    bool m_scanVolumeRead = false;
    // The answer of the drive box's volume query, while it is awaited.
    std::shared_ptr<Courier> m_query;
    // The captions the pending query's "..." covers, shown again if the query fails.
    QString m_shownCapacity;
    QString m_shownClusterSize;
    std::shared_ptr<Courier> m_lookUp;
    std::string m_startPath = ".";
    bool m_lookUpStarted = false;
    bool m_readAfterLookUp = false;
    movra::WalkReport m_lastWalk;
    // "&Scan Drive" if it had the focus when it was disabled, and the control the focus moved on
    // to: the focus goes back once it is enabled, unless the user moved it meanwhile.
    QPointer<QWidget> m_focusBeforeDisabling;
    QPointer<QWidget> m_focusAfterDisabling;
    VolumeQuery m_volumeQuery;
    movra::NumberSeparators m_separators;
};
