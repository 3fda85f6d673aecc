#pragma once

#include "platform/label.h"

#include <QtGlobal>

// A label whose caption looks embossed. Before the caption itself, two copies of it are drawn in
// the button colours, one a pixel down and to the right and one a pixel up and to the left: raised
// puts the shadow below right and the highlight above left, recessed (the default) the other way
// round, and tsNone draws no copies. All three drawings share the flags and the size of the
// rectangle, so the copies follow the caption's line breaks and alignment exactly; they are cut
// where they pass the label's bounds.
//
// Painting always breaks lines at words, whatever WordWrap says (WordWrap steers only the
// automatic sizing). A disabled label still draws both copies; only the caption turns
// clGrayText. Everything else is the standard label's.
class TRzLabel : public TLabel
{
    Q_OBJECT
    Q_PROPERTY(TTextStyle TextStyle READ TextStyle WRITE setTextStyle)

public:
    enum TTextStyle : quint8 { tsNone, tsRaised, tsRecessed };
    Q_ENUM(TTextStyle)

    explicit TRzLabel(QWidget *parent = nullptr);

    // A change invalidates the label: it is drawn anew in a later event-loop pass.
    TTextStyle TextStyle() const { return m_textStyle; }
    void setTextStyle(TTextStyle style);

protected:
    void Paint() override;

private:
    TTextStyle m_textStyle = tsRecessed;
};
