#include "platform/drivecombobox.h"

#include "platform/control.h"
#include "platform/trueface.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCursor>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QWheelEvent>

#include <algorithm>

TDriveComboBox::TDriveComboBox(QWidget *parent)
    : QComboBox(parent)
{
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // A wheel turned over the box on its way elsewhere must not pick another volume.
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            emit OnChange();
    });
}

void TDriveComboBox::paintEvent(QPaintEvent *)
{
    PaintThroughTrueColor(this, [this](QImage &face) {
        QStylePainter painter(&face, this);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::Text));
        QStyleOptionComboBox option;
        initStyleOption(&option);
        // The box with the focus shows it however the focus came, also the focus it has when
        // its window first shows, before any key moved it.
        if (hasFocus())
            option.state |= QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    });
}

void TDriveComboBox::changeEvent(QEvent *event)
{
    QComboBox::changeEvent(event);
    // The list is drawn by Qt's item view, straight to the screen: it keeps the box's face and
    // size but with antialiasing, which every colour depth draws alike.
    if (event->type() == QEvent::FontChange && view()) {
        QFont listFont = font();
        listFont.setStyleStrategy(QFont::PreferDefault);
        view()->setFont(listFont);
    }
}

void TDriveComboBox::wheelEvent(QWheelEvent *event)
{
    // Only the box that has the focus steps through its list; the wheel otherwise goes by.
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

void TDriveComboBox::SetVolumes(const QList<TVolumeEntry> &volumes)
{
    const QByteArray previous = VolumeRoot();
    m_filling = true;
    clear();
    int selected = volumes.isEmpty() ? -1 : 0;
    for (const TVolumeEntry &volume : volumes) {
        if (volume.Root == previous)
            selected = count();
        addItem(volume.Text, volume.Root);
    }
    setCurrentIndex(selected);
    m_filling = false;
    if (VolumeRoot() != previous)
        emit OnChange();
}

void TDriveComboBox::SetVolumeSource(VolumeSource source)
{
    m_source = std::move(source);
}

QList<TDriveComboBox::TVolumeEntry> TDriveComboBox::Volumes() const
{
    QList<TVolumeEntry> volumes;
    for (int i = 0; i < count(); ++i)
        volumes.append({itemData(i).toByteArray(), itemText(i)});
    return volumes;
}

QByteArray TDriveComboBox::VolumeRoot() const
{
    return currentData().toByteArray();
}

int TDriveComboBox::IndexOf(const QByteArray &root) const
{
    for (int i = 0; i < count(); ++i) {
        if (itemData(i).toByteArray() == root)
            return i;
    }
    return -1;
}

bool TDriveComboBox::SetVolumeRoot(const QByteArray &root)
{
    const int index = IndexOf(root);
    if (index < 0)
        return false;
    setCurrentIndex(index);
    return true;
}

void TDriveComboBox::setHint(const QString &hint)
{
    m_hint = hint.left(TGraphicControl::MaxTextLength);
    setToolTip(TGraphicControl::ShortHint(m_hint));
}

void TDriveComboBox::showPopup()
{
    if (m_source)
        SetVolumes(m_source());
    QComboBox::showPopup();
    // The list drops below the box, as a drive list does, where some styles lay it over the box
    // with the selected entry on it; above the box only where the screen has no room below.
    if (QWidget *popup = view() ? view()->window() : nullptr; popup && popup != window()) {
        QPoint at = mapToGlobal(QPoint(0, height()));
        if (const QScreen *shown = screen()) {
            const QRect room = shown->availableGeometry();
            if (at.y() + popup->height() > room.bottom() + 1)
                at.setY(mapToGlobal(QPoint(0, 0)).y() - popup->height());
            at.setX(std::clamp(
                at.x(), room.left(), std::max(room.left(), room.right() + 1 - popup->width())));
        }
        popup->move(at);
    }
    // The list opens on the selected volume; a list that opens under a pointer that stands still
    // gets a move from the window system, which would highlight the row under it instead.
    m_pointerAtOpen = QCursor::pos();
    if (!m_viewWatched) {
        view()->viewport()->installEventFilter(this);
        m_viewWatched = true;
    }
    view()->setCurrentIndex(model()->index(currentIndex(), modelColumn(), rootModelIndex()));
}

bool TDriveComboBox::eventFilter(QObject *watched, QEvent *event)
{
    if (view() && watched == view()->viewport() && event->type() == QEvent::MouseMove
        && m_pointerAtOpen) {
        if (static_cast<QMouseEvent *>(event)->globalPosition().toPoint() == *m_pointerAtOpen)
            return true;
        m_pointerAtOpen.reset();
    }
    return QComboBox::eventFilter(watched, event);
}

void TDriveComboBox::focusOutEvent(QFocusEvent *event)
{
    QComboBox::focusOutEvent(event);
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;
    // Only a control of the same window that takes the focus is leaving the box: the box's own
    // list, a window of another program and a focus that goes nowhere are not.
    const QWidget *next = QApplication::focusWidget();
    if (!next || next == this || next->window() != window() || (view() && view()->isVisible()))
        return;
    emit OnExit();
}
