#pragma once

#include "platform/control.h"

#include <QImage>
#include <QString>

// The standard image control: shows a picture at its top-left corner, or stretched to its bounds
// (nearest pixel, no smoothing: a stretch drops or repeats whole rows and columns). Where the
// picture leaves the bounds uncovered, what lies beneath shows. A left-button press released over
// the control is a click (OnClick); a disabled image takes no clicks.
class TImage : public TGraphicControl
{
    Q_OBJECT
    Q_PROPERTY(QString Picture READ Picture WRITE setPicture)
    Q_PROPERTY(bool Stretch READ Stretch WRITE setStretch)

public:
    explicit TImage(QWidget *parent = nullptr);

    // The file or resource path the picture was loaded from. A path that names no readable image
    // is kept, and the control shows nothing.
    QString Picture() const { return m_picturePath; }
    void setPicture(const QString &path);
    // The picture as loaded, in 32-bit colour; null when there is none.
    const QImage &PictureImage() const { return m_picture; }

    // Off by default: the picture keeps its own size.
    bool Stretch() const { return m_stretch; }
    void setStretch(bool stretch);

signals:
    void OnClick();

protected:
    void Paint() override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_picturePath;
    QImage m_picture;
    bool m_stretch = false;
    bool m_pressed = false;
};
