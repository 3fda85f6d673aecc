/*
 * Tests the platform layer: colours, fonts, component lookup, timers, random numbers, message
 * boxes, directories, device contexts and rounding. Most tests compare a function's result with a
 * table of rows. Those for message boxes and system values put in hooks or handlers, which are
 * shared by the process and so must be taken out again. The order of the slots matters for fonts,
 * since the marker font added by one test changes how its face name maps from then on.
 */
#include "platform/components.h"
#include "platform/control.h"
#include "platform/environment.h"
#include "platform/fontinstall.h"
#include "platform/messagedlg.h"
#include "platform/random.h"
#include "platform/rounding.h"
#include "platform/tcolor.h"
#include "platform/tfont.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMessageBox>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv
{
public:
    // The old state is read in the initialiser list, before the body changes it. A null value
    // removes the variable, while an empty one sets it to empty; the directory tests need both
    // cases.
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        if (value.isNull()) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    }
    // m_had tells a variable that was set to empty from one that was not set, which the saved
    // value alone does not show.
    ~ScopedEnv()
    {
        if (m_had) {
            qputenv(m_name, m_old);
        } else {
            qunsetenv(m_name);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the string literals used here
    // do.
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// Records which timers reach WMTimer and counts those started directly with startTimer, so a test
// can see that the two kinds are kept apart.
class TimerProbe : public TGraphicControl
{
public:
    QList<int> Ticks;
    int ForeignTicks = 0;
    // Qt's timer ids are above zero, so 0 matches no timer until a test stores a real id.
    int Foreign = 0;

protected:
    void WMTimer(int id) override { Ticks.append(id); }
    void timerEvent(QTimerEvent *event) override
    {
        if (event->timerId() == Foreign) {
            ++ForeignTicks;
        }
        // Passed on for every timer, as the base class is what turns an identifier's timer into a
        // WMTimer call.
        TGraphicControl::timerEvent(event);
    }
};

} // namespace

// Slots run in the order declared here. faceMapping must stay ahead of addFontResource, because it
// expects Zingbats to be unknown.
class TestPlatform : public QObject
{
    Q_OBJECT

private slots:
    void colours_data();
    void colours();
    void colourRoundTrip();
    void faceMapping_data();
    void faceMapping();
    void negativeHeightIsCharacterHeight();
    void positiveHeightIsCellHeight_data();
    void positiveHeightIsCellHeight();
    void fontStyles();
    void sizeAndHeight_data();
    void sizeAndHeight();
    void symbolText();
    void addFontResource();
    void findComponentIgnoresCase();
    void timersByIdentifier();
    void randomIsRepeatableAndInRange();
    void messageDlgHookSeesTheRequest();
    void messageBoxHelpLeavesItOpen();
    void messageBoxFitsItsTitle();
    void directories_data();
    void directories();
    void installedDataDirectory_data();
    void installedDataDirectory();
    void deviceContexts();
    void environmentHooks();
    void roundHalfEven_data();
    void roundHalfEven();
};

// A TColor keeps red in its lowest byte, while QRgb keeps blue there, so the mixed colour with
// three different bytes catches a swap that grey would hide. Negative values name system colours,
// and an unknown one gives black.
void TestPlatform::colours_data()
{
    QTest::addColumn<int>("color");
    QTest::addColumn<QRgb>("rgb");
    QTest::newRow("clRed") << clRed << qRgb(255, 0, 0);
    QTest::newRow("clGreen") << clGreen << qRgb(0, 128, 0);
    QTest::newRow("clBlue") << clBlue << qRgb(0, 0, 255);
    QTest::newRow("clAqua") << clAqua << qRgb(0, 255, 255);
    QTest::newRow("clFuchsia") << clFuchsia << qRgb(255, 0, 255);
    QTest::newRow("clGray") << clGray << qRgb(128, 128, 128);
    QTest::newRow("clSilver") << clSilver << qRgb(192, 192, 192);
    QTest::newRow("a mixed colour") << RGB(0x12, 0x34, 0x56) << qRgb(0x12, 0x34, 0x56);
    // Only the low three bytes count for a colour that is not negative.
    QTest::newRow("high byte ignored") << (0x02000000 | clRed) << qRgb(255, 0, 0);
    QTest::newRow("clBtnFace") << clBtnFace << qRgb(192, 192, 192);
    QTest::newRow("clBtnShadow") << clBtnShadow << qRgb(128, 128, 128);
    QTest::newRow("clBtnHighlight") << clBtnHighlight << qRgb(255, 255, 255);
    QTest::newRow("clWindow") << clWindow << qRgb(255, 255, 255);
    QTest::newRow("clWindowFrame") << clWindowFrame << qRgb(0, 0, 0);
    QTest::newRow("clWindowText") << clWindowText << qRgb(0, 0, 0);
    QTest::newRow("clGrayText") << clGrayText << qRgb(128, 128, 128);
    QTest::newRow("unknown system colour") << -99 << qRgb(0, 0, 0);
}

void TestPlatform::colours()
{
    QFETCH(int, color);
    QFETCH(QRgb, rgb);
    QCOMPARE(ColorToRGB(color), rgb);
    QCOMPARE(ToQColor(color).rgb(), rgb);
}

// Turning a QRgb into a TColor reverses the bytes and drops the alpha: 0x12, 0x34, 0x56 becomes
// 0x563412.
void TestPlatform::colourRoundTrip()
{
    QCOMPARE(clBtnShadow, -17);
    QCOMPARE(clWindow, -6);
    QCOMPARE(RGBToColor(qRgba(0x12, 0x34, 0x56, 0x00)), 0x563412);
    // A system colour does not survive the round trip. clBtnFace resolves to 192, 192, 192, and
    // that comes back as the plain colour clSilver.
    QCOMPARE(RGBToColor(ColorToRGB(clBtnFace)), clSilver);
}

// Faces are matched without regard to case, and a face with no mapping falls back to Liberation
// Sans. System is the one face here that is bold without asking for the style.
void TestPlatform::faceMapping_data()
{
    QTest::addColumn<QString>("face");
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("bold");
    QTest::newRow("MS Sans Serif") << "MS Sans Serif"
                                   << "Liberation Sans" << false;
    QTest::newRow("case ignored") << "ms sans SERIF"
                                  << "Liberation Sans" << false;
    QTest::newRow("TimesNewRoman") << "TimesNewRoman"
                                   << "Liberation Serif" << false;
    QTest::newRow("Times New Roman") << "Times New Roman"
                                     << "Liberation Serif" << false;
    QTest::newRow("MS Serif") << "MS Serif"
                              << "Liberation Serif" << false;
    QTest::newRow("Courier New") << "Courier New"
                                 << "Liberation Mono" << false;
    QTest::newRow("System is bold by design") << "System"
                                              << "Liberation Sans" << true;
    QTest::newRow("Wingdings") << "Wingdings"
                               << "DejaVu Sans" << false;
    // Holds only until addFontResource has added the font; afterwards the face maps to itself.
    QTest::newRow("Zingbats before installation") << "Zingbats"
                                                  << "Liberation Sans" << false;
    QTest::newRow("unknown face") << "No Such Face"
                                  << "Liberation Sans" << false;
}

void TestPlatform::faceMapping()
{
    QFETCH(QString, face);
    QFETCH(QString, family);
    QFETCH(bool, bold);
    QCOMPARE(MapFaceName(face), family);
    const QFont font = ToQFont(TFont {face, -12, clBlack, 0});
    // QFontInfo reports the font really used, so this fails on a machine where the mapped family
    // is not installed, even if the mapping is right.
    QCOMPARE(QFontInfo(font).family(), family);
    QCOMPARE(font.bold(), bold);
    QVERIFY(font.styleStrategy() & QFont::NoAntialias);
}

// The sign of a height picks its meaning. A negative one is the character height and becomes the
// pixel size directly, so -11 gives 11 pixels.
void TestPlatform::negativeHeightIsCharacterHeight()
{
    for (const int height : {-11, -12, -17, -20, -23}) {
        const QFont font = ToQFont(TFont {QStringLiteral("MS Sans Serif"), height, clBlack, 0});
        QCOMPARE(font.pixelSize(), -height);
        // The cell adds the internal leading, so it is taller than the character height.
        const QFontMetrics metrics(font);
        QVERIFY(metrics.ascent() + metrics.descent() > -height);
    }
}

void TestPlatform::positiveHeightIsCellHeight_data()
{
    QTest::addColumn<QString>("face");
    QTest::addColumn<int>("height");
    QTest::newRow("serif 25") << "TimesNewRoman" << 25;
    QTest::newRow("serif 12") << "TimesNewRoman" << 12;
    QTest::newRow("sans 16") << "MS Sans Serif" << 16;
    QTest::newRow("sans 40") << "Arial" << 40;
}

// A positive height limits the whole cell, ascent plus descent. For 25 the cell may be at most 25
// pixels, and the next larger pixel size must already exceed 25.
void TestPlatform::positiveHeightIsCellHeight()
{
    QFETCH(QString, face);
    QFETCH(int, height);
    const QFont font = ToQFont(TFont {face, height, clBlack, 0});
    const QFontMetrics metrics(font);
    const int cell = metrics.ascent() + metrics.descent();
    QVERIFY2(cell <= height, qPrintable(QString::number(cell)));
    // The largest size that fits: one pixel more would not.
    QFont larger(font);
    larger.setPixelSize(font.pixelSize() + 1);
    const QFontMetrics largerMetrics(larger);
    QVERIFY(largerMetrics.ascent() + largerMetrics.descent() > height);
}

void TestPlatform::fontStyles()
{
    const QFont font = ToQFont(TFont {QStringLiteral("Arial"), -12, clBlack,
        TFontStyles(fsBold | fsItalic | fsUnderline | fsStrikeOut)});
    QVERIFY(font.bold());
    QVERIFY(font.italic());
    QVERIFY(font.underline());
    QVERIFY(font.strikeOut());
    // A default TFont carries no styles, so the flags must come from the font given and not from
    // an earlier call.
    QVERIFY(!ToQFont(TFont {}).bold());
}

void TestPlatform::sizeAndHeight_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("height");
    QTest::newRow("8 pt") << 8 << -11;
    QTest::newRow("9 pt") << 9 << -12;
    QTest::newRow("10 pt") << 10 << -13;
    QTest::newRow("15 pt") << 15 << -20;
}

