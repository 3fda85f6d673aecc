#pragma once

#include "platform/tcolor.h"

#include <QWidget>

// A container that fills its bounds with its colour (clBtnFace unless set) and frames them with
// an outer and an inner bevel, each BevelWidth pixels wide: raised is light on the top and left
// edges and dark on the bottom and right ones, lowered the other way round. Controls placed on it
// take its colour while their ParentColor is on, and the form's font through it. It shows no
// caption.
//
// It paints only the part that needs it, straight onto the window: a label that changes on a
// large panel costs the label's area, not the panel's.
class TPanel : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int Color READ Color WRITE setColor)
    Q_PROPERTY(TPanelBevel BevelOuter READ BevelOuter WRITE setBevelOuter)
    Q_PROPERTY(TPanelBevel BevelInner READ BevelInner WRITE setBevelInner)
    Q_PROPERTY(int BevelWidth READ BevelWidth WRITE setBevelWidth)

public:
    enum TPanelBevel { bvNone, bvLowered, bvRaised };
    Q_ENUM(TPanelBevel)

    explicit TPanel(QWidget *parent = nullptr);

    TColor Color() const { return m_color; }
    void setColor(int color);
    TPanelBevel BevelOuter() const { return m_bevelOuter; }
    void setBevelOuter(TPanelBevel bevel);
    TPanelBevel BevelInner() const { return m_bevelInner; }
    void setBevelInner(TPanelBevel bevel);
    // At least 1; smaller values are ignored.
    int BevelWidth() const { return m_bevelWidth; }
    void setBevelWidth(int width);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TColor m_color = clBtnFace;
    TPanelBevel m_bevelOuter = bvRaised;
    TPanelBevel m_bevelInner = bvNone;
    int m_bevelWidth = 1;
};
