#pragma once

#include "core/volume.h"

#include "app/detailswindow.h"
#include "core/breakdown.h"
#include "core/scantotals.h"
#include "core/walk.h"

#include <QObject>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Courier;
class QMenu;
class QWidget;

// Opens the details windows from the rows of the main window: a double-click on a row's size
// label or bar, Enter on a row that has the focus (a click gives it), or "Where is the slack at
// 32K?" in the row's context menu. One window per row, several at once; they belong to the main
// window and close with it. What they show is the breakdown of the last scan, gathered in its
// walk; once a new scan begins or the main window clears its results, open windows keep their
// figures marked out of date, and a row opens nothing until the next scan has delivered.
class DetailsLauncher : public QObject
{
    Q_OBJECT

public:
    struct RowControls
    {
        QWidget *SizeLabel = nullptr;
        QWidget *Gauge = nullptr;
    };

    // keepFocus is a control whose loss of the focus means something (the drive box): a click on
    // a row gives the row no focus while it has it.
    DetailsLauncher(QWidget *mainWindow, const std::array<RowControls, movra::RowCount> &rows,
        QWidget *keepFocus);
    ~DetailsLauncher() override;

    // For the scan about to start: open windows go out of date, and the courier returned carries
    // the scan's breakdowns to Deliver. Any earlier scan's breakdowns are no longer taken.
    std::shared_ptr<Courier> ScanStarting();
    // The scan's breakdowns, one per row, for the volume at root, of the geometry given.
    void Deliver(std::vector<movra::BreakdownResult> rows, const movra::WalkReport &report,
        const std::string &root, const std::optional<movra::VolumeGeometry> &geometry);
    // Figures read from a saved scan in place of a scan's; none leaves the rows with nothing to
    // open. Open windows go out of date, as for a new scan.
    void ShowSaved(std::shared_ptr<const ScanDetails> details);
    // The main window no longer shows the last scan's results.
    void Invalidate();
    // The figures the rows open, of the last scan or saved scan; none when they have none.
    std::shared_ptr<const ScanDetails> Current() const { return m_details; }
    // Runs with a row's context menu before it shows, to add commands of the main window.
    std::function<void(QMenu &)> ExtendRowMenu;
    // Whether a row has figures to open.
    bool Available() const { return m_details != nullptr; }

    // Opens the row's window, or raises it and, if it is out of date, shows the latest figures.
    // None when no scan has delivered.
    // Why the last scan left no details to open, said when a row is opened instead of
    // nothing; a new scan, its details or a saved scan clear it.
    void SetWhyNone(const QString &reason) { m_whyNone = reason; }
    TDetailsForm *Open(int row);
    TDetailsForm *Window(int row) const { return m_windows[size_t(row)]; }
    void CloseAll();
    // The row's context menu, as a right click or the menu key shows it.
    std::unique_ptr<QMenu> RowMenu(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int RowOf(QObject *control) const;
    // The row's caption on the main window: "32K".
    QString RowName(int row) const;
    void FocusRow(int row);
    void PaintFocus(QWidget *gauge);
    void PlaceBesideMainWindow(QWidget *window, int row) const;

    QWidget *m_mainWindow;
    std::array<RowControls, movra::RowCount> m_rows;
    QPointer<QWidget> m_keepFocus;
    std::shared_ptr<const ScanDetails> m_details;
    std::shared_ptr<Courier> m_courier;
    QString m_whyNone;
    std::array<QPointer<TDetailsForm>, movra::RowCount> m_windows {};
};