void TestPlatform::sizeAndHeight()
{
    QFETCH(int, points);
    QFETCH(int, height);
    TFont font;
    font.SetSize(points);
    QCOMPARE(font.Height, height);
    QCOMPARE(font.Size(), points);
}

// Symbol codes are translated only for Wingdings, where 0xF1 becomes the arrow U+21E7. Codes
// without a translation, such as A and B, pass through unchanged.
void TestPlatform::symbolText()
{
    const TFont wingdings {QStringLiteral("Wingdings"), -17, clRed, fsBold};
    const QString marker = MapSymbolText(wingdings, QString(QChar(0xF1)));
    QCOMPARE(marker, QString(QChar(0x21E7)));
    // The translated character must have a glyph in the mapped font, or the marker would not be
    // drawn properly.
    QVERIFY(QFontMetrics(ToQFont(wingdings)).inFont(marker.at(0)));
    // Other faces show the codes as they are.
    const TFont plain {QStringLiteral("MS Sans Serif"), -17, clRed, 0};
    QCOMPARE(MapSymbolText(plain, QString(QChar(0xF1))), QString(QChar(0xF1)));
    QCOMPARE(MapSymbolText(wingdings, QStringLiteral("AB")), QStringLiteral("AB"));
}

// The return value is the number of fonts added. A missing file and one that is not a font both
// give 0 and leave the list of families empty.
void TestPlatform::addFontResource()
{
    QTemporaryDir dir;
    QCOMPARE(AddFontResource(dir.filePath(QStringLiteral("missing.fot"))), 0);
    QFile junk(dir.filePath(QStringLiteral("junk.fot")));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("not a font");
    // Closing writes the buffered bytes out, so AddFontResource sees the content and not an empty
    // file.
    junk.close();
    QCOMPARE(AddFontResource(junk.fileName()), 0);
    QVERIFY(InstalledFontFamilies().isEmpty());

    // The program's marker font: its family answers to the face name once it is added.
    const QString markerFont = QStringLiteral(MOVRA_SOURCE_DIR "/resources/fonts/ZBASWFTE.FOT");
    if (!QFile::exists(markerFont)) {
        QSKIP("the marker font is not in the source tree");
    }
    // The font is not removed again in this test, so the slots that follow run with it present.
    QCOMPARE(AddFontResource(markerFont), 1);
    QCOMPARE(InstalledFontFamilies(), QStringList {QStringLiteral("Zingbats")});
    QCOMPARE(MapFaceName(QStringLiteral("zingbats")), QStringLiteral("Zingbats"));
    const QFont font = ToQFont(TFont {QStringLiteral("Zingbats"), -23, clRed, fsBold});
    QCOMPARE(QFontInfo(font).family(), QStringLiteral("Zingbats"));
    // The family name alone does not prove that the font has usable glyphs, so one letter is
    // looked up.
    QVERIFY(QFontMetrics(font).inFont(QLatin1Char('H')));
}

