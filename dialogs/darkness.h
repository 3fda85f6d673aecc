#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class Darkform;
}

class QPushButton;
class QTimer;
class TCreditsBox;
class TFlame;
class TPanel;

// The hidden "Darkness" dialog: red credits rising at the top and a fire below, on black, with
// one button that stops both and closes. Laid out by darkness.ui; it does nothing but start, drive
// and stop the two animations. Made for modal use by its opener:
//     TDarkform dialog(window);
//     dialog.exec();
// Nothing moves until it is shown: the show starts the credits box's own timer and Timer1, whose
// every tick seeds the flame's row 98 and steps it. A new dialog starts afresh, the flame black
// and the text below the box.
//
// The dialog is centred on the screen of its opener (the primary screen without one) whenever it
// is shown, is not resizable and has no title-bar buttons or system menu. The button is its only
// control that takes the focus. Esc does nothing; a close request from the window manager does
// what the button does.
class TDarkform : public QDialog
{
    Q_OBJECT

public:
    static constexpr int FlameMilliseconds = 50;
    static constexpr int SeededRow = 98;

    explicit TDarkform(QWidget *parent = nullptr);
    ~TDarkform() override;

    TPanel *Panel1() const;
    TFlame *Flame1() const;
    QPushButton *Button1() const;
    QTimer *Timer1() const { return m_timer1; }
    TPanel *Panel2() const;
    TCreditsBox *CreditsBox1() const;

public slots:
    // Stops the credits box and Timer1, then closes the dialog (a modal call returns Rejected).
    void Button1Click();
    // Starts the credits box from below its bottom edge, then Timer1.
    void FormShow();
    // Seeds the flame's row 98 and steps it, which paints at once.
    void Timer1Timer();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void StopAnimations();
    void CentreOnScreen();

    std::unique_ptr<Ui::Darkform> ui;
    QTimer *m_timer1 = nullptr;
};
