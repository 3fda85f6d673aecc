#pragma once

#include "platform/canvas.h"
#include "platform/tcolor.h"
#include "platform/tfont.h"
#include "platform/timers.h"

#include <QImage>
#include <QString>
#include <QWidget>

// The base of every custom control: a widget that draws through a TCanvas in its virtual Paint.
// The canvas draws on the control's face, an image of the control's size. Unless the control is
// opaque, every paint starts with the face holding what lies beneath the control (the parent's
// painting and the siblings below it), so that pixel reads, copies and raster operations see the
// real background; a control without a parent starts transparent. Properties follow the forms'
// conventions; the Q_PROPERTYs are what a .ui form sets, through setters named "set" + property
// name.
//
// Font and colour are inherited while ParentFont and ParentColor are true: from the nearest
// ancestor that is a TGraphicControl, or that carries a form font or colour (SetFormFont,
// SetFormColor), else the platform's default font and clBtnFace. Setting Font or one of the
// FontName, FontHeight, FontColor, FontStyle properties turns ParentFont off; setting Color turns
// ParentColor off.
class TGraphicControl : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(QString Hint READ Hint WRITE setHint)
    Q_PROPERTY(bool ShowHint READ ShowHint WRITE setShowHint)
    Q_PROPERTY(bool ParentShowHint READ ParentShowHint WRITE setParentShowHint)
    Q_PROPERTY(int Color READ Color WRITE setColor)
    Q_PROPERTY(bool ParentColor READ ParentColor WRITE setParentColor)
    Q_PROPERTY(bool ParentFont READ ParentFont WRITE setParentFont)
    Q_PROPERTY(QString FontName READ FontName WRITE setFontName)
    Q_PROPERTY(int FontHeight READ FontHeight WRITE setFontHeight)
    Q_PROPERTY(int FontColor READ FontColor WRITE setFontColor)
    Q_PROPERTY(int FontStyle READ FontStyle WRITE setFontStyle)

public:
    enum TBorderStyle { bsNone, bsSingle };
    Q_ENUM(TBorderStyle)

    // Texts longer than this are cut when they are stored.
    static constexpr int MaxTextLength = 255;

    explicit TGraphicControl(QWidget *parent = nullptr);
    ~TGraphicControl() override;

    // The control text. A change (and only a change) calls TextChanged.
    QString Caption() const { return m_caption; }
    void setCaption(const QString &caption);

    // "short|long": the part before the first "|" is the tooltip, with carriage returns (alone or
    // followed by a line feed) kept as line breaks.
    QString Hint() const { return m_hint; }
    void setHint(const QString &hint);
    static QString ShortHint(const QString &hint);
    static QString LongHint(const QString &hint);

    // Whether the hint shows. With ParentShowHint true the nearest ancestor's "ShowHint" property
    // decides (true when no ancestor has one).
    bool ShowHint() const;
    void setShowHint(bool show);
    bool ParentShowHint() const { return m_parentShowHint; }
    void setParentShowHint(bool parentShowHint);

    TFont Font() const;
    void setFont(const TFont &font);
    using QWidget::setFont;
    bool ParentFont() const { return m_parentFont; }
    void setParentFont(bool parentFont);
    QString FontName() const { return Font().Name; }
    void setFontName(const QString &name);
    int FontHeight() const { return Font().Height; }
    void setFontHeight(int height);
    int FontColor() const { return Font().Color; }
    void setFontColor(int color);
    int FontStyle() const { return Font().Style; }
    void setFontStyle(int style);

    TColor Color() const;
    void setColor(int color);
    bool ParentColor() const { return m_parentColor; }
    void setParentColor(bool parentColor);

    // The canvas of the control's face. Inside Paint it draws the frame being painted; outside,
    // what it draws is shown at the next event-loop pass and lasts until the next full paint.
    TCanvas &Canvas();

    // Paints at once, before returning (nothing while the control is hidden).
    void Repaint();
    // Marks the control for painting in a later event-loop pass.
    void Invalidate();
    // Paints what is marked, at once; here the whole control.
    void Update();

    // Runs a full paint into a new face image and returns it: what the control shows, untouched
    // pixels holding what lies beneath (transparent for a control without a parent). Works for
    // hidden controls; used by the gallery and tests.
    QImage DrawToImage();

    // Window timers; each tick calls WMTimer with the identifier.
    bool SetTimer(int id, int milliseconds);
    bool KillTimer(int id);

    // Whether the control covers its whole area, so the parent need not draw beneath it.
    bool Opaque() const { return m_opaque; }

protected:
    // Draws the control on Canvas(); the canvas starts each paint with the control's font, a solid
    // brush of its colour and the default pen. The base draws nothing.
    virtual void Paint();
    virtual void TextChanged();
    virtual void FontChanged();
    virtual void WMTimer(int id);

    void SetOpaque(bool opaque);

    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    void PaintFace();
    // Fills the face of a control that is not opaque with what its parent shows beneath it, so
    // that reading the face, copying from it and combining with it see the real background.
    void DrawWhatLiesBeneath();
    void PrepareCanvas();
    void UpdateToolTip();

    QString m_caption;
    QString m_hint;
    bool m_showHint = true;
    bool m_parentShowHint = true;
    TFont m_font;
    bool m_parentFont = true;
    TColor m_color = clWindow;
    bool m_parentColor = true;
    bool m_opaque = false;
    bool m_faceOnly = false;
    bool m_painting = false;
    QImage m_face;
    TCanvas m_canvas;
    TTimerSet m_timers;
};

// A form font or colour for the plain widgets (forms, panels) that controls inherit from.
void SetFormFont(QWidget *widget, const TFont &font);
void SetFormColor(QWidget *widget, TColor color);