// The tree is form, Panel1, MsgK16, an unnamed object, then Gauge3 at the fourth level, with
// gauge3 directly under the form. The stack object form owns them all through the parent links.
void TestPlatform::findComponentIgnoresCase()
{
    QObject form;
    auto *panel = new QObject(&form);
    panel->setObjectName(QStringLiteral("Panel1"));
    auto *deep = new QObject(panel);
    deep->setObjectName(QStringLiteral("MsgK16"));
    // Created before its namesake and under the first child, so a plain depth-first search would
    // find this one first and fail the test.
    auto *deepTwin = new QObject(new QObject(deep));
    deepTwin->setObjectName(QStringLiteral("Gauge3"));
    auto *shallowTwin = new QObject(&form);
    shallowTwin->setObjectName(QStringLiteral("gauge3"));

    QCOMPARE(FindComponent(&form, QStringLiteral("msgk16")), deep);
    QCOMPARE(FindComponent(&form, QStringLiteral("MSGK16")), deep);
    QCOMPARE(FindComponent(&form, QStringLiteral("PANEL1")), panel);
    // The nearer of two namesakes wins.
    QCOMPARE(FindComponent(&form, QStringLiteral("Gauge3")), shallowTwin);
    // The whole name must match; MsgK1 is only the beginning of MsgK16.
    QCOMPARE(FindComponent(&form, QStringLiteral("MsgK1")), nullptr);
    // An empty name finds nothing, although the tree holds an object without a name.
    QCOMPARE(FindComponent(&form, QString()), nullptr);
    QCOMPARE(FindComponent(nullptr, QStringLiteral("Panel1")), nullptr);
}

