#pragma once

#include <QPushButton>
#include <QString>

class QKeyEvent;

// A push button with a glyph beside its caption. A kind gives the button the standard caption,
// glyph and role of a command: Cancel is pressed by Esc, OK by Enter, Help shows "&Help". A
// glyph is a picture file or resource path; GlyphDisabled, when set, replaces it while the
// button is disabled. "&" in the caption marks the Alt accelerator.
//
// A focused button takes Enter itself. Enter that no control consumes presses the form's
// Default button, Esc its Cancel button: the form hands such keys to DialogKey. The Alt
// accelerator clicks the button at once.
class TBitBtn : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(QString Hint READ Hint WRITE setHint)
    Q_PROPERTY(TBitBtnKind Kind READ Kind WRITE setKind)
    Q_PROPERTY(QString Glyph READ Glyph WRITE setGlyph)
    Q_PROPERTY(QString GlyphDisabled READ GlyphDisabled WRITE setGlyphDisabled)
    Q_PROPERTY(bool Default READ Default WRITE setDefaultButton)
    Q_PROPERTY(bool Cancel READ Cancel WRITE setCancelButton)
    Q_PROPERTY(int ModalResult READ ModalResult WRITE setModalResult)

public:
    enum TBitBtnKind { bkCustom, bkOK, bkCancel, bkHelp };
    Q_ENUM(TBitBtnKind)

    explicit TBitBtn(QWidget *parent = nullptr);

    QString Caption() const { return text(); }
    void setCaption(const QString &caption);
    // The part before the first "|" shows as the tooltip, carriage returns kept as line breaks.
    QString Hint() const { return m_hint; }
    void setHint(const QString &hint);

    // Setting a kind other than bkCustom sets its caption, glyph, modal result and Default or
    // Cancel role; a caption or glyph set afterwards replaces the standard one.
    TBitBtnKind Kind() const { return m_kind; }
    void setKind(TBitBtnKind kind);
    QString Glyph() const { return m_glyph; }
    void setGlyph(const QString &path);
    QString GlyphDisabled() const { return m_glyphDisabled; }
    void setGlyphDisabled(const QString &path);

    // Named apart from QPushButton's own default, which only dialogs honour.
    bool Default() const { return m_default; }
    void setDefaultButton(bool isDefault) { m_default = isDefault; }
    bool Cancel() const { return m_cancel; }
    void setCancelButton(bool isCancel) { m_cancel = isCancel; }
    int ModalResult() const { return m_modalResult; }
    void setModalResult(int result) { m_modalResult = result; }

    // Presses the Default button among form's descendants for Enter, the Cancel button for Esc,
    // when that button is visible and enabled. Returns whether a button was pressed.
    static bool DialogKey(QWidget *form, const QKeyEvent *event);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void UpdateIcon();

    QString m_hint;
    TBitBtnKind m_kind = bkCustom;
    QString m_glyph;
    QString m_glyphDisabled;
    bool m_default = false;
    bool m_cancel = false;
    int m_modalResult = 0;
};
