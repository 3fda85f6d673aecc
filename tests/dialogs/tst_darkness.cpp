/*
 * Checks a dialog that runs two animations, a scrolling credits box and a flame stepped by a
 * timer, from construction through show to close. The tests build their own TDarkform objects, so
 * they depend on each other only through the global random seed, which the tests that inspect heat
 * or picture set first. Timing is handled in two ways: some tests show the dialog and let its
 * timers run, others leave it hidden and call Timer1Timer or Tick by hand for an exact number of
 * steps. Pixels are read from DrawToImage for the flame alone and from grab for the whole dialog
 * with its overlapping children.
 */
#include "controls/credits.h"
#include "controls/flame.h"
#include "dialogs/darkness.h"
#include "platform/panel.h"
#include "platform/random.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

namespace {

// qRgb sets alpha to 0xFF, so this equals only a fully opaque black pixel; a transparent one would
// not match.
constexpr QRgb Black = qRgb(0, 0, 0);

// Stops at the first pixel that is not black. The last column is left out: in the 321-pixel-wide
// flame that is x = 320, the column flameArea finds showing the panel instead of the picture.
bool FlameIsBlack(TFlame &flame)
{
    const QImage image = flame.DrawToImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width() - 1; ++x) {
            if (image.pixel(x, y) != Black) {
                return false;
            }
        }
    }
    return true;
}

// Joined by "or", so a false result proves that both animations have stopped, while a true one
// proves only that at least one runs. Tests that need both running ask the box and the timer
// separately.
bool Running(TDarkform &dialog)
{
    return dialog.CreditsBox1()->Started() || dialog.Timer1()->isActive();
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A failed QVERIFY or QCOMPARE
// returns from its slot only, and the dialog on that slot's stack is destroyed with it.
class TestDarkness : public QObject
{
    Q_OBJECT

private slots:
    void form();
    void creditsText();
    void centredOnTheScreen();
    void nothingMovesBeforeTheShow();
    void showStartsBothAndTheButtonHasTheFocus();
    void buttonStopsBothAndCloses();
    void closeRequestDoesWhatTheButtonDoes();
    void escapeClosesNothing();
    void eachOpeningStartsAfresh();
    void tickSeedsAndStepsTheFlame();
    void flameArea();
    void creditsAreRedOnBlack();
};

void TestDarkness::form()
{
    TDarkform dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Darkness"));
    QCOMPARE(dialog.size(), QSize(337, 275));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    const Qt::WindowFlags flags = dialog.windowFlags();
    for (const Qt::WindowType hint :
        {Qt::WindowSystemMenuHint, Qt::WindowCloseButtonHint, Qt::WindowMinimizeButtonHint,
            Qt::WindowMaximizeButtonHint, Qt::WindowContextHelpButtonHint}) {
        QVERIFY(!flags.testFlag(hint));
    }
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));

    QCOMPARE(dialog.Panel1()->geometry(), QRect(0, 0, 337, 275));
    QCOMPARE(dialog.Panel1()->Color(), clBlack);
    QCOMPARE(dialog.Flame1()->geometry(), QRect(12, 96, 321, 177));
    QCOMPARE(dialog.Flame1()->FlameType(), TFlame::FlameUp);
    QCOMPARE(dialog.Button1()->geometry(), QRect(72, 96, 193, 26));
    QCOMPARE(dialog.Button1()->text(), QStringLiteral("Yes, I am your blueberry"));
    QVERIFY(dialog.Button1()->font().bold());
    QCOMPARE(dialog.Panel2()->geometry(), QRect(1, 1, 335, 97));
    QCOMPARE(dialog.Panel2()->BevelOuter(), TPanel::bvNone);
    QCOMPARE(dialog.Panel2()->Color(), clBlack);
    // Stacked as stored: the button and the credits' panel lie above the flame.
    const QObjectList children = dialog.Panel1()->children();
    // Qt keeps sibling widgets in the children list in stacking order, the last one on top, so a
    // smaller index means further back. The order matters because the areas overlap: the button
    // spans rows 96 to 121 and Panel2 reaches down to row 97, both over the flame that starts at
    // row 96.
    QVERIFY(children.indexOf(dialog.Flame1()) < children.indexOf(dialog.Button1()));
    QVERIFY(children.indexOf(dialog.Button1()) < children.indexOf(dialog.Panel2()));

    TCreditsBox *box = dialog.CreditsBox1();
    QCOMPARE(box->parentWidget(), dialog.Panel2());
    QCOMPARE(box->geometry(), QRect(0, 0, 335, 97));
    QCOMPARE(box->NumberBalls(), 0);
    QCOMPARE(box->Background(), clBlack);
    QCOMPARE(box->Ballcolor(), clRed);
    QCOMPARE(box->Increment(), 2);
    QCOMPARE(box->Started(), false);
    const TFont font {QStringLiteral("MS Sans Serif"), -12, clRed, 0};
    QCOMPARE(box->Font(), font);

    QCOMPARE(dialog.Timer1()->interval(), 50);
    QVERIFY(!dialog.Timer1()->isActive());
}

