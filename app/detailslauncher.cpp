/*
 * Turns clicks, keys and context menus on the main window's rows into details windows, and holds
 * the figures those windows show. The event filter finds the row of a control with RowOf and
 * passes it to Open, which makes or reuses that row's window. The figures live in m_details:
 * ScanStarting empties it and hands out a courier, Deliver or ShowSaved fills it, and Invalidate
 * empties it again. Details are shared as const and replaced as a whole, not altered, so what an
 * open window holds does not change under it.
 */
#include "app/detailslauncher.h"

#include "app/background.h"
#include "app/escaped.h"
#include "app/fitson.h"
#include "core/mounts.h"
#include "core/textescape.h"
#include "platform/control.h"
#include "platform/messagedlg.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// The volume as the caption names it: its mount root and the type of the mount there now, by
// the mount table alone.
QString VolumeName(const std::string &root)
{
    QString name = Escaped(root);
    const std::vector<movra::MountedVolume> mounts = movra::ListAllMounts();
    // Searched from the end, so that where several mounts share a root the one listed last gives
    // the type. With no match the name is the root alone.
    for (auto mount = mounts.rbegin(); mount != mounts.rend(); ++mount) {
        if (mount->Root == root) {
            name += QStringLiteral(" [") + Escaped(mount->FsType) + QLatin1Char(']');
            break;
        }
    }
    return name;
}

} // namespace

DetailsLauncher::DetailsLauncher(
    QWidget *mainWindow, const std::array<RowControls, movra::RowCount> &rows, QWidget *keepFocus)
    : QObject(mainWindow)
    , m_mainWindow(mainWindow)
    , m_rows(rows)
    , m_keepFocus(keepFocus)
{
    for (const RowControls &row : m_rows) {
        // Either control of a row may be null; it is then left out here, and the row works through
        // the other.
        for (QWidget *control : {row.SizeLabel, row.Gauge}) {
            if (control) {
                control->installEventFilter(this);
                // With this policy Qt sends the request for a menu as a ContextMenu event, which
                // eventFilter waits for.
                control->setContextMenuPolicy(Qt::DefaultContextMenu);
            }
        }
    }
}

DetailsLauncher::~DetailsLauncher()
{
    // Calls of a running scan may still be queued; withdrawing drops them before the object they
    // would reach is gone.
    if (m_courier)
        m_courier->Withdraw();
}

std::shared_ptr<Courier> DetailsLauncher::ScanStarting()
{
    // Must come before the new courier is stored, since it withdraws the one still held in
    // m_courier.
    Invalidate();
    m_whyNone.clear();
    // A copy stays here so that Invalidate can cut the scan off later, while the scan holds its
    // own.
    m_courier = Courier::Create(this);
    return m_courier;
}

void DetailsLauncher::Deliver(std::vector<movra::BreakdownResult> rows,
    const movra::WalkReport &report, const std::string &root,
    const std::optional<movra::VolumeGeometry> &geometry)
{
    // The rows are read by index below, so a list of another length is dropped as a whole and the
    // details stay as they were.
    if (rows.size() != size_t(movra::RowCount))
        return;
    auto details = std::make_shared<ScanDetails>();
    details->Volume = VolumeName(root);
    for (int row = 0; row < movra::RowCount; ++row)
        details->Rows[size_t(row)] = std::move(rows[size_t(row)]);
    details->Copy = std::make_shared<CopyFiguresSource>(root);
    details->Root = root;
    details->Partial = report.Cancelled;
    details->UnreadableDirs = report.UnreadableDirs();
    details->DiskRead = report.DiskRead;
    details->Disk = report.Disk;
    // Without a geometry the unit keeps its default. With one, its Bytes are replaced by the
    // cluster size.
    if (geometry) {
        details->Unit = geometry->Unit;
        details->Unit.Bytes = geometry->ClusterSize;
    }
    // Published once it is complete. Windows still open from before were marked out of date by
    // ScanStarting and take these figures when Open is called for their row.
    m_details = std::move(details);
    m_whyNone.clear();
}

void DetailsLauncher::ShowSaved(std::shared_ptr<const ScanDetails> details)
{
    // Also withdraws the courier of a scan under way, whose late delivery would otherwise replace
    // the saved figures.
    Invalidate();
    m_whyNone.clear();
    m_details = std::move(details);
}

void DetailsLauncher::Invalidate()
{
    if (m_courier) {
        m_courier->Withdraw();
        m_courier.reset();
    }
    // Gives up this object's share alone; a window that holds the details keeps them alive.
    // m_whyNone is left as it is, and callers that start afresh clear it themselves.
    m_details.reset();
    for (const QPointer<TDetailsForm> &window : m_windows) {
        if (window)
            window->MarkOutOfDate();
    }
}

