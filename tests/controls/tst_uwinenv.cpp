/*
 * Checks what TWinEnv takes from the machine on construction and what later writes leave in it.
 * The display figures and message boxes go through process-wide hooks, and the Windows directory
 * through the MOVRA_WINDOWS_DIR variable, so a test sets both up before it constructs a TWinEnv.
 * FakeDisplay puts the hooks back when its scope ends, while each test clears the variable itself.
 * Getters, setters and the property system are then compared with the fixed figures.
 */
#include "controls/uwinenv.h"

#include "platform/environment.h"
#include "platform/messagedlg.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Answers the display queries with fixed figures and records the message boxes, for one scope.
class FakeDisplay
{
public:
    // Must come before the TWinEnv under test, whose constructor already queries the display.
    FakeDisplay(int bitsPerPixel, int planes, bool releaseFails = false)
    {
        EnvironmentHooks hooks;
        // Any index other than SM_CXSCREEN gets the height, 480.
        hooks.SystemMetrics = [](int index) { return index == SM_CXSCREEN ? 640 : 480; };
        hooks.DeviceCaps = [bitsPerPixel, planes](int index) {
            return index == BITSPIXEL ? bitsPerPixel : index == PLANES ? planes : 0;
        };
        if (releaseFails) {
            // ReleaseDC returns 0 when a context was not released.
            hooks.ReleaseDC = [](HDC) { return 0; };
        }
        m_previousHooks = SetEnvironmentHooks(hooks);
        // The hook holds this object's address, so the object must stay in place until the
        // destructor takes the hook out. Answering mrOk at once keeps a test from waiting for a
        // user.
        m_previousDialog = SetMessageDlgHook([this](const MessageDlgRequest &request) {
            Messages.append(request);
            return mrOk;
        });
    }
    ~FakeDisplay()
    {
        SetEnvironmentHooks(m_previousHooks);
        SetMessageDlgHook(m_previousDialog);
    }

    QList<MessageDlgRequest> Messages;

private:
    EnvironmentHooks m_previousHooks;
    MessageDlgHook m_previousDialog;
};

} // namespace

// Qt Test runs each slot once per row of the slot with the same name plus _data, or just once
// where there is none.
class TestWinEnv : public QObject
{
    Q_OBJECT

private slots:
    void probeReadsTheMachine();
    void colorDepth_data();
    void colorDepth();
    void unreleasedContextIsReported();
    void writesReadBack_data();
    void writesReadBack();
    void longStringsAreCut();
    void directoryBufferLimit_data();
    void directoryBufferLimit();
    void storedValuesReplaceProbedOnes();
};

void TestWinEnv::probeReadsTheMachine()
{
    QTemporaryDir dir;
    qputenv("MOVRA_WINDOWS_DIR", dir.path().toUtf8());
    const FakeDisplay display(8, 1);
    const TWinEnv env;
    // Cleared before the first check, because a failing QCOMPARE returns from the function and
    // would leave the variable set for the tests that follow.
    qunsetenv("MOVRA_WINDOWS_DIR");
    QCOMPARE(env.WindowsDir(), dir.path());
    QCOMPARE(env.SystemDir(), dir.path() + QStringLiteral("/system"));
    QCOMPARE(env.ScreenWidth(), 640);
    QCOMPARE(env.ScreenHeight(), 480);
    QCOMPARE(int(env.ColorDepth()), 8);
    QVERIFY(display.Messages.isEmpty());
}

void TestWinEnv::colorDepth_data()
{
    QTest::addColumn<int>("bitsPerPixel");
    QTest::addColumn<int>("planes");
    QTest::addColumn<int>("depth");
    QTest::newRow("8 bits, 1 plane") << 8 << 1 << 8;
    QTest::newRow("planar: 1 bit, 4 planes") << 1 << 4 << 4;
    QTest::newRow("24 bits, 1 plane") << 24 << 1 << 24;
    QTest::newRow("32 bits, 1 plane") << 32 << 1 << 32;
    // The product is taken in 16 bits, without sign: 256 * 256 keeps nothing, 255 * 255 = 65025
    // reads back as a negative 16-bit number.
    QTest::newRow("16-bit product") << 256 << 256 << 0;
    // 65025 - 65536 = -511.
    QTest::newRow("16-bit product, high bit set") << 255 << 255 << -511;
}

void TestWinEnv::colorDepth()
{
    QFETCH(int, bitsPerPixel);
    QFETCH(int, planes);
    QFETCH(int, depth);
    const FakeDisplay display(bitsPerPixel, planes);
    const TWinEnv env;
    QCOMPARE(int(env.ColorDepth()), depth);
}

void TestWinEnv::unreleasedContextIsReported()
{
    FakeDisplay display(16, 1, true);
    const TWinEnv env;
    // Also guards the call to first() below: on an empty list the test ends here.
    QCOMPARE(display.Messages.size(), 1);
    const MessageDlgRequest &message = display.Messages.first();
    QCOMPARE(message.Text, QStringLiteral("DC not released"));
    QCOMPARE(message.Caption, QStringLiteral("Information"));
    QCOMPARE(message.Type, mtInformation);
    QCOMPARE(message.Buttons, TMsgDlgButtons(mbOK));
    QCOMPARE(message.HelpContext, 0);
    // All five values are still set.
    QCOMPARE(int(env.ColorDepth()), 16);
    QCOMPARE(env.ScreenWidth(), 640);
    QCOMPARE(env.ScreenHeight(), 480);
    // This test sets no directory of its own, so the exact paths depend on the machine and only
    // their presence is checked.
    QVERIFY(!env.WindowsDir().isEmpty());
    QVERIFY(!env.SystemDir().isEmpty());
}