// A poem of 23 lines in stanzas of 4, 4, 5, 8 and 2, each line after one space; a rule; a
// ten-line warning; a closing line; empty lines between them and at the end.
void TestDarkness::creditsText()
{
    TDarkform dialog;
    const QStringList lines = dialog.CreditsBox1()->Credits();
    QCOMPARE(lines.size(), 43);
    // Takes a line number counted from one, while lines.at counts from zero: isEmpty(30) looks at
    // index 29.
    auto isEmpty = [&lines](int number) { return lines.at(number - 1).isEmpty(); };
    int line = 1;
    // The counter ends at 29: the stanzas hold 4 + 4 + 5 + 8 + 2 = 23 lines, and each is followed
    // by one empty line, which makes 28.
    for (const int stanza : {4, 4, 5, 8, 2}) {
        for (int i = 0; i < stanza; ++i, ++line) {
            const QString &text = lines.at(line - 1);
            // The size is tested first, because at(0) and at(1) need two characters to exist.
            QVERIFY2(
                text.size() > 1 && text.at(0) == QLatin1Char(' ') && text.at(1) != QLatin1Char(' '),
                qPrintable(QString::number(line)));
        }
        QVERIFY(isEmpty(line));
        ++line;
    }
    // The empty line after the last stanza is line 28.
    QCOMPARE(line, 29);
    QCOMPARE(lines.at(28), QStringLiteral("---------------"));
    QVERIFY(isEmpty(30));
    int endingInSpace = 0;
    for (int number = 31; number <= 40; ++number) {
        QVERIFY(!isEmpty(number));
        // The bool adds 0 or 1. The count shows that the spaces at the line ends were kept and not
        // trimmed when the text was stored.
        endingInSpace += lines.at(number - 1).endsWith(QLatin1Char(' '));
    }
    QVERIFY(endingInSpace > 5);
    QVERIFY(isEmpty(41));
    QVERIFY(!isEmpty(42));
    QVERIFY(isEmpty(43));

    // Every line fits the box unwrapped.
    TCanvas measure;
    measure.Font = dialog.CreditsBox1()->Font();
    for (const QString &text : lines) {
        QVERIFY2(measure.TextWidth(text) <= 335, qPrintable(text));
    }
    // With 43 lines a total of 516 means a pitch of 12 pixels a line.
    QCOMPARE(dialog.CreditsBox1()->LinePitch() * lines.size(), 516);
}

void TestDarkness::centredOnTheScreen()
{
    QWidget opener;
    opener.setGeometry(20, 30, 200, 100);
    opener.show();
    TDarkform dialog(&opener);
    // Puts the dialog in a corner first, so that it can be at the centre later only if showing it
    // moves it there.
    dialog.move(3, 4);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QPoint centre = opener.screen()->geometry().center();
    // The tolerance is one pixel in one direction, for the rounding of integer centres; one pixel
    // off both across and down gives a length of 2 and fails. The frame is measured, so the title
    // bar counts as part of the window.
    QVERIFY2((dialog.frameGeometry().center() - centre).manhattanLength() <= 1,
        qPrintable(QStringLiteral("%1,%2 on %3,%4 %5x%6")
                       .arg(dialog.geometry().x())
                       .arg(dialog.geometry().y())
                       .arg(opener.screen()->geometry().x())
                       .arg(opener.screen()->geometry().y())
                       .arg(opener.screen()->geometry().width())
                       .arg(opener.screen()->geometry().height())));
}