// Timers set with SetTimer are known by the caller's own number, here 7 and 8, while Qt gives each
// timer an id of its own. The probe checks that only the caller's numbers arrive in WMTimer.
void TestPlatform::timersByIdentifier()
{
    TimerProbe probe;
    QVERIFY(probe.SetTimer(7, 5));
    QVERIFY(probe.SetTimer(8, 5));
    // Setting a running identifier again replaces its timer instead of adding one.
    QVERIFY(probe.SetTimer(7, 5));
    probe.Foreign = probe.startTimer(5);
    // Runs the event loop until all three timers have fired, and fails if that takes too long. A
    // fixed wait could be too short on a busy machine.
    QTRY_VERIFY(probe.Ticks.contains(7) && probe.Ticks.contains(8) && probe.ForeignTicks > 0);
    // A timer the control did not set by identifier goes to the base class, not to WMTimer.
    for (const int id : std::as_const(probe.Ticks)) {
        QVERIFY(id == 7 || id == 8);
    }

    QVERIFY(probe.KillTimer(8));
    // A second KillTimer for the same identifier reports false, since nothing is running under it.
    QVERIFY(!probe.KillTimer(8));
    QVERIFY(probe.KillTimer(7));
    probe.killTimer(probe.Foreign);
    probe.Ticks.clear();
    // Thirty milliseconds cover several 5 ms periods. If the second SetTimer for 7 had added a
    // timer instead of replacing one, the leftover would tick now.
    QTest::qWait(30);
    QVERIFY(probe.Ticks.isEmpty());
}