TDetailsForm *DetailsLauncher::Open(int row)
{
    if (row < 0 || row >= movra::RowCount)
        return nullptr;
    if (!m_details) {
        if (!m_whyNone.isEmpty())
            MessageDlg(m_whyNone, mtInformation, mbOK, 0);
        return nullptr;
    }
    // A reference, so that the assignment below fills the slot. The QPointer turns null when its
    // window is deleted, and the next Open then makes a new one.
    QPointer<TDetailsForm> &window = m_windows[size_t(row)];
    if (!window) {
        window = new TDetailsForm(m_details, row, RowName(row), m_mainWindow);
        // Done for a new window alone, so that one the user has moved stays where it is.
        PlaceBesideMainWindow(window, row);
    } else if (window->OutOfDate()) {
        window->SetDetails(m_details);
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

// A row's window opens over the main window, each row a step further down and to the right, so
// that several stay apart and none lands in a corner of the screen far from the rows it explains.
void DetailsLauncher::PlaceBesideMainWindow(QWidget *window, int row) const
{
    // Row 0 opens 28 pixels in from the main window's corner, row 6 opens 196.
    const int step = 28 * (row + 1);
    QPoint at = m_mainWindow->frameGeometry().topLeft() + QPoint(step, step);
    if (const QScreen *screen = m_mainWindow->screen()) {
        const QRect room = screen->availableGeometry();
        // Keeps the window on the screen: with a left edge of 0, a right edge of 1919 and a width
        // of 600, x ends at 1319 at most. The inner max keeps the upper limit from falling below
        // the lower one, which std::clamp requires; a window wider than the screen starts at its
        // left edge.
        at.setX(
            std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - window->width())));
        at.setY(
            std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - window->height())));
    }
    window->move(at);
}

QString DetailsLauncher::RowName(int row) const
{
    const TGraphicControl *label =
        qobject_cast<const TGraphicControl *>(m_rows[size_t(row)].SizeLabel);
    return label ? label->Caption() : QString();
}

void DetailsLauncher::CloseAll()
{
    for (const QPointer<TDetailsForm> &window : m_windows) {
        if (window)
            window->close();
    }
}

std::unique_ptr<QMenu> DetailsLauncher::RowMenu(int row)
{
    // The caller owns the menu. The main window is its parent too, but a QObject deleted earlier
    // takes itself off its parent's list.
    auto menu = std::make_unique<QMenu>(m_mainWindow);
    QAction *action = menu->addAction(tr("&Where is the slack at %1?").arg(RowName(row)));
    // Without figures the command is greyed out, so the reason in m_whyNone is told on a
    // double-click or Enter, not from here.
    action->setEnabled(m_details != nullptr);
    // The row is captured by value because the menu outlives this call.
    connect(action, &QAction::triggered, this, [this, row] { Open(row); });
    if (ExtendRowMenu)
        ExtendRowMenu(*menu);
    return menu;
}

int DetailsLauncher::RowOf(QObject *control) const
{
    for (int row = 0; row < movra::RowCount; ++row) {
        if (m_rows[size_t(row)].SizeLabel == control || m_rows[size_t(row)].Gauge == control)
            return row;
    }
    return -1;
}

void DetailsLauncher::FocusRow(int row)
{
    // Lets the arrow keys pass row -1 or one past the last: the focus then stays where it is.
    if (row < 0 || row >= movra::RowCount)
        return;
    if (QWidget *gauge = m_rows[size_t(row)].Gauge)
        gauge->setFocus(Qt::OtherFocusReason);
}

void DetailsLauncher::PaintFocus(QWidget *gauge)
{
    // The classic dotted frame, inside the gauge's bevel so that it shows on the bar and leaves
    // the row's layout; drawn inverting, so that it shows on the red of the bar and on white.
    QPainter painter(gauge);
    // Exclusive or with white flips the colour beneath: white turns black and pure red turns cyan.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    QPen pen(Qt::white, 1, Qt::CustomDashLine);
    pen.setDashPattern({1, 1});
    painter.setPen(pen);
    // drawRect with a pen of one pixel reaches one pixel beyond the rectangle to the right and
    // below, hence 5 there and 4 on the other sides. A gauge 100 wide gets its frame from x = 4 to
    // 95, four pixels in on both sides.
    painter.drawRect(gauge->rect().adjusted(4, 4, -5, -5));
}

// Returning true ends the event here; the cases that break let the control handle it as well.
bool DetailsLauncher::eventFilter(QObject *watched, QEvent *event)
{
    const int row = RowOf(watched);
    if (row < 0)
        return QObject::eventFilter(watched, event);
    QWidget *gauge = m_rows[size_t(row)].Gauge;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // Leaving the drive box clears the results, which a click on a row must not do.
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton
            && !(m_keepFocus && m_keepFocus->hasFocus()))
            FocusRow(row);
        break;
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            Open(row);
            return true;
        }
        break;
    case QEvent::ContextMenu: {
        // exec returns when the menu has closed, so the menu can be freed at the end of this
        // block.
        const std::unique_ptr<QMenu> menu = RowMenu(row);
        menu->exec(static_cast<QContextMenuEvent *>(event)->globalPos());
        return true;
    }
    case QEvent::KeyPress:
        // Keys count on the gauge alone, since FocusRow gives the focus to it and not to the size
        // label.
        if (watched == gauge) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                Open(row);
                return true;
            }
            if (key == Qt::Key_Up || key == Qt::Key_Down) {
                // Consumed at the first and last row too, where FocusRow does nothing.
                FocusRow(row + (key == Qt::Key_Up ? -1 : 1));
                return true;
            }
        }
        break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        // The frame depends on the focus, so the gauge must be repainted when it comes or goes.
        if (watched == gauge)
            gauge->update();
        break;
    case QEvent::Paint:
        // Calling event() directly goes round the event filters, so this does not call itself
        // again. It goes through QObject because QWidget declares event() protected.
        if (watched == gauge && gauge->hasFocus()) {
            // The gauge draws itself first; the focus frame goes on top.
            static_cast<QObject *>(gauge)->event(event);
            // A painter may be opened on a widget just while its paint event is handled, so the
            // frame is drawn here and not on the change of focus. Returning true keeps the gauge
            // from painting a second time over it.
            PaintFocus(gauge);
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