void TestDarkness::nothingMovesBeforeTheShow()
{
    TDarkform dialog;
    // Three times the 50 ms interval of Timer1: a timer started by the constructor would have
    // ticked by now.
    QTest::qWait(150);
    QVERIFY(!Running(dialog));
    QCOMPARE(dialog.CreditsBox1()->Motion().ScrollY(), int16_t(0));
    QVERIFY(FlameIsBlack(*dialog.Flame1()));
}

void TestDarkness::showStartsBothAndTheButtonHasTheFocus()
{
    TDarkform dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.CreditsBox1()->Started());
    QVERIFY(dialog.Timer1()->isActive());
    // The flame gets its first heat from a timer tick, so the check is repeated while events are
    // processed instead of being made once.
    QTRY_VERIFY(!FlameIsBlack(*dialog.Flame1()));
    QTRY_VERIFY(dialog.CreditsBox1()->Motion().ScrollY() < 98);
    QTRY_COMPARE(dialog.focusWidget(), dialog.Button1());
    // No other control takes the focus.
    for (QWidget *child : dialog.findChildren<QWidget *>()) {
        // Compares two truth values: a child accepts the focus exactly when it is Button1.
        QCOMPARE(child->focusPolicy() != Qt::NoFocus, child == dialog.Button1());
    }
}