// The same seed must give the same sequence, and each value must lie from 0 up to but not
// including the range. Because the seed is fixed, the counts checked below come out the same on
// every run.
void TestPlatform::randomIsRepeatableAndInRange()
{
    SetRandSeed(12345);
    QList<int> first;
    for (int i = 0; i < 50; ++i) {
        first.append(Random(1000));
    }
    // Drawing numbers must move the seed on; otherwise the two sequences would be equal for the
    // wrong reason.
    QVERIFY(RandSeed() != 12345u);
    SetRandSeed(12345);
    QList<int> second;
    for (int i = 0; i < 50; ++i) {
        second.append(Random(1000));
    }
    QCOMPARE(first, second);

    QSet<int> seen;
    for (int i = 0; i < 2000; ++i) {
        const int value = Random(10);
        QVERIFY(value >= 0 && value < 10);
        seen.insert(value);
    }
    // All ten values must turn up, which also shows that the highest, 9, can be reached.
    QCOMPARE(seen.size(), 10);
    QCOMPARE(Random(1), 0);
    // A range of zero or less gives 0 and does not divide by it.
    QCOMPARE(Random(0), 0);
    QCOMPARE(Random(-5), 0);
    // Two coin tosses in a row are not tied together.
    QSet<QPair<int, int>> pairs;
    for (int i = 0; i < 200; ++i) {
        const int a = Random(2);
        pairs.insert({a, Random(2)});
    }
    // All four pairs must occur. A generator whose tosses strictly alternate would yield the same
    // pair each time, such as (0, 1), and pass every check above.
    QCOMPARE(pairs.size(), 4);
}

// With the hook in place the request is answered by the hook's return value, so the test does not
// wait for a user. The caption is not passed in but follows from the message type.
void TestPlatform::messageDlgHookSeesTheRequest()
{
    QList<MessageDlgRequest> seen;
    const MessageDlgHook previous = SetMessageDlgHook([&seen](const MessageDlgRequest &request) {
        seen.append(request);
        return mrOk;
    });
    QCOMPARE(MessageDlg(QStringLiteral("Disk is empty"), mtInformation, mbOK, 0), mrOk);
    QCOMPARE(MessageDlg(QStringLiteral("Unable to add Zingbats font to system\r\n(x)"), mtError,
                 mbOK | mbHelp, 1),
        mrOk);
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen[0].Text, QStringLiteral("Disk is empty"));
    QCOMPARE(seen[0].Caption, QStringLiteral("Information"));
    QCOMPARE(seen[0].Type, mtInformation);
    // The cast gives both sides of QCOMPARE the same type, which the macro requires.
    QCOMPARE(seen[0].Buttons, TMsgDlgButtons(mbOK));
    QCOMPARE(seen[0].HelpContext, 0);
    QCOMPARE(seen[1].Caption, QStringLiteral("Error"));
    QCOMPARE(seen[1].Buttons, TMsgDlgButtons(mbOK | mbHelp));
    QCOMPARE(seen[1].HelpContext, 1);
    // The lambda refers to the local list, so the earlier hook is put back before the list goes
    // away.
    const MessageDlgHook ours = SetMessageDlgHook(previous);
    QVERIFY(ours);
}

