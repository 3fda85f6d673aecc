#pragma once

#include <QByteArray>
#include <QComboBox>
#include <QList>
#include <QPoint>
#include <QString>

#include <functional>
#include <optional>

class QFocusEvent;
class QWheelEvent;

// A list of the volumes the user can pick, each shown by a text of its own and known by the
// root directory where it is mounted, as bytes: a mount point's name need not be valid in any
// encoding. The program hands it the list, and may hand it a source that it asks again each time
// its list opens; the box knows nothing of how volumes are found.
//
// OnChange is emitted whenever the selected volume changes, by the user or by SetVolumeRoot;
// OnExit when the keyboard focus leaves the box for another control of the window (not when its
// own list pops up and closes again, nor when another window is activated).
class TDriveComboBox : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(QString Hint READ Hint WRITE setHint)

public:
    struct TVolumeEntry
    {
        QByteArray Root;
        QString Text;
    };
    using VolumeSource = std::function<QList<TVolumeEntry>()>;

    explicit TDriveComboBox(QWidget *parent = nullptr);

    // Replaces the list. The selection stays on the same root when it is still listed, else
    // moves to the first entry; OnChange is emitted only if the selected root changed.
    void SetVolumes(const QList<TVolumeEntry> &volumes);
    // Where the list comes from when it opens, so that volumes mounted meanwhile are offered;
    // none keeps the list as it was given.
    void SetVolumeSource(VolumeSource source);
    // The list as it stands.
    QList<TVolumeEntry> Volumes() const;
    // The root of the selected volume; empty while the list is empty.
    QByteArray VolumeRoot() const;
    // Selects the volume with this root; returns false, changing nothing, when it is not listed.
    bool SetVolumeRoot(const QByteArray &root);

    QString Hint() const { return m_hint; }
    void setHint(const QString &hint);

    void showPopup() override;

signals:
    void OnChange();
    void OnExit();

protected:
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int IndexOf(const QByteArray &root) const;

    QString m_hint;
    bool m_filling = false;
    VolumeSource m_source;
    // Where the pointer stood when the list opened, until it moves.
    std::optional<QPoint> m_pointerAtOpen;
    bool m_viewWatched = false;
};