void TestDarkness::buttonStopsBothAndCloses()
{
    TDarkform dialog;
    bool ranWhileOpen = false;
    // exec blocks in its own event loop, so the click has to be queued beforehand. The lambda only
    // records what it saw, because a failing QVERIFY inside it would return from the lambda and
    // not from the test.
    QTimer::singleShot(300, &dialog, [&dialog, &ranWhileOpen] {
        ranWhileOpen = Running(dialog) && !FlameIsBlack(*dialog.Flame1());
        QTest::mouseClick(dialog.Button1(), Qt::LeftButton);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QVERIFY(ranWhileOpen);
    QVERIFY(!Running(dialog));
    QVERIFY(!dialog.isVisible());
}

void TestDarkness::closeRequestDoesWhatTheButtonDoes()
{
    TDarkform dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(Running(dialog));
    QVERIFY(dialog.close());
    QVERIFY(!Running(dialog));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // The position is saved after the close and must still be the same after the wait, which shows
    // that the scrolling itself has ended and not just that the started flag was cleared.
    const int16_t scrollY = dialog.CreditsBox1()->Motion().ScrollY();
    QTest::qWait(120);
    QCOMPARE(dialog.CreditsBox1()->Motion().ScrollY(), scrollY);
}

void TestDarkness::escapeClosesNothing()
{
    TDarkform dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // QDialog rejects itself on Escape by default. The key goes to the dialog directly and also to
    // the focused button, since a key that a child ignores is passed on to its parent.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QTest::keyClick(dialog.Button1(), Qt::Key_Escape);
    QVERIFY(dialog.isVisible());
    QVERIFY(Running(dialog));
    // The focused button takes Enter, as a dialog's button does.
    QTest::keyClick(dialog.Button1(), Qt::Key_Return);
    QVERIFY(!dialog.isVisible());
}

void TestDarkness::eachOpeningStartsAfresh()
{
    {
        // The first dialog is closed and destroyed at the end of this block, so the second one
        // shows whether heat or scroll position outlives an object.
        TDarkform first;
        first.show();
        QVERIFY(QTest::qWaitForWindowExposed(&first));
        QTRY_VERIFY(!FlameIsBlack(*first.Flame1()));
        first.Button1Click();
    }
    TDarkform second;
    QVERIFY(FlameIsBlack(*second.Flame1()));
    QVERIFY(!Running(second));
    second.show();
    QVERIFY(QTest::qWaitForWindowExposed(&second));
    // The show puts the text just below the box.
    QVERIFY(second.CreditsBox1()->Motion().ScrollY() >= 96);
}

void TestDarkness::tickSeedsAndStepsTheFlame()
{
    TDarkform dialog;
    // The heat is placed at random; a fixed seed makes every run of the test see the same columns.
    SetRandSeed(3u);
    dialog.Timer1Timer();
    const FlameField &field = dialog.Flame1()->Field();
    int seeded = 0;
    int warm = 0;
    for (int column = 0; column < FlameField::Columns; ++column) {
        // One tick puts 256, a value too large for a byte, into some columns from 10 to 149 of row
        // 98, and the step in the same tick carries warmth up to row 97.
        const uint16_t heat = field.Heat(98, column);
        QVERIFY(heat == 0 || heat == 256);
        QVERIFY((column >= 10 && column <= 149) || heat == 0);
        seeded += heat == 256;
        warm += field.Heat(97, column) != 0;
    }
    QVERIFY(seeded > 0);
    QVERIFY(warm > 0);
}

// The flame shows the bottom of its picture at 12, 96; its last column, x = 332, stays the
// panel's black, and the button and the credits' panel cover its top rows.
void TestDarkness::flameArea()
{
    TDarkform dialog;
    SetRandSeed(11u);
    // Many steps by hand let the flame climb far enough to light a good part of the compared rows,
    // without showing the dialog.
    for (int i = 0; i < 40; ++i) {
        dialog.Timer1Timer();
    }
    const QImage image = dialog.grab().toImage();
    const TIndexedImage &picture = dialog.Flame1()->Field().Picture();
    int lit = 0;
    for (int y = 122; y < 273; ++y) {
        for (int x = 12; x < 332; ++x) {
            // The widget shows 177 rows and skips the first 23 of the picture. Screen row 122, the
            // first below the button, is therefore picture row 122 - 96 + 23 = 49, and row 272 is
            // picture row 199.
            const TPaletteEntry entry = TFlame::PaletteEntry(picture.Index(x - 12, y - 96 + 23));
            QCOMPARE(image.pixel(x, y), qRgb(entry.Red, entry.Green, entry.Blue));
            lit += entry.Red != 0;
        }
        QCOMPARE(image.pixel(332, y), Black);
    }
    // Without this an all-black flame would pass, since black compared with black is equal
    // everywhere.
    QVERIFY(lit > 1000);
    // Rows 96 and 97 belong to the stopped credits box: black.
    for (int x = 12; x < 72; ++x) {
        QCOMPARE(image.pixel(x, 96), Black);
        QCOMPARE(image.pixel(x, 97), Black);
    }
}

// The credits box at the top, inside Panel1's one-pixel bevel, shows red letters on black and
// nothing else: no balls, no blended edges.
void TestDarkness::creditsAreRedOnBlack()
{
    TDarkform dialog;
    TCreditsBox *box = dialog.CreditsBox1();
    // Starting puts the text at its starting position, as a show does. Stopping at once leaves the
    // movement to the Tick calls below, so the distance does not depend on elapsed time.
    box->setStarted(true);
    box->setStarted(false);
    for (int i = 0; i < 60; ++i) {
        box->Tick();
    }
    const QImage image = dialog.grab().toImage();
    int red = 0;
    // These bounds are the area of Panel2, 335 by 97 pixels from (1, 1).
    for (int y = 1; y <= 97; ++y) {
        for (int x = 1; x <= 335; ++x) {
            const QRgb pixel = image.pixel(x, y);
            QVERIFY2(pixel == Black || pixel == qRgb(255, 0, 0),
                qPrintable(QStringLiteral("(%1, %2): %3").arg(x).arg(y).arg(pixel, 8, 16)));
            red += pixel != Black;
        }
    }
    // 60 frames of 2 pixels: the first lines are well inside the box.
    QVERIFY(red > 500);
}

// Creates the QApplication that widgets, timers and focus need before any slot runs.
QTEST_MAIN(TestDarkness)
#include "tst_darkness.moc"