// A short text must not make the box so narrow that the window manager cuts its title.
void TestPlatform::messageBoxFitsItsTitle()
{
    int width = 0;
    int titleWidth = 0;
    // Runs inside the event loop of the box that MessageDlg opens below. The width has to be taken
    // there, while the box is still on screen.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        width = box->width();
        // The title is drawn in the system's title font, which may be wider than the font of the
        // box itself.
        const QFontMetrics metrics(QFontDatabase::systemFont(QFontDatabase::TitleFont));
        titleWidth = metrics.horizontalAdvance(box->windowTitle());
        box->accept();
    });
    MessageDlg(QStringLiteral("Disk is empty"), mtInformation, mbOK, 0);
    // A zero would mean that the timer never found the box, and the width check below would then
    // say nothing.
    QVERIFY(titleWidth > 0);
    // The title, and the icon and three buttons of a common frame beside it.
    QVERIFY2(width >= titleWidth + 150,
        qPrintable(QStringLiteral("%1 < %2 + 150").arg(width).arg(titleWidth)));
}

// Clicking Help must call the handler with the context given to MessageDlg and leave the box open,
// while OK ends it with mrOk. The handler replaces the help viewer here, so only the number is
// recorded.
void TestPlatform::messageBoxHelpLeavesItOpen()
{
    QList<int> helpRequests;
    SetMessageDlgHelpHandler([&helpRequests](int context) { helpRequests.append(context); });
    bool buttonsFound = false;
    bool stillOpenAfterHelp = false;
    QString caption;
    int width = 0;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            return;
        }
        caption = box->windowTitle();
        width = box->width();
        QAbstractButton *help = nullptr;
        QAbstractButton *ok = nullptr;
        for (QAbstractButton *button : box->buttons()) {
            // Matched by the button's text, where the ampersand marks the shortcut letter and is
            // part of the string.
            if (button->text() == QStringLiteral("&Help")) {
                help = button;
            } else if (button->text() == QStringLiteral("OK")) {
                ok = button;
            }
        }
        buttonsFound = help && ok;
        if (!buttonsFound) {
            // Closes the box at once, so that a missing button shows up as a failed check and
            // MessageDlg does not wait.
            box->reject();
            return;
        }
        // click runs the handler before it returns, so the next line sees the state right after
        // the help request.
        help->click();
        stillOpenAfterHelp = box->isVisible();
        ok->click();
    });
    QCOMPARE(MessageDlg(QStringLiteral("Unable to add Zingbats font to system"), mtError,
                 mbOK | mbHelp, 1),
        mrOk);
    // The handler refers to the local list and must not outlive this function.
    SetMessageDlgHelpHandler(nullptr);
    QVERIFY(buttonsFound);
    QCOMPARE(caption, QStringLiteral("Error"));
    // Wide enough for the title beside the frame's decorations.
    QVERIFY2(width >= MessageDlgMinimumWidth(caption), qPrintable(QString::number(width)));
    QCOMPARE(helpRequests, QList<int> {1});
    QVERIFY(stillOpenAfterHelp);
}

