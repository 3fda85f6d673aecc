#include "platform/drivecombobox.h"

#include "platform/control.h"

#include <QFocusEvent>
#include <QSignalBlocker>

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
    const QString previous = VolumeRoot();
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

QString TDriveComboBox::VolumeRoot() const
{
    return currentData().toString();
}

bool TDriveComboBox::SetVolumeRoot(const QString &root)
{
    const int index = findData(root);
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

void TDriveComboBox::focusOutEvent(QFocusEvent *event)
{
    QComboBox::focusOutEvent(event);
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        emit OnExit();
}
