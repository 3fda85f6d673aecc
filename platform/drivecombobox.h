#pragma once

#include <QComboBox>
#include <QList>
#include <QString>

class QFocusEvent;

// A list of the volumes the user can pick, each shown by a text of its own and known by the
// root directory where it is mounted. The program hands it the list; the box knows nothing of
// how volumes are found.
//
// OnChange is emitted whenever the selected volume changes, by the user or by SetVolumeRoot;
// OnExit when the keyboard focus leaves the box for another control of the window (not when its
// own list pops up or another window is activated).
class TDriveComboBox : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(QString Hint READ Hint WRITE setHint)

public:
    struct TVolumeEntry
    {
        QString Root;
        QString Text;
    };

    explicit TDriveComboBox(QWidget *parent = nullptr);

    // Replaces the list. The selection stays on the same root when it is still listed, else
    // moves to the first entry; OnChange is emitted only if the selected root changed.
    void SetVolumes(const QList<TVolumeEntry> &volumes);
    // The root of the selected volume; empty while the list is empty.
    QString VolumeRoot() const;
    // Selects the volume with this root; returns false, changing nothing, when it is not listed.
    bool SetVolumeRoot(const QString &root);

    QString Hint() const { return m_hint; }
    void setHint(const QString &hint);

signals:
    void OnChange();
    void OnExit();

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    QString m_hint;
    bool m_filling = false;
};