void TestWinEnv::writesReadBack_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("WindowsDir") << QByteArray("WindowsDir")
                                << QVariant(QStringLiteral("C:\\WINDOWS"));
    QTest::newRow("WindowsDir empty") << QByteArray("WindowsDir") << QVariant(QString());
    QTest::newRow("SystemDir") << QByteArray("SystemDir")
                               << QVariant(QStringLiteral("C:\\WINDOWS\\SYSTEM"));
    // The probe yields /srv/data/movra/system, so a setter that compared without regard to case
    // would take this write for no change and keep the old spelling.
    QTest::newRow("SystemDir differs in case only")
        << QByteArray("SystemDir") << QVariant(QStringLiteral("/SRV/DATA/MOVRA/SYSTEM"));
    QTest::newRow("ScreenWidth") << QByteArray("ScreenWidth") << QVariant(1024);
    QTest::newRow("ScreenWidth negative") << QByteArray("ScreenWidth") << QVariant(-5);
    QTest::newRow("ScreenHeight") << QByteArray("ScreenHeight") << QVariant(768);
    QTest::newRow("ColorDepth") << QByteArray("ColorDepth") << QVariant::fromValue(qint16(16));
    QTest::newRow("ColorDepth negative")
        << QByteArray("ColorDepth") << QVariant::fromValue(qint16(-1));
}

void TestWinEnv::writesReadBack()
{
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    const FakeDisplay display(8, 1);
    // Fixed so that the row differing only in case has a known value to differ from.
    qputenv("MOVRA_WINDOWS_DIR", "/srv/data/movra");
    TWinEnv env;
    qunsetenv("MOVRA_WINDOWS_DIR");
    // setProperty returns false for a name that is not a declared property, so a misspelled row
    // fails here.
    QVERIFY(env.setProperty(property.constData(), value));
    QCOMPARE(env.property(property.constData()), value);
    // Writing the value it holds changes nothing.
    QVERIFY(env.setProperty(property.constData(), value));
    QCOMPARE(env.property(property.constData()), value);
}

void TestWinEnv::longStringsAreCut()
{
    const FakeDisplay display(8, 1);
    TWinEnv env;
    // 300 characters with the slash, 45 more than the setters keep.
    const QString longPath = QStringLiteral("/") + QString(299, QLatin1Char('d'));
    env.setWindowsDir(longPath);
    env.setSystemDir(longPath);
    QCOMPARE(env.WindowsDir(), longPath.left(255));
    QCOMPARE(env.SystemDir(), longPath.left(255));
}

void TestWinEnv::directoryBufferLimit_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("fits");
    QTest::newRow("254 characters fit") << 254 << true;
    QTest::newRow("255 characters do not") << 255 << false;
}

void TestWinEnv::directoryBufferLimit()
{
    QFETCH(int, length);
    QFETCH(bool, fits);
    const FakeDisplay display(8, 1);
    // The slash counts towards the length: 254 gives it and 253 letters.
    const QByteArray dir = "/" + QByteArray(length - 1, 'w');
    qputenv("MOVRA_WINDOWS_DIR", dir);
    const TWinEnv env;
    qunsetenv("MOVRA_WINDOWS_DIR");
    // A directory that does not fit the query's buffer gives an empty value, never a cut one that
    // would name another directory.
    QCOMPARE(env.WindowsDir(), fits ? QString::fromUtf8(dir) : QString());
    // The system directory is 7 characters longer and no longer fits either.
    QCOMPARE(env.SystemDir(), QString());
}

void TestWinEnv::storedValuesReplaceProbedOnes()
{
    // The probed 24 bits and 640 by 480 all differ from the stored figures, so a write that was
    // lost would show.
    const FakeDisplay display(24, 1);
    TWinEnv env;
    // As a stored form applies them after construction, through the property system.
    const QList<QPair<const char *, QVariant>> stored {
        {"WindowsDir", QStringLiteral("C:\\WINDOWS")},
        {"SystemDir", QStringLiteral("C:\\WINDOWS\\SYSTEM")},
        {"ScreenWidth", 1024},
        {"ScreenHeight", 768},
        {"ColorDepth", 16},
    };
    for (const auto &[name, value] : stored) {
        // The color depth is stored as a plain int, which the property system converts to the
        // property's own type.
        QVERIFY(env.setProperty(name, value));
    }
    QCOMPARE(env.WindowsDir(), QStringLiteral("C:\\WINDOWS"));
    QCOMPARE(env.SystemDir(), QStringLiteral("C:\\WINDOWS\\SYSTEM"));
    QCOMPARE(env.ScreenWidth(), 1024);
    QCOMPARE(env.ScreenHeight(), 768);
    QCOMPARE(int(env.ColorDepth()), 16);
}

// The .moc file is included last because the Q_OBJECT class is defined in this source file and its
// generated code needs that definition.
QTEST_MAIN(TestWinEnv)
#include "tst_uwinenv.moc"