// The override wins over the XDG data home, which wins over the default below the home directory.
// A null value in a row means the variable is not set, which differs from the empty override. The
// first row also expects the trailing slash to be dropped.
void TestPlatform::directories_data()
{
    QTest::addColumn<QByteArray>("override");
    QTest::addColumn<QByteArray>("dataHome");
    QTest::addColumn<QString>("expected"); // "~" stands for the home directory
    QTest::newRow("override wins")
        << QByteArray("/opt/movra-data/") << QByteArray("/srv/data") << "/opt/movra-data";
    QTest::newRow("empty override ignored")
        << QByteArray("") << QByteArray("/srv/data") << "/srv/data/movra";
    QTest::newRow("XDG data home") << QByteArray() << QByteArray("/srv/data") << "/srv/data/movra";
    // A relative data home is ignored, so the result does not depend on the current directory.
    QTest::newRow("relative XDG ignored")
        << QByteArray() << QByteArray("relative/data") << "~/.local/share/movra";
    QTest::newRow("default") << QByteArray() << QByteArray() << "~/.local/share/movra";
}

void TestPlatform::directories()
{
    QFETCH(QByteArray, override);
    QFETCH(QByteArray, dataHome);
    QFETCH(QString, expected);
    // Both variables are set or removed for every row, so the settings of the user running the
    // tests cannot change the result. The objects need names: a temporary would restore the
    // variable at the end of its own statement.
    const ScopedEnv a("MOVRA_WINDOWS_DIR", override);
    const ScopedEnv b("XDG_DATA_HOME", dataHome);
    // A home of "/" (HOME unset, as for some service accounts) must not give "//.local".
    expected = QDir::cleanPath(expected.replace(QLatin1Char('~'), QDir::homePath()));
    QCOMPARE(GetWindowsDirectory(), expected);
    QCOMPARE(GetSystemDirectory(), expected + QStringLiteral("/system"));
}

// The data directory is looked for beside the program's directory: usr/bin leads to
// usr/share/movra. It counts only if it exists and is a directory, which the build tree and plain
// file rows check.
void TestPlatform::installedDataDirectory_data()
{
    QTest::addColumn<QStringList>("dirs"); // made below a temporary root
    QTest::addColumn<QString>("file"); // a plain file made there, if not empty
    QTest::addColumn<QString>("programDir");
    QTest::addColumn<QString>("expected"); // empty: none
    QTest::newRow("installed") << QStringList {"usr/bin", "usr/share/movra"} << ""
                               << "usr/bin"
                               << "usr/share/movra";
    // The current-directory step and the trailing slash must be gone from the answer, because the
    // comparison is by text.
    QTest::newRow("staged below another root, path not clean")
        << QStringList {"stage/opt/m/bin", "stage/opt/m/share/movra"} << ""
        << "stage/opt/m/./bin/"
        << "stage/opt/m/share/movra";
    QTest::newRow("build tree: no data beside the program")
        << QStringList {"build/app", "build/share"} << ""
        << "build/app"
        << "";
    QTest::newRow("a file where the directory should be")
        << QStringList {"usr/bin", "usr/share"} << "usr/share/movra"
        << "usr/bin"
        << "";
    QTest::newRow("program directory unknown") << QStringList {} << ""
                                               << ""
                                               << "";
}

void TestPlatform::installedDataDirectory()
{
    QFETCH(QStringList, dirs);
    QFETCH(QString, file);
    QFETCH(QString, programDir);
    QFETCH(QString, expected);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    for (const QString &dir : dirs) {
        QVERIFY(QDir(root.path()).mkpath(dir));
    }
    if (!file.isEmpty()) {
        // Opening for writing is enough to create the file; it closes at the end of this block.
        QFile plain(root.filePath(file));
        QVERIFY(plain.open(QIODevice::WriteOnly));
    }
    // Kept empty on purpose, as filePath would turn an empty name into a path at the temporary
    // root.
    const QString programPath = programDir.isEmpty() ? QString() : root.filePath(programDir);
    QCOMPARE(InstalledDataDirectory(programPath),
        expected.isEmpty() ? QString() : root.filePath(expected));
}

