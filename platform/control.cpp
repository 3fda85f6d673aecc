/*
 * Paints a control into an image, the face, and copies that face to the screen. A paint event runs
 * PaintFace, which composes the background, resets the canvas and calls the virtual Paint; drawing
 * done outside a paint goes to the same face and is shown without calling Paint. Two flags steer
 * this: m_painting is set while Paint runs, and m_faceOnly tells paintEvent that the face is
 * already current. Inherited font, colour and hint visibility are looked up through the ancestors
 * at each read.
 */
#include "platform/control.h"

#include <QAccessible>
#include <QEvent>
#include <QPainter>
#include <QTimerEvent>
#include <QVariant>

#include <new>

namespace {

const char *const FormFontProperty = "TFont";

} // namespace

TGraphicControl::TGraphicControl(QWidget *parent)
    : QWidget(parent)
    , m_canvas(&m_face)
    , m_timers(this)
{
    m_canvas.OnChange = [this] {
        // Drawing outside a paint shows at the next pass, without painting the control anew.
        if (!m_painting) {
            // Without this flag paintEvent would run PaintFace, which clears the face and so
            // erases what was just drawn.
            m_faceOnly = true;
            update();
        }
    };
}

TGraphicControl::~TGraphicControl() = default;

void TGraphicControl::setCaption(const QString &caption)
{
    // Cutting before the comparison means that a longer text whose first 255 characters match the
    // stored caption is no change.
    const QString text = caption.left(MaxTextLength);
    if (text == m_caption) {
        return;
    }
    m_caption = text;
    TextChanged();
    // A screen reader reads the caption as the control's name, and announces its change.
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

QString TGraphicControl::ShortHint(const QString &hint)
{
    QString text = hint.section(QLatin1Char('|'), 0, 0);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QString TGraphicControl::LongHint(const QString &hint)
{
    // With "a|b|c" this gives "b|c", while ShortHint gives "a"; a hint without a bar is returned
    // whole by both.
    const int bar = static_cast<int>(hint.indexOf(QLatin1Char('|')));
    QString text = bar < 0 ? hint : hint.mid(bar + 1);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

void TGraphicControl::setHint(const QString &hint)
{
    m_hint = hint.left(MaxTextLength);
    UpdateToolTip();
}

bool TGraphicControl::ShowHint() const
{
    if (!m_parentShowHint) {
        return m_showHint;
    }
    for (const QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        const QVariant value = w->property("ShowHint");
        if (value.isValid()) {
            return value.toBool();
        }
    }
    return true;
}

void TGraphicControl::setShowHint(bool show)
{
    m_showHint = show;
    m_parentShowHint = false;
}

void TGraphicControl::setParentShowHint(bool parentShowHint)
{
    m_parentShowHint = parentShowHint;
}

void TGraphicControl::UpdateToolTip()
{
    setToolTip(ShortHint(m_hint));
}

TFont TGraphicControl::Font() const
{
    if (!m_parentFont) {
        return m_font;
    }
    for (const QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (const auto *control = qobject_cast<const TGraphicControl *>(w)) {
            // That control resolves its own inheritance, so the recursion takes over the rest of
            // the climb.
            return control->Font();
        }
        const QVariant value = w->property(FormFontProperty);
        if (value.canConvert<TFont>()) {
            return value.value<TFont>();
        }
    }
    return TFont();
}

void TGraphicControl::setFont(const TFont &font)
{
    const bool changed = m_parentFont || !(font == m_font);
    m_font = font;
    m_parentFont = false;
    if (changed) {
        FontChanged();
        Invalidate();
    }
}

void TGraphicControl::setParentFont(bool parentFont)
{
    if (parentFont == m_parentFont) {
        return;
    }
    if (!parentFont) {
        // Font() must run while m_parentFont is still true: it then returns the inherited font,
        // which becomes the control's own. The look stays the same, so no repaint is needed.
        m_font = Font();
        m_parentFont = false;
        return;
    }
    m_parentFont = true;
    FontChanged();
    Invalidate();
}

void TGraphicControl::setFontName(const QString &name)
{
    // Starting from the font in effect keeps the inherited height, colour and style; setFont then
    // ends the inheritance.
    TFont font = Font();
    font.Name = name;
    setFont(font);
}

void TGraphicControl::setFontHeight(int height)
{
    TFont font = Font();
    font.Height = height;
    setFont(font);
}

void TGraphicControl::setFontColor(int color)
{
    TFont font = Font();
    font.Color = color;
    setFont(font);
}

void TGraphicControl::setFontStyle(int style)
{
    TFont font = Font();
    font.Style = static_cast<TFontStyles>(style & (fsBold | fsItalic | fsUnderline | fsStrikeOut));
    setFont(font);
}

TColor TGraphicControl::Color() const
{
    if (!m_parentColor) {
        return m_color;
    }
    for (const QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        // An ancestor TGraphicControl answers with its resolved colour through its Color property,
        // a plain widget with what SetFormColor stored.
        const QVariant value = w->property("Color");
        if (value.isValid()) {
            return value.toInt();
        }
    }
    return clBtnFace;
}

void TGraphicControl::setColor(int color)
{
    const bool changed = m_parentColor || color != m_color;
    m_color = color;
    m_parentColor = false;
    if (changed) {
        Invalidate();
    }
}

void TGraphicControl::setParentColor(bool parentColor)
{
    if (parentColor == m_parentColor) {
        return;
    }
    if (!parentColor) {
        m_color = Color();
    }
    m_parentColor = parentColor;
    Invalidate();
}

TCanvas &TGraphicControl::Canvas()
{
    // While Paint runs the face must stay, or the frame drawn so far would be lost. Outside it, a
    // face of another size gives way to a transparent one.
    if (!m_painting && m_face.size() != size()) {
        m_face = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        m_face.fill(Qt::transparent);
        m_canvas.SetImage(&m_face);
    }
    return m_canvas;
}

void TGraphicControl::Repaint()
{
    // A pending face-only update would otherwise make paintEvent skip Paint.
    m_faceOnly = false;
    repaint();
}

void TGraphicControl::Invalidate()
{
    m_faceOnly = false;
    update();
}

void TGraphicControl::Update()
{
    Repaint();
}

QImage TGraphicControl::DrawToImage()
{
    PaintFace();
    return m_face.copy();
}

bool TGraphicControl::SetTimer(int id, int milliseconds)
{
    return m_timers.SetTimer(id, milliseconds);
}

bool TGraphicControl::KillTimer(int id)
{
    return m_timers.KillTimer(id);
}

void TGraphicControl::Paint() { }

void TGraphicControl::TextChanged()
{
    Invalidate();
}

void TGraphicControl::FontChanged() { }

void TGraphicControl::WMTimer(int) { }

void TGraphicControl::SetOpaque(bool opaque)
{
    m_opaque = opaque;
    setAttribute(Qt::WA_OpaquePaintEvent, opaque);
}

void TGraphicControl::PrepareCanvas()
{
    // These resets keep settings left by an earlier Paint, or by drawing outside one, from leaking
    // into this frame.
    m_canvas.SetImage(&m_face);
    m_canvas.Pen = TPen();
    m_canvas.Brush = TBrush {Color(), bsSolid};
    m_canvas.Font = Font();
    m_canvas.CopyMode = RasterOp::SrcCopy;
    m_canvas.SetClipRect(QRect());
    m_canvas.SetPenPos(QPoint());
    m_canvas.SetTextAlign(TA_LEFT | TA_TOP);
}

void TGraphicControl::PaintFace()
{
    if (m_face.size() != size()) {
        QImage face(size(), QImage::Format_ARGB32_Premultiplied);
        // QImage is also null for an empty size, so a 0 by 20 control passes without an exception.
        // Allocating into a local first leaves the old face in place on failure.
        if (face.isNull() && !size().isEmpty()) {
            throw std::bad_alloc();
        }
        m_face = std::move(face);
    }
    m_face.fill(Qt::transparent);
    if (!m_opaque) {
        DrawWhatLiesBeneath();
    }
    PrepareCanvas();
    // With the flag set, the canvas's OnChange asks for no update; otherwise drawing in Paint
    // would schedule another pass.
    m_painting = true;
    try {
        Paint();
    } catch (...) {
        m_painting = false;
        throw;
    }
    m_painting = false;
}

void TGraphicControl::DrawWhatLiesBeneath()
{
    QWidget *parent = parentWidget();
    if (!parent || m_face.isNull()) {
        return;
    }
    // The parent's own painting, then every sibling below this control in the stacking order
    // that overlaps it, each limited to this control's bounds. A sibling painted here composes
    // its own background the same way, from the widgets below it only, so this never comes back
    // to this control.
    const QRect bounds = geometry();
    // DrawChildren is left out, since the loop below adds the siblings and must stop before this
    // control.
    parent->render(&m_face, QPoint(), QRegion(bounds), QWidget::DrawWindowBackground);
    for (QObject *child : parent->children()) {
        if (child == this) {
            break;
        }
        auto *sibling = qobject_cast<QWidget *>(child);
        if (!sibling || sibling->isWindow() || !sibling->isVisibleTo(parent)) {
            continue;
        }
        const QRect overlap = sibling->geometry() & bounds;
        if (overlap.isEmpty()) {
            continue;
        }
        // For a control at (10, 10) sized 50 by 20 and a sibling at (0, 15) sized 30 by 40, the
        // overlap is 20 by 15 at (10, 15): target is (0, 5) in the face, and source starts at (10,
        // 0) in the sibling.
        const QPoint target = overlap.topLeft() - bounds.topLeft();
        const QRect source = overlap.translated(-sibling->pos());
        // A control below shows its last face; taking that instead of painting it anew leaves
        // its state alone (a face drawn outside a paint stays as it is on the screen).
        const auto *control = qobject_cast<const TGraphicControl *>(sibling);
        if (control && !control->m_face.isNull() && control->m_face.size() == control->size()) {
            QPainter painter(&m_face);
            painter.drawImage(target, control->m_face, source);
            continue;
        }
        sibling->render(&m_face, target, QRegion(source),
            QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
}

bool TGraphicControl::event(QEvent *event)
{
    // An ignored help event goes on to the parent, whose own tooltip may then show.
    if (event->type() == QEvent::ToolTip && !ShowHint()) {
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

void TGraphicControl::paintEvent(QPaintEvent *)
{
    if (!m_faceOnly || m_face.size() != size()) {
        // Qt's event dispatch cannot carry an exception; a paint that runs out of memory leaves
        // the control undrawn this time, as a failed paint message would.
        try {
            PaintFace();
        } catch (const std::bad_alloc &) {
            return;
        }
    }
    m_faceOnly = false;
    QPainter painter(this);
    painter.drawImage(0, 0, m_face);
}

void TGraphicControl::timerEvent(QTimerEvent *event)
{
    // A negative result means the timer is not one of m_timers, so the base class gets the event.
    const int id = m_timers.IdOf(event->timerId());
    if (id < 0) {
        QWidget::timerEvent(event);
        return;
    }
    WMTimer(id);
}

void SetFormFont(QWidget *widget, const TFont &font)
{
    widget->setProperty(FormFontProperty, QVariant::fromValue(font));
}

void SetFormColor(QWidget *widget, TColor color)
{
    // On a TGraphicControl this reaches the declared property, so it runs setColor and turns
    // ParentColor off.
    widget->setProperty("Color", color);
}
