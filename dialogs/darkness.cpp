#include "dialogs/darkness.h"

#include "ui_darkness.h"

#include "controls/credits.h"
#include "controls/flame.h"
#include "platform/control.h"
#include "platform/panel.h"
#include "platform/tcolor.h"
#include "platform/tfont.h"
#include "platform/windowplacement.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPixmapCache>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

TDarkform::TDarkform(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::Darkform>())
{
    const TFont formFont {QStringLiteral("System"), -14, clWindowText, 0};
    SetFormFont(this, formFont);
    setFont(ToQFont(formFont));
    // The classic scheme whatever the desktop's, as on the main window: the button would
    // otherwise take a dark theme's face and light letters.
    setPalette(ClassicPalette());

    ui->setupUi(this);
    ui->Button1->setFont(ToQFont(TFont {QStringLiteral("MS Serif"), -13, clWindowText, fsBold}));
    connect(ui->Button1, &QPushButton::clicked, this, &TDarkform::Button1Click);

    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(FlameMilliseconds);
    connect(m_timer1, &QTimer::timeout, this, &TDarkform::Timer1Timer);

    // A fixed dialog frame: a caption and nothing else in the title bar.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(size());
    CentreOnScreen();
}

TDarkform::~TDarkform()
{
    // The style keeps its drawings of the button by the palette they were drawn with, and every
    // dialog resolves palettes of its own: what this one left in the cache would never be drawn
    // again, and each opening would add its share until the cache is full.
    QPixmapCache::clear();
}

TPanel *TDarkform::Panel1() const
{
    return ui->Panel1;
}

TFlame *TDarkform::Flame1() const
{
    return ui->Flame1;
}

QPushButton *TDarkform::Button1() const
{
    return ui->Button1;
}

TPanel *TDarkform::Panel2() const
{
    return ui->Panel2;
}

TCreditsBox *TDarkform::CreditsBox1() const
{
    return ui->CreditsBox1;
}

void TDarkform::Button1Click()
{
    StopAnimations();
    close();
}

void TDarkform::FormShow()
{
    ui->CreditsBox1->setStarted(true);
    m_timer1->start();
}

void TDarkform::Timer1Timer()
{
    ui->Flame1->SeedRow(SeededRow);
    ui->Flame1->Step();
}

void TDarkform::StopAnimations()
{
    ui->CreditsBox1->setStarted(false);
    m_timer1->stop();
}

void TDarkform::CentreOnScreen()
{
    ::CentreOnScreen(this, parentWidget() ? parentWidget()->screen() : nullptr);
}

void TDarkform::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window shown again after being minimized gets a show event from the system; only the
    // program's own show starts the animations.
    if (!event->spontaneous()) {
        RequestTitleOnlyFrame(this);
        CentreOnScreen();
        ui->Button1->setFocus(Qt::OtherFocusReason);
        FormShow();
    }
}

void TDarkform::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // A window manager that offers a minimize button all the same would hide the dialog, and with
    // it the window it keeps from input, with nothing left on the screen to bring them back.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
        QMetaObject::invokeMethod(
            this, [this] { setWindowState(windowState() & ~Qt::WindowMinimized); },
            Qt::QueuedConnection);
    }
}

void TDarkform::closeEvent(QCloseEvent *event)
{
    StopAnimations();
    QDialog::closeEvent(event);
}

void TDarkform::keyPressEvent(QKeyEvent *event)
{
    // The dialog has no cancel button, so Esc closes nothing.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
