/*
 * Gives a push button a standard caption, glyph and role by kind, and answers the keyboard with
 * immediate clicks. Choosing a kind passes its look through the caption and glyph setters, so
 * later calls to those setters override it. Both glyph paths feed one icon, rebuilt on each
 * change. Keys arrive three ways: Enter on the focused button, the Alt accelerator as a shortcut
 * event, and Enter or Esc handed over by the form; each ends in click(). The modal result is only
 * stored here, for the form to read.
 */
#include "platform/bitbtn.h"

#include "platform/control.h"
#include "platform/trueface.h"

#include <QCoreApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QPixmap>
#include <QShortcutEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace {

struct KindLook
{
    // Source text for the translator, marked in LookOf and looked up in setKind under the same
    // "TBitBtn" context; the two contexts must match or the caption stays untranslated.
    const char *Caption;
    const char *Glyph;
    int ModalResult;
    bool Default;
    bool Cancel;
};

// The standard looks. The glyphs are resources of the program; where one is missing the button
// shows its caption alone.
KindLook LookOf(TBitBtn::TBitBtnKind kind)
{
    switch (kind) {
    case TBitBtn::bkOK:
        return {QT_TRANSLATE_NOOP("TBitBtn", "OK"), "", 1, true, false};
    case TBitBtn::bkCancel:
        return {QT_TRANSLATE_NOOP("TBitBtn", "Cancel"), ":/glyphs/cancel.xpm", 2, false, true};
    case TBitBtn::bkHelp:
        return {QT_TRANSLATE_NOOP("TBitBtn", "&Help"), ":/glyphs/help.xpm", 0, false, false};
    case TBitBtn::bkCustom:
        break;
    }
    return {"", "", 0, false, false};
}

} // namespace

TBitBtn::TBitBtn(QWidget *parent)
    : QPushButton(parent)
{
    setAutoDefault(false);
    resize(75, 25);
}

void TBitBtn::setCaption(const QString &caption)
{
    setText(caption.left(TGraphicControl::MaxTextLength));
}

void TBitBtn::setHint(const QString &hint)
{
    m_hint = hint.left(TGraphicControl::MaxTextLength);
    setToolTip(TGraphicControl::ShortHint(m_hint));
}

void TBitBtn::setKind(TBitBtnKind kind)
{
    // Setting the same kind again keeps a caption or glyph that was customised after the first
    // call.
    if (kind == m_kind)
        return;
    m_kind = kind;
    // Going back to bkCustom keeps the caption, glyph, result and roles of the previous kind.
    if (kind == bkCustom)
        return;
    const KindLook look = LookOf(kind);
    setCaption(QCoreApplication::translate("TBitBtn", look.Caption));
    m_modalResult = look.ModalResult;
    m_default = look.Default;
    m_cancel = look.Cancel;
    setGlyph(QString::fromLatin1(look.Glyph));
}

void TBitBtn::setGlyph(const QString &path)
{
    m_glyph = path;
    UpdateIcon();
}

void TBitBtn::setGlyphDisabled(const QString &path)
{
    m_glyphDisabled = path;
    UpdateIcon();
}

void TBitBtn::UpdateIcon()
{
    // Starting from an empty icon drops pictures of earlier paths; a path that fails to load adds
    // nothing.
    QIcon icon;
    const QPixmap normal(m_glyph);
    if (!normal.isNull()) {
        icon.addPixmap(normal, QIcon::Normal);
        setIconSize(normal.size());
    }
    const QPixmap disabled(m_glyphDisabled);
    if (!disabled.isNull())
        icon.addPixmap(disabled, QIcon::Disabled);
    setIcon(icon);
}

void TBitBtn::keyPressEvent(QKeyEvent *event)
{
    // Enter on the keypad carries KeypadModifier, so that bit is masked out; Ctrl+Enter, for
    // example, still goes to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void TBitBtn::paintEvent(QPaintEvent *)
{
    PaintThroughTrueColor(this, [this](QImage &face) {
        QStylePainter painter(&face, this);
        painter.setFont(font());
        QStyleOptionButton option;
        initStyleOption(&option);
        painter.drawControl(QStyle::CE_PushButton, option);
    });
}

bool TBitBtn::event(QEvent *event)
{
    // Qt's buttons answer their accelerator with an animated click that fires a tenth of a
    // second later; a key pressed meanwhile (Esc for Cancel) would then come before the command
    // it follows. The accelerator clicks at once, as a mouse click does.
    if (event->type() == QEvent::Shortcut && isEnabled()) {
        const auto *shortcut = static_cast<QShortcutEvent *>(event);
        // An accelerator shared by several controls is ambiguous and falls through to Qt's
        // handling instead of clicking.
        if (!shortcut->isAmbiguous()) {
            if (focusPolicy() & Qt::TabFocus)
                setFocus(Qt::ShortcutFocusReason);
            click();
            return true;
        }
    }
    return QPushButton::event(event);
}

bool TBitBtn::DialogKey(QWidget *form, const QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool escape = event->key() == Qt::Key_Escape;
    if ((!enter && !escape) || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    const auto buttons = form->findChildren<TBitBtn *>();
    for (TBitBtn *button : buttons) {
        // The first match in findChildren order wins; a hidden or disabled one is passed over and
        // the search goes on.
        if ((enter ? button->Default() : button->Cancel()) && button->isVisible()
            && button->isEnabled()) {
            button->click();
            return true;
        }
    }
    return false;
}
