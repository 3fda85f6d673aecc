/*
 * Draws a caption in a box and, with AutoSize on, fits the box to the caption. Changes of caption,
 * font or wrapping lead to AdjustBounds, which measures through the same DoDrawText that Paint
 * draws with, so both see the same text. Fitting waits for the first Polish event, and a held
 * label only notes that a fit is due. A separate pass over a form widens labels that do not fit
 * themselves.
 */
#include "platform/label.h"

#include "platform/tfont.h"

#include <QEvent>
#include <QFontMetrics>
#include <QImage>
#include <QRegularExpression>
#include <QSize>

#include <algorithm>

TCustomLabel::TCustomLabel(QWidget *parent)
    : TGraphicControl(parent)
{
    SetOpaque(true);
    resize(65, 17);
}

void TCustomLabel::setAlignment(TAlignment alignment)
{
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    Invalidate();
}

void TCustomLabel::setAutoSize(bool autoSize)
{
    if (autoSize == m_autoSize)
        return;
    m_autoSize = autoSize;
    AdjustBounds();
}

void TCustomLabel::setShowAccelChar(bool show)
{
    if (show == m_showAccelChar)
        return;
    m_showAccelChar = show;
    AdjustBounds();
    Invalidate();
}

void TCustomLabel::setTransparent(bool transparent)
{
    if (transparent == m_transparent)
        return;
    m_transparent = transparent;
    SetOpaque(!transparent);
    Invalidate();
}

void TCustomLabel::setWordWrap(bool wordWrap)
{
    if (wordWrap == m_wordWrap)
        return;
    m_wordWrap = wordWrap;
    AdjustBounds();
    Invalidate();
}

unsigned TCustomLabel::TextFlags() const
{
    // Indexed by TAlignment, so the order must follow that enum: left, right, centre.
    static constexpr unsigned AlignmentFlags[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
    unsigned flags = DT_EXPANDTABS | AlignmentFlags[m_alignment];
    if (m_wordWrap)
        flags |= DT_WORDBREAK;
    if (!m_showAccelChar)
        flags |= DT_NOPREFIX;
    return flags;
}

QString TCustomLabel::DisplayText() const
{
    QString text = Caption();
    if (text.isEmpty() || (m_showAccelChar && text == QLatin1String("&")))
        text += QLatin1Char(' ');
    return text;
}

void TCustomLabel::DoDrawText(TCanvas &canvas, QRect &rect, unsigned flags) const
{
    canvas.DrawText(DisplayText(), rect, flags);
}

void TCustomLabel::Paint()
{
    TCanvas &canvas = Canvas();
    QRect rect(0, 0, width(), height());
    if (!m_transparent) {
        canvas.Brush.Color = Color();
        canvas.Brush.Style = bsSolid;
        canvas.FillRect(rect);
    }
    canvas.Brush.Style = bsClear;
    canvas.Font = Font();
    // Set after the font assignment, which would overwrite it.
    if (!isEnabled())
        canvas.Font.Color = clGrayText;
    DoDrawText(canvas, rect, TextFlags());
}

void TCustomLabel::TextChanged()
{
    AdjustBounds();
    Invalidate();
}

void TCustomLabel::FontChanged()
{
    AdjustBounds();
    Invalidate();
}

bool TCustomLabel::event(QEvent *event)
{
    // A form's stored sizes were fitted to the faces it was laid out in and stay as they are, but
    // where the stand-in face is wider the loaded label grows, so that no caption is clipped.
    if (event->type() == QEvent::Polish && !m_loaded) {
        m_loaded = true;
        AdjustBounds(FitMode::GrowOnly);
    }
    return TGraphicControl::event(event);
}

void TCustomLabel::Hold(bool hold)
{
    if (hold == m_held)
        return;
    m_held = hold;
    setUpdatesEnabled(!hold);
    // Any number of changes while held leave one flag, so release costs one fit.
    if (!hold && m_fitPending) {
        m_fitPending = false;
        AdjustBounds();
    }
}

void TCustomLabel::AdjustBounds(FitMode mode)
{
    if (!m_autoSize || !m_loaded)
        return;
    if (m_held) {
        m_fitPending = true;
        return;
    }
    unsigned flags = DT_EXPANDTABS | DT_CALCRECT;
    if (m_wordWrap)
        flags |= DT_WORDBREAK;
    if (!m_showAccelChar)
        flags |= DT_NOPREFIX;
    // The size is part of the comparison, so a label resized from outside is measured again. The
    // colour is fixed to black so that it never makes two measures differ.
    Measure measure {Caption(), Font(), flags, size()};
    measure.Font.Color = clBlack;
    if (measure == m_fitted)
        return;
    QImage scratch(1, 1, QImage::Format_RGB32);
    TCanvas canvas(&scratch);
    canvas.Font = Font();
    // Starts from the present width, since wrapped text is measured against it.
    QRect rect(0, 0, width(), height());
    DoDrawText(canvas, rect, flags);
    if (mode == FitMode::GrowOnly) {
        if (rect.width() <= width() && rect.height() <= height())
            return;
        // Each side takes the larger value: text of 80 x 15 in a 65 x 17 label gives 80 x 17.
        rect.setSize(rect.size().expandedTo(size()));
    }
    int left = x();
    // Keeps the right edge in place: at x 100, a width going from 65 to 80 gives 100 + 65 - 80 =
    // 85, and both end at 165.
    if (m_alignment == taRightJustify)
        left += width() - rect.width();
    setGeometry(left, y(), rect.width(), rect.height());
    // Taken after the resize, because the next call compares against the actual size.
    measure.Size = size();
    m_fitted = measure;
}

void WidenLabelsToTheirCaptions(QWidget *form)
{
    for (TCustomLabel *label : form->findChildren<TCustomLabel *>()) {
        if (label->AutoSize() && !label->WordWrap())
            continue;
        const QFontMetrics metrics(ToQFont(label->Font()));
        int width = 0;
        for (const QString &line : label->Caption().split(QLatin1Char('\n'))) {
            QString shown = line;
            // Drops each "&" that no other "&" follows: "&File" gives "File" and "A&&B" gives
            // "A&B".
            if (label->ShowAccelChar())
                shown.remove(QRegularExpression(QStringLiteral("&(?!&)")));
            width = std::max(width, metrics.horizontalAdvance(shown));
        }
        QRect bounds = label->geometry();
        if (width <= bounds.width())
            continue;
        const int room = label->parentWidget() ? label->parentWidget()->width() : width;
        width = std::min(width, room);
        const int grow = width - bounds.width();
        if (label->Alignment() == TCustomLabel::taRightJustify)
            bounds.setLeft(bounds.left() - grow);
        else if (label->Alignment() == TCustomLabel::taCenter)
            bounds.adjust(-(grow / 2), 0, grow - grow / 2, 0);
        else
            bounds.setRight(bounds.right() + grow);
        // Kept within the parent, shifted rather than cut.
        if (bounds.left() < 0)
            bounds.moveLeft(0);
        // QRect::right() is the last column inside, hence room - 1. The width is at most room by
        // now, so this shift cannot push the left edge below 0.
        if (bounds.right() >= room)
            bounds.moveRight(room - 1);
        label->setGeometry(bounds);
    }
}