// Each GetDC gives a handle of its own, and ReleaseDC returns 1 only for a handle that is still
// out. Unknown indexes for capabilities or metrics give 0.
void TestPlatform::deviceContexts()
{
    const HDC dc = GetDC(nullptr);
    QVERIFY(dc != 0);
    QVERIFY(GetDC(nullptr) != dc);
    QCOMPARE(GetDeviceCaps(dc, PLANES), 1);
    QVERIFY(GetDeviceCaps(dc, BITSPIXEL) > 0);
    QCOMPARE(GetDeviceCaps(dc, 99), 0);
    QCOMPARE(ReleaseDC(nullptr, dc), 1);
    // A context given back once is not out any more.
    QCOMPARE(ReleaseDC(nullptr, dc), 0);
    QCOMPARE(ReleaseDC(nullptr, 0), 0);
    QVERIFY(GetSystemMetrics(SM_CXSCREEN) > 0);
    QVERIFY(GetSystemMetrics(SM_CYSCREEN) > 0);
    QCOMPARE(GetSystemMetrics(42), 0);
}

// The replaced functions return values a real screen is unlikely to have, such as 1 bit per pixel
// in 4 planes, so an answer that bypasses a hook is noticed. ReleaseDC reports 0 for a handle that
// was just handed out, which shows that failure can be simulated.
void TestPlatform::environmentHooks()
{
    EnvironmentHooks hooks;
    hooks.SystemMetrics = [](int index) { return index == SM_CXSCREEN ? 1024 : 768; };
    hooks.DeviceCaps = [](int index) { return index == BITSPIXEL ? 1 : 4; };
    hooks.ReleaseDC = [](HDC) { return 0; };
    const EnvironmentHooks previous = SetEnvironmentHooks(hooks);
    const HDC dc = GetDC(nullptr);
    QCOMPARE(GetSystemMetrics(SM_CXSCREEN), 1024);
    QCOMPARE(GetSystemMetrics(SM_CYSCREEN), 768);
    QCOMPARE(GetDeviceCaps(dc, BITSPIXEL), 1);
    QCOMPARE(GetDeviceCaps(dc, PLANES), 4);
    QCOMPARE(ReleaseDC(nullptr, dc), 0);
    // The hooks apply to the whole process, so they are put back before the last check. That check
    // expects 1 plane again instead of 4.
    SetEnvironmentHooks(previous);
    QCOMPARE(GetDeviceCaps(GetDC(nullptr), PLANES), 1);
}

// The remaining member functions may follow this macro, because the class is already declared in
// full above.
QTEST_MAIN(TestPlatform)

void TestPlatform::roundHalfEven_data()
{
    // A value exactly halfway goes to the even neighbour: 12.5 gives 12 and 13.5 gives 14, where
    // rounding halves up would give 13 and 14. NaN gives 0, and values beyond the range of int
    // stop at its limits, so 1e12 gives 2147483647.
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("12.5 to even below") << 12.5 << 12;
    QTest::newRow("13.5 to even above") << 13.5 << 14;
    QTest::newRow("-2.5 to even") << -2.5 << -2;
    QTest::newRow("-3.5 to even") << -3.5 << -4;
    QTest::newRow("below half") << 67.49 << 67;
    QTest::newRow("above half") << 67.51 << 68;
    QTest::newRow("NaN") << std::nan("") << 0;
    QTest::newRow("beyond the top") << 1e12 << std::numeric_limits<int>::max();
    QTest::newRow("beyond the bottom") << -1e12 << std::numeric_limits<int>::min();
}

// Both the double and the long double form must agree. The halves in the rows are exact in binary,
// so the wider type sees the same tie.
void TestPlatform::roundHalfEven()
{
    QFETCH(double, value);
    QFETCH(int, expected);
    QCOMPARE(RoundHalfEven(value), expected);
    QCOMPARE(RoundHalfEven(static_cast<long double>(value)), expected);
}

#include "tst_platform.moc"
