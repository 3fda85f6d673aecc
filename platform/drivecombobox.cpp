#include "platform/drivecombobox.h"

#include "platform/control.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>

TDriveComboBox::TDriveComboBox(QWidget *parent)
    : QComboBox(parent)
{
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            emit OnChange();
    });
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
