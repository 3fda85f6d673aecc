#pragma once

#include "core/numberformat.h"
#include "core/scantotals.h"
#include "core/volume.h"
#include "core/walk.h"

#include <QString>
#include <QWidget>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Ui {
class TMovraForm1;
}

class TLabel;
class TNeatoMeter;
class TWinEnv;

// The analyser's main window. It reads the selected volume's geometry, walks the volume on the
// user-interface thread while it pumps the window's events, and shows the slack of every cluster
// size as it goes. The controls come from the form (movrawin.ui); the window only wires them.
//
// Where a drive letter named the volume, the mount root of the volume selected in the drive box
// does (VolumeRoot).
class TMovraForm1 : public QWidget
{
    Q_OBJECT

public:
    explicit TMovraForm1(QWidget *parent = nullptr);
    ~TMovraForm1() override;

    // The geometry query of ReadVolumeInfo, given the volume root; core's QueryVolume unless set.
    using VolumeQuery = std::function<std::optional<movra::VolumeGeometry>(const std::string &)>;
    void SetVolumeQuery(VolumeQuery query);

    // How a scan shares the thread with the window: the events are processed whenever
    // pumpInterval has passed since the last time (at the next directory entry), and the bars
    // are drawn with the latest refresh whenever paintInterval has passed since they last were.
    // Drawing the bars costs far more than walking the files between two refreshes, so they
    // are drawn at a display's pace, not at every refresh. Zero for both processes the events
    // at every entry and draws every refresh before the next file is counted.
    void SetScanPacing(
        std::chrono::milliseconds pumpInterval, std::chrono::milliseconds paintInterval);

    // The totals of the current or last scan.
    const movra::ScanTotals &Totals() const { return m_totals; }
    // The volume's own row, 0 to 6: 0 until a query matches a row, then kept through queries that
    // fail or match no row.
    int CurrentRow() const { return m_currentRow; }
    // The capacity of the last volume whose query succeeded, 0 before any.
    int64_t Capacity() const { return m_capacity; }
    // The mount root the last volume read was taken from.
    QString VolumeRoot() const { return m_volumeRoot; }
    // True from the start of DoScan until it returns.
    bool Scanning() const { return m_scanning; }
    // What the last walk could not read and whether it was cancelled.
    const movra::WalkReport &LastWalk() const { return m_lastWalk; }

public slots:
    void DoScan();
    void InitMsg();
    void DriveChange();
    void DoCancel();
    void ExitButtonClick();
    void ShowHelp();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    class ScanPump;

    void AddMarkerFont();
    void InitClusterTable();
    void ReadVolumeInfo();
    void ClearGauges();
    void SetGaugeHints(bool allRowsAlike);
    void BlinkStatus();
    void ShowRow(TNeatoMeter *gauge, movra::Int128 slack, double percent);
    void UpdateDisplay();
    void DrawTotals();
    void FinishDisplay();
    void ResetDisplay();
    void ScanDir(const QString &path);

    void HoldDisplay(bool hold);
    void FillDriveBox();
    void SetScanCommandsEnabled(bool enabled);
    void ShowUnreadableFolders(int64_t count);
    QString Formatted(int64_t value) const;
    TNeatoMeter *NumberedGauge(int number);
    TLabel *RowLabel(const char *prefix, int row);

    std::unique_ptr<Ui::TMovraForm1> ui;
    TWinEnv *WinEnv = nullptr;
    std::array<TNeatoMeter *, movra::RowCount> m_rowGauges {};

    uint16_t m_blinkIndex = 1;
    int m_currentRow = 0;
    QString m_volumeRoot;
    movra::ScanTotals m_totals;
    int64_t m_capacity = 0;
    std::atomic<bool> m_cancelled {false};

    bool m_scanning = false;
    // Set when a refresh has written the held display, which has not drawn it yet.
    bool m_displayChanged = false;
    std::chrono::milliseconds m_pumpInterval {10};
    std::chrono::milliseconds m_paintInterval {100};
    bool m_closeAfterScan = false;
    movra::WalkReport m_lastWalk;
    VolumeQuery m_volumeQuery;
    movra::NumberSeparators m_separators;
};
