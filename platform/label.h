#pragma once

#include "platform/control.h"

#include <QRect>

// The label's behaviour without its published properties, the base of the standard label and of
// the labels that draw their captions their own way: a windowless control that shows its caption in
// its font, aligned left, right or centred within its bounds. Unless ShowAccelChar is off, "&"
// underlines the next letter (and "&&" shows one "&"). A transparent label draws only its text over
// what lies beneath; an opaque one first fills its bounds with its colour.
//
// With AutoSize on (the default) a change of caption, font or WordWrap fits the bounds to the
// text: a right-aligned label keeps its right edge, any other keeps its left edge. With WordWrap
// the text wraps at the current width and the height follows the lines. The bounds a form gives
// are kept until the label is first polished (shown), as a stored form's sizes are authoritative
// while it loads.
//
// A new label is 65 x 17 pixels, opaque, auto-sized, left-aligned, without word wrapping, and
// shows accelerator characters.
class TCustomLabel : public TGraphicControl
{
    Q_OBJECT

public:
    enum TAlignment { taLeftJustify, taRightJustify, taCenter };
    Q_ENUM(TAlignment)

    explicit TCustomLabel(QWidget *parent = nullptr);

    TAlignment Alignment() const { return m_alignment; }
    void setAlignment(TAlignment alignment);
    bool AutoSize() const { return m_autoSize; }
    void setAutoSize(bool autoSize);
    bool ShowAccelChar() const { return m_showAccelChar; }
    void setShowAccelChar(bool show);
    bool Transparent() const { return m_transparent; }
    void setTransparent(bool transparent);
    bool WordWrap() const { return m_wordWrap; }
    void setWordWrap(bool wordWrap);

    // A held label takes caption and font changes but neither draws nor fits its bounds;
    // released, it fits them once to the latest caption and draws. For a counter that changes
    // far more often than the screen can show.
    void Hold(bool hold);
    bool Held() const { return m_held; }

protected:
    void Paint() override;
    void TextChanged() override;
    void FontChanged() override;
    bool event(QEvent *event) override;

    // The DrawText flags of the alignment, tab expansion, word wrapping and accelerator setting.
    unsigned TextFlags() const;
    // The caption as it is drawn: an empty caption (or a lone "&") is given one space, so that an
    // auto-sized label keeps a line's height.
    QString DisplayText() const;
    // Draws the caption into rect with the canvas's current font and colour; with DT_CALCRECT in
    // flags it only measures, setting rect's right and bottom edges.
    void DoDrawText(TCanvas &canvas, QRect &rect, unsigned flags) const;

private:
    enum class FitMode { Exact, GrowOnly };
    void AdjustBounds(FitMode mode = FitMode::Exact);

    // What the bounds were last fitted to: a colour change, as the blinking of a status label
    // makes, needs no new measurement.
    struct Measure
    {
        QString Text;
        TFont Font;
        unsigned Flags = 0;
        QSize Size;
        bool operator==(const Measure &other) const = default;
    };

    TAlignment m_alignment = taLeftJustify;
    bool m_autoSize = true;
    bool m_showAccelChar = true;
    bool m_transparent = false;
    bool m_wordWrap = false;
    bool m_loaded = false;
    bool m_held = false;
    bool m_fitPending = false;
    Measure m_fitted;
};

// The standard label: TCustomLabel with its settings published.
class TLabel : public TCustomLabel
{
    Q_OBJECT
    Q_PROPERTY(TCustomLabel::TAlignment Alignment READ Alignment WRITE setAlignment)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE setAutoSize)
    Q_PROPERTY(bool ShowAccelChar READ ShowAccelChar WRITE setShowAccelChar)
    Q_PROPERTY(bool Transparent READ Transparent WRITE setTransparent)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE setWordWrap)

public:
    using TCustomLabel::TCustomLabel;
};

// Widens the labels of form whose bounds the caption does not set (AutoSize off, or word
// wrapping at the stored width) where a line of the caption is wider than them, as a
// translation's may be: a right-aligned label grows to the left, a centred one to both sides,
// any other to the right, never beyond its parent. Labels whose captions fit keep their bounds,
// so a form in the language it was laid out in stays as it was.
void WidenLabelsToTheirCaptions(QWidget *form);
