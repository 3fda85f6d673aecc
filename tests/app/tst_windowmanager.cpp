// The windows under a real window manager (openbox on a virtual X display), where the frame and
// the title bar are the window manager's: run by windowmanager_test.sh, which starts both.

#include "app/movrawin.h"

#include "dialogs/darkness.h"
#include "platform/messagedlg.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

class TestWindowManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void mainWindowFrameCentred();
    void dialogFrame();
    void dialogCannotBeMinimized();

private:
    // Waits until the window manager has framed the window.
    static bool Framed(QWidget *window)
    {
        return QTest::qWaitFor([window] { return window->frameGeometry() != window->geometry(); });
    }
    static void CompareCentres(const QRect &frame)
    {
        const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
        QVERIFY2((frame.center() - centre).manhattanLength() <= 2,
            qPrintable(QStringLiteral("frame %1,%2 %3x%4, screen centre %5,%6")
                           .arg(frame.x())
                           .arg(frame.y())
                           .arg(frame.width())
                           .arg(frame.height())
                           .arg(centre.x())
                           .arg(centre.y())));
    }
};

void TestWindowManager::initTestCase()
{
    if (!qEnvironmentVariableIsSet("MOVRA_WINDOW_MANAGER"))
        QSKIP("needs a window manager: run by windowmanager_test.sh");
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X display");
    SetMessageDlgHook([](const MessageDlgRequest &) { return mrOk; });
}

void TestWindowManager::mainWindowFrameCentred()
{
    TMovraForm1 form;
    form.SetStartPath("/");
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(Framed(&form));
    QTRY_VERIFY((form.frameGeometry().center()
                    - QGuiApplication::primaryScreen()->availableGeometry().center())
                    .manhattanLength()
        <= 2);
    CompareCentres(form.frameGeometry());
}

// Only a title and a border: the decorations as well as the functions of the Motif hints say
// so, for the window managers that take their buttons from either.
void TestWindowManager::dialogFrame()
{
    TDarkform dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(Framed(&dialog));
    QTRY_VERIFY((dialog.frameGeometry().center()
                    - QGuiApplication::primaryScreen()->availableGeometry().center())
                    .manhattanLength()
        <= 2);
    CompareCentres(dialog.frameGeometry());

    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
        {QStringLiteral("-id"), QString::number(dialog.winId()), QStringLiteral("-notype"),
            QStringLiteral("_MOTIF_WM_HINTS")});
    QVERIFY(xprop.waitForFinished(10000));
    // Flags: functions and decorations; functions: move only; decorations: border and title.
    QCOMPARE(QString::fromLatin1(xprop.readAllStandardOutput()).trimmed(),
        QStringLiteral("_MOTIF_WM_HINTS = 0x3, 0x4, 0xa, 0x0, 0x0"));
}

// A window manager that offers a minimize button all the same would hide the modal dialog with
// its window behind it; the dialog comes back at once.
void TestWindowManager::dialogCannotBeMinimized()
{
    TDarkform dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(Framed(&dialog));
    dialog.showMinimized();
    QTest::qWait(300);
    QTRY_VERIFY(!(dialog.windowState() & Qt::WindowMinimized));
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
}

QTEST_MAIN(TestWindowManager)
#include "tst_windowmanager.moc"
