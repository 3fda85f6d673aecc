#include "app/movrawin.h"

#include "app/background.h"
#include "tests/app/heldcall.h"

#include "controls/feedback.h"
#include "controls/marque.h"
#include "core/mounts.h"
#include "core/numberformat.h"
#include "core/volume.h"
#include "dialogs/darkness.h"
#include "platform/bitbtn.h"
#include "platform/canvas.h"
#include "platform/components.h"
#include "platform/drivecombobox.h"
#include "platform/fontinstall.h"
#include "platform/help.h"
#include "platform/helpviewer.h"
#include "platform/image.h"
#include "platform/label.h"
#include "platform/messagedlg.h"
#include "resources/movraresources.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

namespace {

// Writes a file of the given size; the walk reads sizes only, so the content is a hole.
bool WriteFile(const QString &path, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

// Writes count files of the given size into dir, named f0, f1, ...
bool WriteFiles(const QString &dir, int count, qint64 size)
{
    if (!QDir().mkpath(dir))
        return false;
    for (int i = 0; i < count; ++i) {
        if (!WriteFile(dir + QStringLiteral("/f%1").arg(i), size))
            return false;
    }
    return true;
}

// A chain of nested folders, filesPerLevel files of one byte in each.
bool WriteDeepTree(const QString &root, int depth, int filesPerLevel)
{
    QString dir = root;
    for (int level = 0; level < depth; ++level) {
        if (!WriteFiles(dir, filesPerLevel, 1))
            return false;
        dir += QStringLiteral("/d%1").arg(level);
    }
    return true;
}

// A number as the window writes it, from its text with "," between groups.
QString Grouped(const QString &commas)
{
    QString text = commas;
    return text.replace(QLatin1Char(','), QLocale::system().groupSeparator());
}

void PostClick(QWidget *widget)
{
    const QPointF centre = QRectF(widget->rect()).center();
    const QPointF global = widget->mapToGlobal(centre);
    QCoreApplication::postEvent(widget,
        new QMouseEvent(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton,
            Qt::NoModifier));
    QCoreApplication::postEvent(widget,
        new QMouseEvent(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton,
            Qt::NoModifier));
}

// Watches the paints of one gauge during a scan. The gauges repaint at once when the window
// refreshes them, so each paint with a new file count marks one refresh.
class RefreshProbe : public QObject
{
public:
    RefreshProbe(TMovraForm1 *form, QWidget *gauge)
        : m_form(form)
        , m_status(FindComponentAs<TLabel>(form, QStringLiteral("Status")))
        , m_gauge(gauge)
    {
        gauge->installEventFilter(this);
    }

    // Runs at each refresh with the file count.
    std::function<void(int64_t)> OnRefresh;

    QList<int64_t> Counts;
    QList<TColor> StatusColors;
    QStringList Captions;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_gauge && event->type() == QEvent::Paint && m_form->Scanning()) {
            const int64_t count = m_form->Totals().FileCount;
            if (count > 0 && (Counts.isEmpty() || Counts.last() != count)) {
                Counts.append(count);
                StatusColors.append(m_status->FontColor());
                Captions.append(m_gauge->property("Caption").toString());
                if (OnRefresh)
                    OnRefresh(count);
            }
        }
        return false;
    }

private:
    TMovraForm1 *m_form;
    TLabel *m_status;
    QWidget *m_gauge;
};

// Calls act with the "Darkness" dialog once it shows, from the dialog's own event loop, and
// closes any dialog still open after the time limit, so that a fault cannot leave the test waiting
// in the modal loop. OnShow, if set, runs as the dialog is shown, before its loop has run at all.
class DialogWatch : public QObject
{
public:
    explicit DialogWatch(std::function<void(TDarkform *)> act, int limitMs = 10000)
        : m_act(std::move(act))
    {
        qApp->installEventFilter(this);
        connect(&m_poll, &QTimer::timeout, this, [this] {
            if (!Darkform || !Darkform->isVisible() || m_seen)
                return;
            m_seen = true;
            m_act(Darkform);
        });
        m_poll.start(5);
        connect(&m_limit, &QTimer::timeout, this, [] {
            if (Darkform)
                Darkform->reject();
        });
        m_limit.setSingleShot(true);
        m_limit.start(limitMs);
    }
    bool Seen() const { return m_seen; }

    std::function<void(TDarkform *)> OnShow;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && OnShow) {
            if (auto *dialog = qobject_cast<TDarkform *>(watched))
                OnShow(dialog);
        }
        return false;
    }

private:
    std::function<void(TDarkform *)> m_act;
    QTimer m_poll;
    QTimer m_limit;
    bool m_seen = false;
};

// The exit code of this test program run again as the user nobody with the given arguments, or
// nothing (with the reason) when that cannot be done here.
std::optional<int> RerunAsNobody(const QStringList &arguments, QString *why, QString *output)
{
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty()) {
        *why = QStringLiteral("setpriv is not installed");
        return std::nullopt;
    }
    const QStringList drop {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
        QStringLiteral("--clear-groups")};
    const QString program = QCoreApplication::applicationFilePath();
    QProcess probe;
    probe.start(
        setpriv, drop + QStringList {QStringLiteral("test"), QStringLiteral("-x"), program});
    if (!probe.waitForFinished() || probe.exitCode() != 0) {
        *why = QStringLiteral("the test program cannot be run by the user nobody here");
        return std::nullopt;
    }
    // The run as nobody makes its trees in the temporary directory.
    QProcess writable;
    writable.start(setpriv,
        drop + QStringList {QStringLiteral("test"), QStringLiteral("-w"), QDir::tempPath()});
    if (!writable.waitForFinished() || writable.exitCode() != 0) {
        *why = QStringLiteral("the user nobody cannot write the temporary directory ")
            + QDir::tempPath();
        return std::nullopt;
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), QDir::tempPath());
    environment.insert(QStringLiteral("TMPDIR"), QDir::tempPath());
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    environment.remove(QStringLiteral("MOVRA_WINDOWS_DIR"));
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(QDir::tempPath());
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(setpriv, drop + QStringList {program} + arguments);
    if (!child.waitForFinished(120000)) {
        *why = QStringLiteral("the test run as nobody did not finish");
        return std::nullopt;
    }
    *output = QString::fromLocal8Bit(child.readAll());
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

// Whether a directory with no permissions really cannot be read by this process.
bool PermissionsHold(const QString &dir)
{
    return !QDir(dir).isReadable();
}

// Tests that hold a system call install a filter that stays for the rest of the process; they
// run in a child process of their own.
bool InChild()
{
    return qEnvironmentVariableIsSet("MOVRA_TEST_CHILD");
}

// Runs one test function of this program (with ":tag" for one row) in a child process; its
// output, and whether it passed. A skip in the child becomes the parent's skip. A wrapper, if
// given, starts the child (a program and its arguments, the child's command line after them).
bool RunInChild(const QString &function, QString *output, QString *skipped,
    const QList<QPair<QString, QString>> &settings = {}, const QStringList &wrapper = {})
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MOVRA_TEST_CHILD"), QStringLiteral("1"));
    for (const auto &[name, value] : settings)
        environment.insert(name, value);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    QStringList command = wrapper;
    command << QCoreApplication::applicationFilePath() << function;
    child.start(command.takeFirst(), command);
    // The bound only keeps a broken child from hanging the suite; a good one ends in seconds.
    const bool finished = child.waitForFinished(60000);
    if (!finished)
        child.kill();
    *output = QString::fromLocal8Bit(child.readAll());
    for (const QString &line : output->split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("SKIP")))
            *skipped = line.section(QLatin1Char(':'), 1).trimmed();
    }
    return finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

// The current test function with its row's tag, as RunInChild takes it.
QString CurrentTest()
{
    QString name = QString::fromLatin1(QTest::currentTestFunction());
    if (const char *tag = QTest::currentDataTag(); tag && *tag)
        name += QLatin1Char(':') + QString::fromLatin1(tag);
    return name;
}

// Waits until count calls are held, while the window's events go on: the walk starts on the
// answer of the volume query, which the window's thread takes.
bool WaitForHeld(HeldCall &held, int count, int limitMs = 20000)
{
    QDeadlineTimer deadline(limitMs);
    while (!held.WaitForHeld(count, 10)) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

using GeometryList = QList<std::optional<movra::VolumeGeometry>>;

} // namespace

Q_DECLARE_METATYPE(GeometryList)

class TestMovraWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void formLayout_data();
    void formLayout();
    void windowFrame();
    void smallScreen_data();
    void smallScreen();
    void controlLooks_data();
    void controlLooks();
    void captionsFitTheirLabels();
    void darkPalette();
    void hints_data();
    void hints();
    void tabOrder();
    void picturePanelPixels();
    void titleLabelPixels_data();
    void titleLabelPixels();
    void authorLinePixels();

    void readVolumeInfo_data();
    void readVolumeInfo();
    void rightAlignedLabelsKeepTheirRightEdge();

    void refreshPacing_data();
    void refreshPacing();
    void blinkRestartsWithEveryScan();
    void displayPacedScanEndsWithFinalTotals();
    void finalHints();
    void emptyDisk_data();
    void emptyDisk();
    void unreadableFolders();

    void cancelDuringDeepWalk();
    void cancelOutsideScan();
    void commandsDuringScan_data();
    void commandsDuringScan();
    void exitDuringScan();
    void closeDuringScan();

    void hungWalk();
    void hungVolumeQuery();
    void parallelWalkMatchesOneThread();
    void mountPointNotUtf8();
    void volumeUnmounted_data();
    void volumeUnmounted();

    void driveChange();
    void keys();
    void focusReturnsToScanButton();
    void pictureClickOpensModalDialog();
    void pictureClickDuringScan();
    void helpButton_data();
    void helpButton();
    void startPath_data();
    void startPath();
    void startFolder_data();
    void startFolder();
    void commandLine_data();
    void commandLine();
    void answerThatCannotBeWritten_data();
    void answerThatCannotBeWritten();
    void pathNotUtf8();
    void markerFont_data();
    void markerFont();

private:
    // Opens a window over root as its only volume, with the given geometry for every query.
    bool Open(const QString &root, int64_t clusterSize, int64_t totalClusters = 1000000);
    TLabel *Label(const char *name) const
    {
        return FindComponentAs<TLabel>(m_form.get(), QString::fromLatin1(name));
    }
    TNeatoMeter *Gauge(int number) const
    {
        return FindComponentAs<TNeatoMeter>(m_form.get(), QStringLiteral("Gauge%1").arg(number));
    }
    TBitBtn *Button(const char *name) const
    {
        return FindComponentAs<TBitBtn>(m_form.get(), QString::fromLatin1(name));
    }
    TDriveComboBox *DriveBox() const
    {
        return FindComponentAs<TDriveComboBox>(m_form.get(), QStringLiteral("DriveComboBox1"));
    }
    // Waits until the volume queries have answered; false at the time limit.
    bool Settle(int limitMs = 20000);
    // Presses "&Scan Drive" and waits until the scan has shown how it ended.
    bool ScanToEnd(int limitMs = 20000);
    // Runs the event loop the way the program does until the window leaves it, or until a time
    // limit; returns the exit code (1 for the time limit).
    int RunEventLoop(int limitMs = 20000);

    QTemporaryDir m_windowsDir;
    std::unique_ptr<QTemporaryDir> m_tree;
    std::unique_ptr<TMovraForm1> m_form;
    QList<MessageDlgRequest> m_dialogs;
    QList<int> m_helpContexts;
};

void TestMovraWindow::initTestCase()
{
    InitMovraResources();
    QVERIFY(m_windowsDir.isValid());
    qputenv("MOVRA_WINDOWS_DIR", QFile::encodeName(m_windowsDir.path()));
    const QString systemDir = m_windowsDir.path() + QStringLiteral("/system");
    QVERIFY(QDir().mkpath(systemDir));
    QFile::remove(systemDir + QStringLiteral("/ZBASWFTE.FOT"));
    QVERIFY(QFile::copy(
        QString::fromLatin1(MarkerFontResourcePath), systemDir + QStringLiteral("/ZBASWFTE.FOT")));
    SetHelpFile(QStringLiteral("MOVRA.HLP"));
}

void TestMovraWindow::init()
{
    m_dialogs.clear();
    m_helpContexts.clear();
    SetMessageDlgHook([this](const MessageDlgRequest &request) {
        m_dialogs.append(request);
        return mrOk;
    });
    SetHelpHook([this](const QString &file, int context) {
        if (file == QLatin1String("MOVRA.HLP"))
            m_helpContexts.append(context);
        return true;
    });
    m_tree = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tree->isValid());
}

void TestMovraWindow::cleanup()
{
    m_form.reset();
    SetMessageDlgHook({});
    SetHelpHook({});
    // A quit request made by a test outside an event loop would end the next loop at once; one
    // short pass of the application's loop clears it.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

bool TestMovraWindow::Open(const QString &root, int64_t clusterSize, int64_t totalClusters)
{
    m_form = std::make_unique<TMovraForm1>();
    // One thread in directory order, and every refresh drawn before the next file, so that
    // each one shows as a paint.
    m_form->SetJobs(1);
    m_form->SetRefreshInterval(std::chrono::milliseconds(0));
    m_form->SetVolumeQuery([clusterSize, totalClusters](const std::string &) {
        return std::optional<movra::VolumeGeometry>(
            movra::VolumeGeometry {clusterSize, totalClusters});
    });
    m_form->show();
    if (!QTest::qWaitForWindowExposed(m_form.get()) || !Settle())
        return false;
    DriveBox()->SetVolumes({{QFile::encodeName(root), root}});
    return Settle() && m_form->VolumeRoot() == QFile::encodeName(root).toStdString();
}

bool TestMovraWindow::Settle(int limitMs)
{
    QDeadlineTimer deadline(limitMs);
    while (m_form->VolumePending() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return !m_form->VolumePending();
}

bool TestMovraWindow::ScanToEnd(int limitMs)
{
    m_form->DoScan();
    QDeadlineTimer deadline(limitMs);
    while (m_form->Scanning() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return !m_form->Scanning();
}

int TestMovraWindow::RunEventLoop(int limitMs)
{
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    limit.start(limitMs);
    return QCoreApplication::exec();
}

void TestMovraWindow::formLayout_data()
{
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");

    struct Row
    {
        const char *Name, *Parent;
        int X, Y, W, H;
        const char *Caption;
    };
    const Row rows[] = {
        {"Label1", "TMovraForm1", 492, 20, 39, 13, "Drive: "},
        {"Label8", "TMovraForm1", 492, 48, 54, 13, "Capacity:"},
        {"Label16", "TMovraForm1", 492, 72, 72, 13, "Cluster Size:"},
        {"CapacityLabel", "TMovraForm1", 774, 48, 8, 13, "0"},
        {"ClusterSizeLabel", "TMovraForm1", 774, 72, 8, 13, "0"},
        {"DriveComboBox1", "TMovraForm1", 556, 16, 231, 19, nullptr},
        {"Panel1", "TMovraForm1", 10, 192, 775, 369, nullptr},
        {"Panel2", "TMovraForm1", 10, 8, 471, 177, nullptr},
        {"BitBtn4", "TMovraForm1", 496, 104, 289, 41, "&Scan Drive"},
        {"BitBtn2", "TMovraForm1", 496, 152, 97, 33, "&Cancel"},
        {"BitBtn1", "TMovraForm1", 600, 152, 89, 33, "&Exit"},
        {"BitBtn3", "TMovraForm1", 696, 152, 89, 33, "&Help"},
        {"Panel3", "Panel2", 144, 8, 321, 41, nullptr},
        {"QCMarque1", "Panel3", 8, 8, 305, 25, nullptr},
        {"Status", "Panel2", 406, 152, 58, 20, "READY"},
        {"Image1", "Panel2", 8, 8, 129, 161, nullptr},
        {"Bevel4", "Panel2", 144, 56, 185, 113, nullptr},
        {"BrightfoldOrder", "Panel2", 152, 138, 169, 26, "Designer Info"},
        {"Label13", "Panel2", 450, 88, 14, 13, "by"},
        {"Label14", "Panel2", 425, 128, 39, 13, nullptr},
        {"RzLabel1", "Panel2", 372, 108, 92, 13, "Orrin Vale"},
        // Room for the wider stand-in face: at 88 pixels the word-wrapped title could break.
        {"GraphicLabel2", "Panel2", 186, 64, 96, 24, "Movra for"},
        {"GraphicLabel1", "Panel2", 187, 88, 86, 24, "Windows"},
        {"Label19", "Panel1", 103, 8, 39, 13, "# Files"},
        {"TotalFilesLabel", "Panel1", 134, 32, 8, 13, "0"},
        {"Label2", "Panel1", 374, 12, 389, 13,
            "Total Disk Usage on Specified Disk (not including \"wasted\" amount)"},
        {"Gauge1", "Panel1", 272, 32, 489, 25, ""},
        {"Label4", "Panel1", 112, 73, 576, 24,
            "Additional Wasted Space for Given Cluster and Volume Sizes:"},
        {"Label21", "Panel1", 25, 108, 40, 13, "Cluster"},
        {"Label3", "Panel1", 40, 124, 25, 13, "Size"},
        {"Label23", "Panel1", 144, 124, 83, 13, "Volume Range"},
        {"Label15", "Panel1", 488, 124, 272, 13, "Amount of waste in bytes and % of current drive"},
        {"Bevel3", "Panel1", 8, 150, 57, 3, nullptr},
        {"Bevel2", "Panel1", 104, 150, 155, 3, nullptr},
        {"Bevel1", "Panel1", 272, 150, 489, 3, nullptr},
        {"Label17", "Panel1", 71, 344, 16, 19, "\xc3\xb1"},
        {"Label18", "Panel1", 90, 346, 95, 13, "the current drive"},
        {"Label5", "Panel1", 38, 176, 27, 13, "0.5K"},
        {"Label6", "Panel1", 49, 200, 16, 13, "2K"},
        {"Label7", "Panel1", 49, 224, 16, 13, "4K"},
        {"Label9", "Panel1", 49, 248, 16, 13, "8K"},
        {"Label10", "Panel1", 42, 272, 23, 13, "16K"},
        {"Label11", "Panel1", 42, 296, 23, 13, "32K"},
        {"Label12", "Panel1", 42, 320, 23, 13, "64K"},
        {"LabBK0", "Panel1", 191, 176, 68, 13, "floppy disks"},
        {"LabBK2", "Panel1", 132, 200, 52, 13, "16 MB to"},
        {"LabBK4", "Panel1", 125, 224, 59, 13, "128 MB to"},
        {"LabBK8", "Panel1", 125, 248, 59, 13, "256 MB to"},
        {"LabBK16", "Panel1", 125, 272, 59, 13, "512 MB to"},
        {"LabBK32", "Panel1", 140, 296, 44, 13, "1 GB to"},
        {"LabBK64", "Panel1", 140, 320, 44, 13, "2 GB to"},
        {"LabCK2", "Panel1", 215, 200, 44, 13, "127 MB"},
        {"LabCK4", "Panel1", 215, 224, 44, 13, "255 MB"},
        {"LabCK8", "Panel1", 215, 248, 44, 13, "511 MB"},
        {"LabCK16", "Panel1", 208, 272, 51, 13, "1023 MB"},
        {"LabCK32", "Panel1", 208, 296, 51, 13, "2047 MB"},
        {"LabCK64", "Panel1", 208, 320, 51, 13, "4095 MB"},
        {"MsgK0", "Panel1", 71, 166, 16, 25, "H"},
        {"MsgK2", "Panel1", 71, 190, 16, 25, "H"},
        {"MsgK4", "Panel1", 71, 214, 16, 25, "H"},
        {"MsgK8", "Panel1", 71, 238, 16, 25, "H"},
        {"Msgk16", "Panel1", 71, 262, 16, 25, "H"},
        {"MsgK32", "Panel1", 71, 286, 16, 25, "H"},
        {"MsgK64", "Panel1", 71, 310, 16, 25, "H"},
        {"Gauge2", "Panel1", 272, 171, 489, 22, ""},
        {"Gauge3", "Panel1", 272, 195, 489, 22, ""},
        {"Gauge4", "Panel1", 272, 219, 489, 22, ""},
        {"Gauge5", "Panel1", 272, 243, 489, 22, ""},
        {"Gauge6", "Panel1", 272, 267, 489, 22, ""},
        {"Gauge7", "Panel1", 272, 291, 489, 22, ""},
        {"Gauge8", "Panel1", 272, 315, 489, 22, ""},
    };
    for (const Row &row : rows) {
        QTest::newRow(row.Name) << QString::fromLatin1(row.Parent)
                                << QRect(row.X, row.Y, row.W, row.H)
                                << (row.Caption ? QString::fromUtf8(row.Caption) : QString());
    }
}

// The stored form as the window holds it once built, before anything has run.
void TestMovraWindow::formLayout()
{
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    TMovraForm1 form;
    auto *control =
        qobject_cast<QWidget *>(FindComponent(&form, QString::fromLatin1(QTest::currentDataTag())));
    QVERIFY(control);
    QCOMPARE(control->parentWidget()->objectName(), parent);
    QCOMPARE(control->geometry(), geometry);
    if (!caption.isNull())
        QCOMPARE(control->property("Caption").toString(), caption);
}

void TestMovraWindow::windowFrame()
{
    TMovraForm1 form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Movra 2.0 for Windows"));
    QCOMPARE(form.size(), QSize(800, 600));
    QCOMPARE(form.minimumSize(), QSize(800, 600));
    QCOMPARE(form.maximumSize(), QSize(800, 600));
    QCOMPARE(form.windowIcon().pixmap(32, 32).size(), QSize(32, 32));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QVERIFY(qAbs(form.geometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(form.geometry().center().y() - screen.center().y()) <= 1);
    QVERIFY(FindComponentAs<QObject>(&form, QStringLiteral("WinEnv")));
    // The markers are looked up by composed names, whatever their case.
    QVERIFY(FindComponentAs<TLabel>(&form, QStringLiteral("MsgK16")));
    QVERIFY(FindComponentAs<TLabel>(&form, QStringLiteral("msgk0")));
    for (int row = 0; row < movra::RowCount; ++row) {
        const QString name = QStringLiteral("MsgK") + QString::fromLatin1(RowSuffixes[row].data());
        QVERIFY2(FindComponentAs<TLabel>(&form, name)->isHidden(), qPrintable(name));
    }
}

void TestMovraWindow::smallScreen_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("scale");
    QTest::newRow("640 x 480") << QStringLiteral("640 480") << QStringLiteral("1");
    QTest::newRow("1024 x 768 at twice the size")
        << QStringLiteral("1024 768") << QStringLiteral("2");
}

// A screen smaller than the window: the window keeps its size with its top left corner, and so
// its title bar, on the screen. Scaled, every pixel of the drawing becomes a whole block.
void TestMovraWindow::smallScreen()
{
    QFETCH(QString, platform);
    QFETCH(QString, scale);
    if (!InChild()) {
        const QStringList size = platform.split(QLatin1Char(' '));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile config(dir.filePath(QStringLiteral("screen.json")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(QStringLiteral("{\"screens\": [{\"name\": \"small\", \"x\": 0, \"y\": 0, "
                                    "\"width\": %1, \"height\": %2, \"logicalDpi\": 96, "
                                    "\"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                         .arg(size.at(0), size.at(1))
                         .toUtf8());
        config.close();
        const QString function =
            QStringLiteral("smallScreen:") + QLatin1String(QTest::currentDataTag());
        QString output, skipped;
        const bool passed = RunInChild(qPrintable(function), &output, &skipped,
            {{QStringLiteral("QT_QPA_PLATFORM"),
                 QStringLiteral("offscreen:configfile=") + config.fileName()},
                {QStringLiteral("QT_SCALE_FACTOR"), scale},
                {QStringLiteral("QT_ENABLE_HIGHDPI_SCALING"), QStringLiteral("1")}});
        QVERIFY2(passed, qPrintable(output));
        return;
    }
    TMovraForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2(screen.width() < 800, qPrintable(QString::number(screen.width())));
    QCOMPARE(form.size(), QSize(800, 600));
    QCOMPARE(form.pos(), screen.topLeft());

    const int factor = scale.toInt();
    const QImage shot = form.grab().toImage();
    QCOMPARE(shot.size(), QSize(800, 600) * factor);
    // The results panel's labels and gauges: each of their pixels a factor x factor block.
    const QRect drawn(QPoint(10 + 8, 192 + 150), QSize(750, 190));
    for (int y = drawn.top(); y <= drawn.bottom(); ++y) {
        for (int x = drawn.left(); x <= drawn.right(); ++x) {
            const QRgb pixel = shot.pixel(x * factor, y * factor);
            for (int dy = 0; dy < factor; ++dy) {
                for (int dx = 0; dx < factor; ++dx) {
                    QVERIFY2(shot.pixel(x * factor + dx, y * factor + dy) == pixel,
                        qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
                }
            }
        }
    }

    // The help it opens fits on the same screen, with room left for the window frame.
    SetHelpHook({});
    QVERIFY(HelpContext(145));
    THelpViewer *viewer = ActiveHelpViewer();
    QVERIFY(viewer);
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    QVERIFY2(screen.contains(viewer->geometry()),
        qPrintable(QStringLiteral("%1,%2 %3x%4")
                       .arg(viewer->x())
                       .arg(viewer->y())
                       .arg(viewer->width())
                       .arg(viewer->height())));
    viewer->hide();
}

void TestMovraWindow::controlLooks_data()
{
    QTest::addColumn<QString>("face");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("color");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<bool>("transparent");

    const int left = TLabel::taLeftJustify;
    const int right = TLabel::taRightJustify;
    const int centre = TLabel::taCenter;
    const QString sans = QStringLiteral("MS Sans Serif");
    // Controls without a font of their own show the form's.
    QTest::newRow("Label1") << sans << -11 << int(fsBold) << clBlack << left << false;
    QTest::newRow("CapacityLabel") << sans << -11 << int(fsBold) << clBlack << right << true;
    QTest::newRow("Label15") << sans << -11 << int(fsBold) << clBlack << right << false;
    QTest::newRow("Label4") << sans << -20 << int(fsBold) << clBlack << centre << true;
    QTest::newRow("Label18") << sans << -12 << int(fsBold) << clBlack << left << true;
    QTest::newRow("Label17") << QStringLiteral("Wingdings") << -17 << int(fsBold) << clRed << left
                             << true;
    QTest::newRow("Status") << QStringLiteral("System") << -17 << int(fsBold) << clGreen << right
                            << false;
    QTest::newRow("Msgk16") << QStringLiteral("Zingbats") << -23 << int(fsBold) << clRed << right
                            << true;
    QTest::newRow("LabBK4") << sans << -11 << int(fsBold) << clBlack << right << false;
    QTest::newRow("LabBK2") << sans << -11 << int(fsBold) << clBlack << right << true;
    QTest::newRow("Label13") << sans << -11 << int(fsBold) << clBlack << right << false;
    QTest::newRow("Label14") << sans << -11 << int(fsBold) << clBlack << right << false;
    QTest::newRow("RzLabel1") << sans << -11 << int(fsBold) << clBlack << right << false;
    QTest::newRow("GraphicLabel2") << sans << -20 << int(fsBold) << clBlack << -1 << false;
    QTest::newRow("GraphicLabel1") << sans << -20 << int(fsBold) << clBlack << -1 << false;
    QTest::newRow("Gauge1") << sans << -12 << int(fsBold) << clFuchsia << -1 << false;
    QTest::newRow("Gauge5") << sans << -12 << int(fsBold) << clBlack << -1 << false;
    QTest::newRow("QCMarque1") << QStringLiteral("TimesNewRoman") << -17 << 0 << clWhite << -1
                               << false;
}

void TestMovraWindow::controlLooks()
{
    QFETCH(QString, face);
    QFETCH(int, height);
    QFETCH(int, style);
    QFETCH(int, color);
    QFETCH(int, alignment);
    QFETCH(bool, transparent);
    TMovraForm1 form;
    auto *control =
        FindComponentAs<TGraphicControl>(&form, QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(control);
    const TFont font = control->Font();
    QCOMPARE(font.Name, face);
    QCOMPARE(font.Height, height);
    QCOMPARE(int(font.Style), style);
    QCOMPARE(font.Color, color);
    if (auto *label = qobject_cast<TLabel *>(control)) {
        QCOMPARE(int(label->Alignment()), alignment);
        QCOMPARE(label->Transparent(), transparent);
    }
}

// The layout was drawn for narrower faces than the stand-ins: a caption wider than its label would
// lose its first and last letters (the centred title did).
void TestMovraWindow::captionsFitTheirLabels()
{
    TMovraForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QImage scratch(1, 1, QImage::Format_RGB32);
    TCanvas canvas(&scratch);
    const QList<TLabel *> labels = form.findChildren<TLabel *>();
    QVERIFY(!labels.isEmpty());
    for (TLabel *label : labels) {
        if (label->WordWrap() || label->Caption().isEmpty())
            continue;
        canvas.Font = label->Font();
        const int width = canvas.TextWidth(QString(label->Caption()).remove(QLatin1Char('&')));
        QVERIFY2(width <= label->width(),
            qPrintable(QStringLiteral("%1: %2 > %3")
                           .arg(label->objectName())
                           .arg(width)
                           .arg(label->width())));
    }
}

// A dark desktop palette changes nothing of the window: the form keeps the classic face, and
// the labels on it stay black on silver.
void TestMovraWindow::darkPalette()
{
    const QPalette previous = QApplication::palette();
    QPalette dark;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        dark.setColor(group, QPalette::Window, QColor(0x20, 0x20, 0x20));
        dark.setColor(group, QPalette::WindowText, QColor(0xE0, 0xE0, 0xE0));
        dark.setColor(group, QPalette::Base, QColor(0x10, 0x10, 0x10));
        dark.setColor(group, QPalette::Text, QColor(0xE0, 0xE0, 0xE0));
        dark.setColor(group, QPalette::Button, QColor(0x30, 0x30, 0x30));
        dark.setColor(group, QPalette::ButtonText, QColor(0xE0, 0xE0, 0xE0));
    }
    QApplication::setPalette(dark);
    QImage shot;
    {
        TMovraForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        shot = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    QApplication::setPalette(previous);
    if (!qEnvironmentVariableIsEmpty("MOVRA_SAVE_SHOTS"))
        shot.save(qEnvironmentVariable("MOVRA_SAVE_SHOTS") + QStringLiteral("/dark.png"));

    // The form's face beside the labels, and the labels' own pixels: silver and black only.
    const QRgb silver = qRgb(0xC0, 0xC0, 0xC0);
    QCOMPARE(shot.pixel(488, 40), silver);
    QCOMPARE(shot.pixel(790, 95), silver);
    for (const QRect &label : {QRect(492, 20, 39, 13), QRect(492, 48, 54, 13),
             QRect(492, 72, 72, 13), QRect(700, 48, 82, 13)}) {
        int black = 0;
        for (int y = label.top(); y <= label.bottom(); ++y) {
            for (int x = label.left(); x <= label.right(); ++x) {
                const QRgb pixel = shot.pixel(x, y);
                QVERIFY2(pixel == silver || pixel == qRgb(0, 0, 0),
                    qPrintable(QStringLiteral("%1,%2: %3").arg(x).arg(y).arg(pixel, 0, 16)));
                black += pixel == qRgb(0, 0, 0) ? 1 : 0;
            }
        }
        QVERIFY(black > 0);
    }
    // The captions of a button and of the drive box stay black (the desktop's would be light).
    for (const QRect &control : {QRect(600, 152, 89, 33), QRect(556, 16, 231, 19)}) {
        int black = 0;
        for (int y = control.top(); y <= control.bottom(); ++y) {
            for (int x = control.left(); x <= control.right(); ++x)
                black += shot.pixel(x, y) == qRgb(0, 0, 0) ? 1 : 0;
        }
        QVERIFY2(black > 10, qPrintable(QStringLiteral("%1 black pixels").arg(black)));
    }
}

void TestMovraWindow::hints_data()
{
    QTest::addColumn<QString>("toolTip");
    QTest::newRow("Gauge1") << QStringLiteral(
        "Shows how full the current disk is.\nTotal gauge length is the total capacity of the "
        "disk.\nThe colored portion is the combined filesize \n(not counting the actual \"waste\" "
        "- that's given below)");
    QTest::newRow("BitBtn1") << QStringLiteral("Click to Exit ");
    QTest::newRow("BitBtn2") << QStringLiteral("Abort");
    QTest::newRow("BitBtn3") << QString();
    QTest::newRow("BitBtn4") << QStringLiteral("Start scanning selected volume");
    QTest::newRow("DriveComboBox1") << QStringLiteral("Select Drive to Scan");
    QTest::newRow("CapacityLabel") << QStringLiteral("Total Capacity in Bytes");
    QTest::newRow("Label19") << QStringLiteral("Total number of files on disk");
    QTest::newRow("LabBK0") << QStringLiteral("floppies use 512 byte clusters");
    QTest::newRow("LabCK64") << QStringLiteral("just under 4 gigabytes");
    QTest::newRow("Label12") << QStringLiteral("cluster size of 65536 bytes");
    QTest::newRow("MsgK32") << QStringLiteral("the current drive");
    QTest::newRow("Image1") << QStringLiteral("Isis, Moon Goddess");
    QTest::newRow("BrightfoldOrder") << QStringLiteral(
        "How to contact me or..\nto send $5 if this program's saved you\nhundreds of megabytes.");
}

void TestMovraWindow::hints()
{
    QFETCH(QString, toolTip);
    TMovraForm1 form;
    auto *control =
        qobject_cast<QWidget *>(FindComponent(&form, QString::fromLatin1(QTest::currentDataTag())));
    QVERIFY(control);
    QCOMPARE(control->toolTip(), toolTip);
}

// Tab follows the screen, top to bottom and left to right, and reaches every row.
void TestMovraWindow::tabOrder()
{
    TMovraForm1 form;
    QStringList order;
    QWidget *start = FindComponentAs<TDriveComboBox>(&form, QStringLiteral("DriveComboBox1"));
    for (QWidget *w = start; order.size() < 14; w = w->nextInFocusChain()) {
        if (w->focusPolicy() & Qt::TabFocus)
            order.append(w->objectName());
    }
    QCOMPARE(order,
        QStringList({"DriveComboBox1", "BitBtn4", "BrightfoldOrder", "BitBtn2", "BitBtn1",
            "BitBtn3", "Gauge2", "Gauge3", "Gauge4", "Gauge5", "Gauge6", "Gauge7", "Gauge8",
            "DriveComboBox1"}));
}

// The picture panel as the window draws it, in window coordinates: the panel lies at (10, 8).
void TestMovraWindow::picturePanelPixels()
{
    TMovraForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QImage shot = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shot.size(), QSize(800, 600));

    // The picture stretched to 129 x 161 at (18, 16) by whole pixels, without smoothing: window
    // pixel (x, y) of it shows picture pixel (x * 240 / 129, y * 345 / 161).
    const QImage picture =
        QImage(QString::fromLatin1(PanelPicturePath)).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(picture.size(), QSize(240, 345));
    for (int y = 0; y < 161; ++y) {
        for (int x = 0; x < 129; ++x) {
            const QRgb expected = picture.pixel(x * 240 / 129, y * 345 / 161);
            if (shot.pixel(18 + x, 16 + y) != expected)
                QFAIL(qPrintable(QStringLiteral("picture pixel %1,%2").arg(x).arg(y)));
        }
    }
    // The panel's face around it.
    const QRgb face = ColorToRGB(clBtnFace);
    for (const QPoint &p : {QPoint(17, 16), QPoint(147, 16), QPoint(18, 15), QPoint(18, 177)})
        QCOMPARE(shot.pixel(p), face);

    // Bevel4 at (154, 64), 185 x 113, a lowered box: shadow on the top and left edges, highlight
    // on the right and bottom ones.
    const QRgb shadow = ColorToRGB(clBtnShadow);
    const QRgb highlight = ColorToRGB(clBtnHighlight);
    const struct
    {
        QPoint At;
        QRgb Colour;
    } bevel[] = {
        {{154, 64}, shadow},
        {{250, 64}, shadow},
        {{154, 120}, shadow},
        {{338, 120}, highlight},
        {{250, 176}, highlight},
        {{338, 176}, highlight},
        {{155, 65}, face},
        {{337, 175}, face},
    };
    for (const auto &point : bevel)
        QCOMPARE(shot.pixel(point.At), point.Colour);
}

void TestMovraWindow::titleLabelPixels_data()
{
    QTest::addColumn<QString>("caption");
    QTest::newRow("GraphicLabel2") << QStringLiteral("Movra for");
    QTest::newRow("GraphicLabel1") << QStringLiteral("Windows");
}

// A title line of the picture panel on the window: its letters run from red to black over the
// font's 20 rows, and each casts a clBtnShadow shadow 2 pixels right and down wherever the
// letters leave the panel's face.
void TestMovraWindow::titleLabelPixels()
{
    QFETCH(QString, caption);
    TMovraForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto *label =
        FindComponentAs<TGraphicControl>(&form, QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(label);
    QCOMPARE(label->Caption(), caption);
    const QImage shot = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect area(label->mapTo(&form, QPoint(0, 0)), label->size());
    QVERIFY(area.height() >= 20);

    const QRgb face = ColorToRGB(clBtnFace);
    const QRgb shadow = ColorToRGB(clBtnShadow);
    // Row r of the letters: red 255 less (r + 1) / 20 of the way to 0, rounded half to even;
    // rows below the font's height keep the font colour, black.
    auto letter = [](int row) {
        return row < 20 ? qRgb(int(std::nearbyint(255.0 - 12.75 * (row + 1))), 0, 0)
                        : qRgb(0, 0, 0);
    };
    auto isLetter = [&](int x, int y) {
        return area.contains(x, y) && shot.pixel(x, y) == letter(y - area.top());
    };
    int upperLetters = 0;
    int lowerLetters = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = shot.pixel(x, y);
            const QString where = QStringLiteral("%1,%2 #%3").arg(x).arg(y).arg(pixel, 6, 16);
            if (isLetter(x, y)) {
                (y - area.top() < 10 ? upperLetters : lowerLetters) += 1;
                continue;
            }
            QVERIFY2(pixel == face || pixel == shadow, qPrintable(where));
            QVERIFY2((pixel == shadow) == isLetter(x - 2, y - 2), qPrintable(where));
        }
    }
    QVERIFY(upperLetters > 0);
    QVERIFY(lowerLetters > 0);
}

// The author's name, recessed: black letters with a clBtnShadow copy a pixel up and left and a
// clBtnHighlight copy a pixel down and right, right-aligned in its label.
void TestMovraWindow::authorLinePixels()
{
    TMovraForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto *label = FindComponentAs<TLabel>(&form, QStringLiteral("RzLabel1"));
    QVERIFY(label);
    QCOMPARE(label->Caption(), QStringLiteral("Orrin Vale"));
    const QImage shot = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect area(label->mapTo(&form, QPoint(0, 0)), label->size());

    const QRgb black = qRgb(0, 0, 0);
    auto isLetter = [&](int x, int y) { return area.contains(x, y) && shot.pixel(x, y) == black; };
    int right = -1;
    bool shadowSeen = false;
    bool highlightSeen = false;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = shot.pixel(x, y);
            const QString where = QStringLiteral("%1,%2 #%3").arg(x).arg(y).arg(pixel, 6, 16);
            if (pixel == black) {
                right = qMax(right, x);
            } else if (pixel == ColorToRGB(clBtnHighlight)) {
                QVERIFY2(isLetter(x - 1, y - 1), qPrintable(where));
                highlightSeen = true;
            } else if (pixel == ColorToRGB(clBtnShadow)) {
                QVERIFY2(isLetter(x + 1, y + 1), qPrintable(where));
                shadowSeen = true;
            } else {
                QVERIFY2(pixel == ColorToRGB(clBtnFace), qPrintable(where));
                QVERIFY2(!isLetter(x - 1, y - 1) && !isLetter(x + 1, y + 1), qPrintable(where));
            }
        }
    }
    QVERIFY(shadowSeen && highlightSeen);
    // Right-aligned: the last letter ends within a pixel or two of the label's right edge.
    QVERIFY2(right >= area.right() - 3, qPrintable(QString::number(area.right() - right)));
}

void TestMovraWindow::readVolumeInfo_data()
{
    // Each geometry in turn is the answer of one query; an empty one is a failed query.
    using Geometry = std::optional<movra::VolumeGeometry>;
    QTest::addColumn<GeometryList>("queries");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("clusterSize");
    QTest::addColumn<QString>("capacity");

    auto g = [](int64_t clusterSize, int64_t clusters) {
        return Geometry(movra::VolumeGeometry {clusterSize, clusters});
    };
    QTest::newRow("1.44 MB floppy") << GeometryList {g(512, 2847)} << 0 << QStringLiteral("512")
                                    << Grouped(QStringLiteral("1,457,664"));
    QTest::newRow("720 KB after 4 KB")
        << GeometryList {g(4096, 1000), g(1024, 713)} << 2 << Grouped(QStringLiteral("1,024"))
        << Grouped(QStringLiteral("730,112"));
    QTest::newRow("720 KB first") << GeometryList {g(1024, 713)} << 0
                                  << Grouped(QStringLiteral("1,024"))
                                  << Grouped(QStringLiteral("730,112"));
    QTest::newRow("32 KB clusters")
        << GeometryList {g(32768, 65000)} << 5 << Grouped(QStringLiteral("32,768"))
        << Grouped(QStringLiteral("2,129,920,000"));
    QTest::newRow("64 KB clusters")
        << GeometryList {g(65536, 70000)} << 6 << Grouped(QStringLiteral("65,536"))
        << Grouped(QStringLiteral("4,587,520,000"));
    QTest::newRow("failed query keeps")
        << GeometryList {g(8192, 1000), Geometry()} << 3 << Grouped(QStringLiteral("8,192"))
        << Grouped(QStringLiteral("8,192,000"));
    QTest::newRow("16 KB after 512")
        << GeometryList {g(512, 100), g(16384, 100)} << 4 << Grouped(QStringLiteral("16,384"))
        << Grouped(QStringLiteral("1,638,400"));
}

void TestMovraWindow::readVolumeInfo()
{
    using Geometry = std::optional<movra::VolumeGeometry>;
    QFETCH(GeometryList, queries);
    QFETCH(int, row);
    QFETCH(QString, clusterSize);
    QFETCH(QString, capacity);

    m_form = std::make_unique<TMovraForm1>();
    QList<Geometry> pending = queries;
    m_form->SetVolumeQuery([&pending](const std::string &) {
        return pending.isEmpty() ? Geometry() : pending.takeFirst();
    });
    for (int i = 0; i < queries.size(); ++i) {
        m_form->DriveChange();
        QVERIFY(Settle());
    }

    QCOMPARE(m_form->CurrentRow(), row);
    QCOMPARE(Label("ClusterSizeLabel")->Caption(), clusterSize);
    QCOMPARE(Label("CapacityLabel")->Caption(), capacity);
    int visibleMarkers = 0;
    for (int r = 0; r < movra::RowCount; ++r) {
        const QString suffix = QString::fromLatin1(RowSuffixes[r].data());
        auto *marker = FindComponentAs<TLabel>(m_form.get(), QStringLiteral("MsgK") + suffix);
        visibleMarkers += marker->isVisibleTo(m_form.get()) ? 1 : 0;
        QCOMPARE(marker->isVisibleTo(m_form.get()), r == row);
        const TColor expected = r == row ? clRed : clBlack;
        QCOMPARE(
            FindComponentAs<TLabel>(m_form.get(), QStringLiteral("LabBK") + suffix)->FontColor(),
            expected);
        if (r > 0) {
            QCOMPARE(FindComponentAs<TLabel>(m_form.get(), QStringLiteral("LabCK") + suffix)
                         ->FontColor(),
                expected);
        }
    }
    QCOMPARE(visibleMarkers, 1);
    for (int number = 1; number <= 8; ++number)
        QCOMPARE(Gauge(number)->Completed(), 0);
    QCOMPARE(Gauge(3)->Hint(),
        QStringLiteral("amount of wasted space relative to this drive's capacity"));
}

void TestMovraWindow::rightAlignedLabelsKeepTheirRightEdge()
{
    QVERIFY(Open(m_tree->path(), 65536, 70000));
    for (const char *name : {"CapacityLabel", "ClusterSizeLabel"}) {
        TLabel *label = Label(name);
        QCOMPARE(label->geometry().right() + 1, 782);
        QVERIFY2(label->width() > 8, name);
    }
    QVERIFY(WriteFiles(m_tree->path(), 3, 70000));
    QVERIFY(ScanToEnd());
    TLabel *files = Label("TotalFilesLabel");
    QCOMPARE(files->Caption(), QStringLiteral("3"));
    QCOMPARE(files->geometry().right() + 1, 142);
}

void TestMovraWindow::refreshPacing_data()
{
    QTest::addColumn<int>("clusterSize");
    QTest::addColumn<int>("files");
    QTest::addColumn<QList<int64_t>>("refreshes");

    QList<int64_t> everyFile;
    for (int i = 1; i <= 30; ++i)
        everyFile.append(i);
    // The last entry is the final pass, which shows the totals of the whole walk.
    QTest::newRow("512 bytes: every file") << 512 << 30 << everyFile;
    QTest::newRow("2 KB: every 10th") << 2048 << 35 << QList<int64_t> {10, 20, 30, 35};
    QTest::newRow("4 KB: every 25th") << 4096 << 60 << QList<int64_t> {25, 50, 60};
    QTest::newRow("32 KB: every 100th") << 32768 << 250 << QList<int64_t> {100, 200, 250};
    QTest::newRow("64 KB: every 100th, nothing left") << 65536 << 200 << QList<int64_t> {100, 200};
}

void TestMovraWindow::refreshPacing()
{
    QFETCH(int, clusterSize);
    QFETCH(int, files);
    QFETCH(QList<int64_t>, refreshes);
    // Files spread over folders, so that the pace runs across directory levels.
    QVERIFY(WriteFiles(m_tree->path() + QStringLiteral("/a"), files / 2, 1));
    QVERIFY(WriteFiles(m_tree->path() + QStringLiteral("/b/c"), files - files / 2, 1));
    QVERIFY(Open(m_tree->path(), clusterSize));

    RefreshProbe probe(m_form.get(), Gauge(2));
    QVERIFY(ScanToEnd());
    QCOMPARE(probe.Counts, refreshes);
    QCOMPARE(m_form->Totals().FileCount, int64_t(files));
    QCOMPARE(Label("Status")->Caption(), QStringLiteral("DONE"));
    QCOMPARE(Label("Status")->FontColor(), clGreen);
    // The blink follows the refreshes: blue, blue, silver, silver from the first one on.
    for (int i = 0; i < probe.StatusColors.size() - 1; ++i) {
        const TColor expected = (i % 4) < 2 ? clBlue : clSilver;
        QCOMPARE(probe.StatusColors.at(i), expected);
    }
    QCOMPARE(Label("TotalFilesLabel")->Caption(), Grouped(QString::number(files)));
}

void TestMovraWindow::blinkRestartsWithEveryScan()
{
    QVERIFY(WriteFiles(m_tree->path(), 3, 1));
    QVERIFY(Open(m_tree->path(), 512));
    // The status shows the scanning state in aqua until the first refresh.
    QList<QPair<QString, TColor>> statusPaints;
    TLabel *status = Label("Status");
    struct StatusProbe : QObject
    {
        TLabel *Status;
        QList<QPair<QString, TColor>> *Paints;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                Paints->append({Status->Caption(), Status->FontColor()});
            return false;
        }
    } statusProbe;
    statusProbe.Status = status;
    statusProbe.Paints = &statusPaints;
    status->installEventFilter(&statusProbe);

    for (int scan = 0; scan < 2; ++scan) {
        statusPaints.clear();
        RefreshProbe probe(m_form.get(), Gauge(2));
        QVERIFY(ScanToEnd());
        // A repaint at once also draws what was waiting, so the last scan's state may come first.
        const auto scanning = std::find_if(statusPaints.cbegin(), statusPaints.cend(),
            [](const auto &paint) { return paint.first == QLatin1String("SCANNING"); });
        QVERIFY(scanning != statusPaints.cend());
        QCOMPARE(scanning->second, clAqua);
        QCOMPARE(probe.StatusColors, (QList<TColor> {clBlue, clBlue, clSilver}));
    }
}

void TestMovraWindow::displayPacedScanEndsWithFinalTotals()
{
    // At the window's own pace the display is held between paints; the scan must leave it
    // released and showing the whole walk.
    QVERIFY(WriteDeepTree(m_tree->path(), 20, 30));
    // The one file with data: the bar of the disk's use counts what the files hold, and the
    // others are holes.
    QFile big(m_tree->path() + QStringLiteral("/big"));
    QVERIFY(big.open(QIODevice::WriteOnly) && big.write(QByteArray(70000, 'x')) == 70000);
    big.close();
    QVERIFY(Open(m_tree->path(), 65536));
    m_form->SetRefreshInterval(std::chrono::milliseconds(50));
    QVERIFY(ScanToEnd());

    QCOMPARE(m_form->Totals().FileCount, int64_t(601));
    QCOMPARE(Label("TotalFilesLabel")->Caption(), QStringLiteral("601"));
    // 600 one-byte files and one of 70000 bytes fill 602 clusters of 64 KB, 39,382,072 bytes
    // more than they hold.
    const QString text = Grouped(QStringLiteral("39,382,072"));
    QVERIFY2(Gauge(8)->Caption().startsWith(QString(20 - text.size(), QLatin1Char(' ')) + text),
        qPrintable(Gauge(8)->Caption()));
    QCOMPARE(Gauge(1)->Caption(),
        QString(20 - Grouped(QStringLiteral("70,000")).size(), QLatin1Char(' '))
            + Grouped(QStringLiteral("70,000")) + QLatin1Char(' '));
}

void TestMovraWindow::finalHints()
{
    // Own row 4 KB. Twenty-four files of 33096 bytes and one of 33088 leave 811008 of 1638400
    // bytes unused at 64 KB and at 32 KB: 49.5 %, which rounds to 50, over half.
    QVERIFY(WriteFiles(m_tree->path(), 24, 33096));
    QVERIFY(WriteFile(m_tree->path() + QStringLiteral("/last"), 33088));
    QVERIFY(Open(m_tree->path(), 4096));
    QVERIFY(ScanToEnd());

    const QString own = QStringLiteral("This is the currently scanned volume\r\nThis RED line of "
                                       "wasted space + BLUE line above = \r\nTotal bytes used");
    const QString over =
        QStringLiteral("at this cluster size, over HALF of this volume would be wasted!");
    const QString plain = QStringLiteral("how much you would waste at this cluster size");
    const QStringList expected {plain, plain, own, plain, plain, over, over};
    for (int row = 0; row < movra::RowCount; ++row)
        QCOMPARE(Gauge(row + 2)->Hint(), expected.at(row));
    QCOMPARE(Gauge(8)->Completed(), 50);
    QCOMPARE(Gauge(4)->toolTip(),
        QStringLiteral("This is the currently scanned volume\nThis RED "
                       "line of wasted space + BLUE line above = \nTotal "
                       "bytes used"));
    const QString slack = Grouped(QStringLiteral("811,008"));
    QCOMPARE(Gauge(8)->Caption(),
        QString(20 - slack.size(), QLatin1Char(' ')) + slack + QStringLiteral("    (49.5 %)"));
    QVERIFY(m_dialogs.isEmpty());
}

void TestMovraWindow::emptyDisk_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("only empty files") << QStringLiteral("empty files");
    QTest::newRow("missing root") << QStringLiteral("missing");
    QTest::newRow("unreadable root") << QStringLiteral("unreadable");
}

void TestMovraWindow::emptyDisk()
{
    QFETCH(QString, kind);
    QString root = m_tree->path() + QStringLiteral("/volume");
    if (kind == QLatin1String("empty files")) {
        QVERIFY(WriteFiles(root + QStringLiteral("/sub"), 4, 0));
        QVERIFY(WriteFile(root + QStringLiteral("/.hidden"), 0));
    } else if (kind == QLatin1String("unreadable")) {
        if (geteuid() == 0) {
            QString why, output;
            const auto result =
                RerunAsNobody({QStringLiteral("emptyDisk:unreadable root")}, &why, &output);
            if (!result)
                QSKIP(qPrintable(why));
            QVERIFY2(*result == 0, qPrintable(output));
            return;
        }
        QVERIFY(WriteFiles(root, 2, 100));
        QVERIFY(QFile::setPermissions(root, {}));
        if (!PermissionsHold(root))
            QSKIP("permissions do not keep this user out of a folder");
    }
    QVERIFY(Open(root, 4096));
    RefreshProbe probe(m_form.get(), Gauge(2));
    QVERIFY(ScanToEnd());
    QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QCOMPARE(m_dialogs.size(), 1);
    QCOMPARE(m_dialogs.first().Text, QStringLiteral("Disk is empty"));
    QCOMPARE(m_dialogs.first().Type, mtInformation);
    QCOMPARE(m_dialogs.first().Buttons, TMsgDlgButtons(mbOK));
    QCOMPARE(m_dialogs.first().HelpContext, 0);
    QCOMPARE(Label("Status")->Caption(), QStringLiteral("DONE"));
    QCOMPARE(Label("Status")->FontColor(), clGreen);
    QCOMPARE(Label("TotalFilesLabel")->Caption(), QString());
    QCOMPARE(m_form->Totals().FileCount, int64_t(0));
    for (int number = 1; number <= 8; ++number) {
        QCOMPARE(Gauge(number)->Completed(), 0);
        QCOMPARE(Gauge(number)->Caption(), QString());
    }
    if (kind == QLatin1String("empty files")) {
        // While only empty files are counted, a refresh shows no number and 0.0 %.
        QVERIFY(!probe.Captions.isEmpty());
        QCOMPARE(
            probe.Captions.first(), QString(24, QLatin1Char(' ')) + QStringLiteral("( 0.0 %)"));
        QCOMPARE(Label("Status")->toolTip(), QString());
    } else {
        QCOMPARE(Label("Status")->toolTip(), QStringLiteral("1 folder could not be read"));
    }
}

void TestMovraWindow::unreadableFolders()
{
    if (geteuid() == 0) {
        QString why, output;
        const auto result = RerunAsNobody({QStringLiteral("unreadableFolders")}, &why, &output);
        if (!result)
            QSKIP(qPrintable(why));
        QVERIFY2(*result == 0, qPrintable(output));
        return;
    }
    const QString root = m_tree->path();
    QVERIFY(WriteFiles(root, 5, 1000));
    for (const char *name : {"/closed1", "/deeper/closed2"}) {
        QVERIFY(WriteFiles(root + QLatin1String(name), 3, 1000));
        QVERIFY(QFile::setPermissions(root + QLatin1String(name), {}));
    }
    if (!PermissionsHold(root + QStringLiteral("/closed1")))
        QSKIP("permissions do not keep this user out of a folder");
    QVERIFY(Open(root, 4096));
    QVERIFY(ScanToEnd());
    for (const char *name : {"/closed1", "/deeper/closed2"})
        QFile::setPermissions(
            root + QLatin1String(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QCOMPARE(m_form->Totals().FileCount, int64_t(5));
    QCOMPARE(Label("Status")->Caption(), QStringLiteral("DONE"));
    QCOMPARE(Label("Status")->toolTip(), QStringLiteral("2 folders could not be read"));
    QCOMPARE(Label("TotalFilesLabel")->toolTip(), QStringLiteral("2 folders could not be read"));
    QVERIFY(m_dialogs.isEmpty());

    // The results are gone after a drive change, and so is what they left out.
    m_form->DriveChange();
    QCOMPARE(Label("Status")->toolTip(), QString());
    QCOMPARE(Label("TotalFilesLabel")->toolTip(), QString());
}

void TestMovraWindow::cancelDuringDeepWalk()
{
    const int depth = 40;
    const int perLevel = 15;
    QVERIFY(WriteDeepTree(m_tree->path(), depth, perLevel));
    QVERIFY(Open(m_tree->path(), 512));

    int64_t countAtClick = -1;
    bool marqueeStoodStill = true;
    TBitBtn *cancel = Button("BitBtn2");
    connect(
        cancel, &QPushButton::clicked, this, [&] { countAtClick = m_form->Totals().FileCount; });
    RefreshProbe probe(m_form.get(), Gauge(2));
    probe.OnRefresh = [&](int64_t count) {
        marqueeStoodStill &=
            !FindComponentAs<QCMarque>(m_form.get(), QStringLiteral("QCMarque1"))->Running();
        if (count == 25)
            PostClick(cancel);
    };
    QVERIFY(ScanToEnd());

    QVERIFY(countAtClick >= 25);
    QVERIFY(countAtClick < depth * perLevel);
    QCOMPARE(m_form->Totals().FileCount, countAtClick);
    QVERIFY(m_form->LastWalk().Cancelled);
    QCOMPARE(Label("Status")->Caption(), QStringLiteral("ABORTED"));
    QCOMPARE(Label("Status")->FontColor(), clRed);
    QVERIFY(marqueeStoodStill);
    QVERIFY(FindComponentAs<QCMarque>(m_form.get(), QStringLiteral("QCMarque1"))->Running());
    QVERIFY(!m_form->Scanning());
}

void TestMovraWindow::cancelOutsideScan()
{
    QVERIFY(WriteFiles(m_tree->path(), 7, 10));
    QVERIFY(Open(m_tree->path(), 4096));
    QTest::mouseClick(Button("BitBtn2"), Qt::LeftButton);
    QVERIFY(ScanToEnd());
    QCOMPARE(m_form->Totals().FileCount, int64_t(7));
    QCOMPARE(Label("Status")->Caption(), QStringLiteral("DONE"));
    QCOMPARE(Label("Status")->FontColor(), clGreen);
}

void TestMovraWindow::commandsDuringScan_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("second scan") << QStringLiteral("DoScan");
    QTest::newRow("drive change") << QStringLiteral("DriveChange");
    QTest::newRow("scan button") << QStringLiteral("click");
}

void TestMovraWindow::commandsDuringScan()
{
    QFETCH(QString, command);
    QVERIFY(WriteFiles(m_tree->path() + QStringLiteral("/x"), 300, 1000));
    QVERIFY(WriteFiles(m_tree->path() + QStringLiteral("/y"), 300, 3000));
    QVERIFY(Open(m_tree->path(), 512));

    bool dispatched = false;
    bool commandsOff = true;
    RefreshProbe probe(m_form.get(), Gauge(2));
    probe.OnRefresh = [&](int64_t count) {
        commandsOff &= !Button("BitBtn4")->isEnabled() && !DriveBox()->isEnabled()
            && Button("BitBtn2")->isEnabled();
        if (count != 10)
            return;
        // Run from the walk's event pumping, as a user's command would be.
        QTimer::singleShot(0, m_form.get(), [&, command] {
            dispatched = true;
            if (command == QLatin1String("click"))
                QTest::mouseClick(Button("BitBtn4"), Qt::LeftButton);
            else
                QMetaObject::invokeMethod(m_form.get(), command.toLatin1().constData());
        });
    };
    QVERIFY(ScanToEnd());

    QVERIFY(dispatched);
    QVERIFY(commandsOff);
    QCOMPARE(m_form->Totals().FileCount, int64_t(600));
    QCOMPARE(m_form->Totals().TotalBytes, int64_t(300 * 1000 + 300 * 3000));
    QCOMPARE(Label("TotalFilesLabel")->Caption(), QStringLiteral("600"));
    QCOMPARE(Label("Status")->Caption(), QStringLiteral("DONE"));
    QVERIFY(Button("BitBtn4")->isEnabled());
    QVERIFY(DriveBox()->isEnabled());
}

void TestMovraWindow::exitDuringScan()
{
    QVERIFY(WriteDeepTree(m_tree->path(), 30, 20));
    QVERIFY(Open(m_tree->path(), 512));
    RefreshProbe probe(m_form.get(), Gauge(2));
    probe.OnRefresh = [&](int64_t count) {
        if (count == 20)
            PostClick(Button("BitBtn1"));
    };
    QTimer::singleShot(0, m_form.get(), &TMovraForm1::DoScan);
    QCOMPARE(RunEventLoop(), 0);
    QVERIFY(!m_form->Scanning());
    QVERIFY(m_form->Totals().FileCount < 600);
    QCOMPARE(Label("Status")->Caption(), QStringLiteral("ABORTED"));
}

void TestMovraWindow::closeDuringScan()
{
    QVERIFY(WriteDeepTree(m_tree->path(), 30, 20));
    QVERIFY(Open(m_tree->path(), 512));
    RefreshProbe probe(m_form.get(), Gauge(2));
    probe.OnRefresh = [&](int64_t count) {
        if (count == 20)
            QMetaObject::invokeMethod(m_form.get(), &QWidget::close, Qt::QueuedConnection);
    };
    QVERIFY(ScanToEnd());
    QVERIFY(!m_form->isVisible());
    QVERIFY(m_form->Totals().FileCount < 600);
    QCOMPARE(Label("Status")->Caption(), QStringLiteral("ABORTED"));
}

// Runs the calling test function in a child process, unless this is the child, with the
// given environment settings.
#define MOVRA_IN_CHILD(function, ...)                                                              \
    do {                                                                                           \
        if (!InChild()) {                                                                          \
            QString output, skipped;                                                               \
            const bool passed =                                                                    \
                RunInChild(QString::fromLatin1(function), &output, &skipped, {__VA_ARGS__});       \
            if (!skipped.isEmpty())                                                                \
                QSKIP(qPrintable(skipped));                                                        \
            QVERIFY2(passed, qPrintable(output));                                                  \
            return;                                                                                \
        }                                                                                          \
    } while (false)

// Runs the calling test function, with its row, in a child process with a mount namespace of its
// own, unless this is the child: its mounts need root and go with the child.
#define MOVRA_IN_MOUNT_NAMESPACE()                                                                 \
    do {                                                                                           \
        if (!InChild()) {                                                                          \
            if (geteuid() != 0)                                                                    \
                QSKIP("mounting needs root");                                                      \
            const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));     \
            if (unshare.isEmpty())                                                                 \
                QSKIP("unshare is not installed");                                                 \
            QString output, skipped;                                                               \
            const bool passed = RunInChild(CurrentTest(), &output, &skipped, {},                   \
                {unshare, QStringLiteral("--mount"), QStringLiteral("--propagation"),              \
                    QStringLiteral("private")});                                                   \
            if (output.contains(QLatin1String("unshare failed")))                                  \
                QSKIP("no mount namespace can be made here");                                      \
            if (!skipped.isEmpty())                                                                \
                QSKIP(qPrintable(skipped));                                                        \
            QVERIFY2(passed, qPrintable(output));                                                  \
            return;                                                                                \
        }                                                                                          \
    } while (false)

// A directory read that never returns (a dead server, say) holds up neither the window nor
// Cancel nor Exit, and the walk's late results are thrown away.
void TestMovraWindow::hungWalk()
{
    MOVRA_IN_CHILD("hungWalk");
    QVERIFY(WriteFiles(m_tree->path() + QStringLiteral("/a"), 30, 100));
    QVERIFY(Open(m_tree->path(), 4096));
    // The filter stays for the rest of the process, and so does the server that answers it.
    static HeldCall held;
    std::string why;
    if (!held.Install(SYS_getdents64, &why))
        QSKIP(why.c_str());

    m_form->DoScan();
    QVERIFY(WaitForHeld(held, 1));
    bool answered = false;
    QTimer::singleShot(0, m_form.get(), [&] { answered = true; });
    QTRY_VERIFY(answered);
    QVERIFY(m_form->Scanning());
    QCOMPARE(Label("Status")->Caption(), QStringLiteral("SCANNING"));
    QVERIFY(!Button("BitBtn4")->isEnabled());

    QTest::mouseClick(Button("BitBtn2"), Qt::LeftButton);
    QVERIFY(!m_form->Scanning());
    QCOMPARE(Label("Status")->Caption(), QStringLiteral("ABORTED"));
    QCOMPARE(Label("Status")->FontColor(), clRed);
    QVERIFY(Button("BitBtn4")->isEnabled());
    QVERIFY(DriveBox()->isEnabled());
    // A scan cut short does not pass for an empty disk.
    QVERIFY(m_dialogs.isEmpty());

    // A new scan runs while the abandoned walk is still stuck.
    held.SetHolding(false);
    QVERIFY(ScanToEnd());
    QCOMPARE(m_form->Totals().FileCount, int64_t(30));
    QCOMPARE(Label("Status")->Caption(), QStringLiteral("DONE"));

    // Once the abandoned walk goes on and ends, nothing of it reaches the window.
    held.Release();
    QTRY_COMPARE(RunningDetachedThreads(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(m_form->Totals().FileCount, int64_t(30));
    QCOMPARE(Label("TotalFilesLabel")->Caption(), QStringLiteral("30"));
    QCOMPARE(Label("Status")->Caption(), QStringLiteral("DONE"));

    // Exit ends the event loop at once while a walk is stuck; the process does not wait for it.
    held.SetHolding(true);
    m_form->DoScan();
    QVERIFY(WaitForHeld(held, 2));
    QTimer::singleShot(0, m_form.get(), [this] { Button("BitBtn1")->click(); });
    QCOMPARE(RunEventLoop(), 0);
    QVERIFY(!m_form->Scanning());
    QVERIFY(RunningDetachedThreads() > 0);
    m_form.reset();
}

// A volume query that never returns shows "..." where its figures will stand and marks no row,
// until the volume's own answer comes; neither a scan nor another volume waits for it, and the
// volume is asked for once however often it is chosen again.
void TestMovraWindow::hungVolumeQuery()
{
    MOVRA_IN_CHILD("hungVolumeQuery");
    const QString root = m_tree->path() + QStringLiteral("/one");
    const QString other = m_tree->path() + QStringLiteral("/two");
    QVERIFY(WriteFiles(root, 3, 100));
    QVERIFY(WriteFiles(other, 3, 100));
    QVERIFY(Open(root, 4096, 1000));
    QCOMPARE(Label("CapacityLabel")->Caption(), Grouped(QStringLiteral("4,096,000")));
    m_form->SetVolumeQuery(movra::QueryVolume);
    // The filter stays for the rest of the process, and so does the server that answers it.
    static HeldCall held;
    std::string why;
    if (!held.Install(SYS_statfs, &why))
        QSKIP(why.c_str());
    const auto rowMarked = [this] {
        for (int row = 0; row < movra::RowCount; ++row) {
            const QString suffix = QString::fromLatin1(RowSuffixes[row].data());
            if (Label(qPrintable(QStringLiteral("MsgK") + suffix))->isVisibleTo(m_form.get()))
                return true;
        }
        return false;
    };

    m_form->DriveChange();
    QVERIFY(WaitForHeld(held, 1));
    QVERIFY(m_form->VolumePending());
    QTRY_COMPARE(Label("CapacityLabel")->Caption(), QStringLiteral("..."));
    QCOMPARE(Label("ClusterSizeLabel")->Caption(), QStringLiteral("..."));
    QVERIFY(!rowMarked());

    // Chosen again and again, and scanned: the one query still running answers for all.
    m_form->DriveChange();
    m_form->DriveChange();
    QVERIFY(Button("BitBtn4")->isEnabled());
    QTest::mouseClick(Button("BitBtn4"), Qt::LeftButton);
    QCOMPARE(Label("Status")->Caption(), QStringLiteral("SCANNING"));
    QTest::qWait(300);
    QVERIFY(!held.WaitForHeld(2, 0));
    QCOMPARE(m_form->Session().QueriesPending(), 1);
    QCOMPARE(Label("CapacityLabel")->Caption(), QStringLiteral("..."));
    QVERIFY(!rowMarked());
    // Cancel ends the scan while the query is stuck; the figures are still awaited.
    QTest::mouseClick(Button("BitBtn2"), Qt::LeftButton);
    QCOMPARE(Label("Status")->Caption(), QStringLiteral("ABORTED"));
    QCOMPARE(Label("CapacityLabel")->Caption(), QStringLiteral("..."));
    QCOMPARE(Label("ClusterSizeLabel")->Caption(), QStringLiteral("..."));
    QVERIFY(!rowMarked());
    QVERIFY(m_dialogs.isEmpty());

    // Another volume answers while the first one's query is stuck.
    held.SetHolding(false);
    DriveBox()->SetVolumes({{QFile::encodeName(root), root}, {QFile::encodeName(other), other}});
    QVERIFY(DriveBox()->SetVolumeRoot(QFile::encodeName(other)));
    QVERIFY(Settle());
    const auto geometry = movra::QueryVolume(QFile::encodeName(other).toStdString());
    QVERIFY(geometry);
    const QString capacity = QString::fromStdString(movra::FormatNumber(
        geometry->Capacity(), QLocale::system().groupSeparator().toStdString()));
    QCOMPARE(Label("CapacityLabel")->Caption(), capacity);
    QVERIFY(rowMarked());

    // The stuck query's late answer is thrown away.
    held.Release();
    QTRY_COMPARE(RunningDetachedThreads(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(Label("CapacityLabel")->Caption(), capacity);
    QCOMPARE(m_form->VolumeRoot(), QFile::encodeName(other).toStdString());
}

// The parallel walk, each thread publishing its own totals, ends with the totals of the
// one-thread walk, and shows them consistently on the way.
void TestMovraWindow::parallelWalkMatchesOneThread()
{
    for (int folder = 0; folder < 12; ++folder) {
        QVERIFY(WriteFiles(
            m_tree->path() + QStringLiteral("/d%1/e").arg(folder), 40, 100 + 997 * folder));
    }
    QVERIFY(::link(QFile::encodeName(m_tree->path() + QStringLiteral("/d2/e/f2")).constData(),
                QFile::encodeName(m_tree->path() + QStringLiteral("/hardlink")).constData())
        == 0);
    QVERIFY(Open(m_tree->path(), 512));
    QVERIFY(ScanToEnd());
    const movra::ScanTotals oneThread = m_form->Totals();
    QCOMPARE(oneThread.FileCount, int64_t(12 * 40));

    m_form->SetJobs(4);
    RefreshProbe probe(m_form.get(), Gauge(2));
    bool consistent = true;
    probe.OnRefresh = [&](int64_t) {
        // Every refresh is one moment of each thread: the rows agree with the file count.
        const movra::ScanTotals &shown = m_form->Totals();
        consistent &=
            shown.ClusterTable[0].Clusters * 512 - shown.ClusterTable[0].Slack == shown.TotalBytes;
    };
    QVERIFY(ScanToEnd());
    QVERIFY(consistent);
    QCOMPARE(m_form->Totals(), oneThread);
    QCOMPARE(Label("TotalFilesLabel")->Caption(), QStringLiteral("480"));
    QCOMPARE(Label("Status")->Caption(), QStringLiteral("DONE"));
}

// A mount point whose name is not UTF-8 passes as its bytes from the mount table to the walk and
// the volume query, and shows escaped, as does the override in it that would turn the type label
// around. The mount needs root and a mount namespace of its own.
void TestMovraWindow::mountPointNotUtf8()
{
    const QByteArray name("caf\xE9\xE2\x80\xAE");
    const QByteArray tree = QFile::encodeName(m_tree->path());
    const QByteArray mountPoint = tree + '/' + name;
    MOVRA_IN_MOUNT_NAMESPACE();
    QVERIFY(::mkdir(mountPoint.constData(), 0755) == 0);
    if (::mount("movra-test", mountPoint.constData(), "tmpfs", 0, "size=1m") != 0)
        QSKIP("tmpfs cannot be mounted here");
    const QByteArray inside = mountPoint + "/sub";
    QVERIFY(::mkdir(inside.constData(), 0755) == 0);
    // Written by their bytes: neither the folder's name nor the files' need be UTF-8.
    const auto write = [](const QByteArray &path, off_t size) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        const bool written = fd >= 0 && ::ftruncate(fd, size) == 0;
        if (fd >= 0)
            ::close(fd);
        return written;
    };
    for (int i = 0; i < 3; ++i) {
        QVERIFY(write(inside + "/f" + QByteArray::number(i), 5000));
        QVERIFY(write(inside + "/\xFF" + QByteArray::number(i), 1000));
    }

    QList<std::string> asked;
    m_form = std::make_unique<TMovraForm1>();
    m_form->SetJobs(2);
    m_form->SetStartPath(inside.toStdString());
    m_form->SetVolumeQuery([&asked](const std::string &root) {
        QMetaObject::invokeMethod(qApp, [&asked, root] { asked.append(root); });
        return movra::QueryVolume(root);
    });
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QVERIFY(Settle());
    QCOMPARE(m_form->VolumeRoot(), mountPoint.toStdString());
    QCOMPARE(DriveBox()->VolumeRoot(), mountPoint);
    QCOMPARE(DriveBox()->currentText(),
        QFile::decodeName(tree) + QStringLiteral("/caf\\xe9\\u202e  [tmpfs]"));
    QVERIFY(Label("CapacityLabel")->Caption() != QStringLiteral("0"));

    QVERIFY(ScanToEnd());
    QTRY_COMPARE(asked.size(), 2);
    for (const std::string &root : asked)
        QCOMPARE(root, mountPoint.toStdString());
    QCOMPARE(m_form->Totals().FileCount, int64_t(6));
    QCOMPARE(m_form->Totals().TotalBytes, int64_t(3 * 5000 + 3 * 1000));
    QCOMPARE(Label("Status")->Caption(), QStringLiteral("DONE"));
    QVERIFY(m_dialogs.isEmpty());
    m_form.reset();
    ::umount(mountPoint.constData());
}

void TestMovraWindow::volumeUnmounted_data()
{
    QTest::addColumn<bool>("duringScan");
    // Unmounted while selected, before "&Scan Drive" is pressed; or after the press, while the
    // scan's own volume query runs.
    QTest::newRow("before the scan") << false;
    QTest::newRow("during the scan's query") << true;
}

// A volume that is no longer mounted is not scanned: the drive box is made anew and shows the
// volume that now holds its directory, with that volume's figures.
void TestMovraWindow::volumeUnmounted()
{
    QFETCH(bool, duringScan);
    MOVRA_IN_MOUNT_NAMESPACE();
    const QByteArray mountPoint =
        QFile::encodeName(QFileInfo(m_tree->path()).canonicalFilePath()) + "/volume";
    QVERIFY(::mkdir(mountPoint.constData(), 0755) == 0);
    if (::mount("movra-test", mountPoint.constData(), "tmpfs", 0, "size=1m") != 0)
        QSKIP("tmpfs cannot be mounted here");
    QFile file(QFile::decodeName(mountPoint) + QStringLiteral("/f"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(QByteArray(5000, 'x')) == 5000);
    file.close();

    std::atomic<bool> unmountOnQuery {false};
    m_form = std::make_unique<TMovraForm1>();
    m_form->SetJobs(2);
    m_form->SetStartPath(mountPoint.toStdString());
    m_form->SetVolumeQuery([&unmountOnQuery, mountPoint](const std::string &root) {
        auto geometry = movra::QueryVolume(root);
        if (unmountOnQuery.exchange(false))
            ::umount2(mountPoint.constData(), MNT_DETACH);
        return geometry;
    });
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QVERIFY(Settle());
    QCOMPARE(m_form->VolumeRoot(), mountPoint.toStdString());
    QVERIFY(DriveBox()->currentText().endsWith(QLatin1String("[tmpfs]")));

    if (duringScan) {
        unmountOnQuery = true;
        QVERIFY(ScanToEnd());
        QVERIFY(!unmountOnQuery);
        QCOMPARE(Label("Status")->FontColor(), clRed);
    } else {
        QVERIFY(::umount(mountPoint.constData()) == 0);
        m_form->DoScan();
        QVERIFY(!m_form->Scanning());
    }
    QVERIFY(Settle());

    QCOMPARE(m_dialogs.size(), 1);
    QCOMPARE(m_dialogs.first().Text,
        QStringLiteral("The volume at %1 is no longer mounted.")
            .arg(QFile::decodeName(mountPoint)));
    QCOMPARE(m_dialogs.first().Type, mtWarning);
    QCOMPARE(Label("Status")->Caption(), QStringLiteral("READY"));
    QCOMPARE(Label("TotalFilesLabel")->Caption(), QString());
    // The list no longer offers the volume; the window stands on the one now selected, the one
    // that holds the directory where it was mounted, and shows that one's figures.
    for (int i = 0; i < DriveBox()->count(); ++i)
        QVERIFY(DriveBox()->itemData(i).toByteArray() != mountPoint);
    const std::string now = DriveBox()->VolumeRoot().toStdString();
    QCOMPARE(m_form->VolumeRoot(), now);
    const auto holder =
        movra::VolumeHoldingCanonical(mountPoint.toStdString(), movra::ListMountedVolumes());
    if (holder)
        QCOMPARE(now, holder->Root);
    const auto geometry = movra::QueryVolume(now);
    QVERIFY(geometry);
    QCOMPARE(m_form->Capacity(), geometry->Capacity());
    QCOMPARE(Label("CapacityLabel")->Caption().remove(QRegularExpression(QStringLiteral("\\D"))),
        QString::number(geometry->Capacity()));
    m_form.reset();
}

void TestMovraWindow::driveChange()
{
    QVERIFY(WriteDeepTree(m_tree->path(), 40, 15));
    QVERIFY(Open(m_tree->path(), 512));
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));

    // Leaving the drive box clears the results even when the volume stays the same.
    QVERIFY(ScanToEnd());
    QCOMPARE(Label("TotalFilesLabel")->Caption(), QStringLiteral("600"));
    DriveBox()->setFocus(Qt::TabFocusReason);
    Button("BitBtn1")->setFocus(Qt::TabFocusReason);
    QCOMPARE(Label("TotalFilesLabel")->Caption(), QString());
    QCOMPARE(Gauge(1)->Caption(), QString());
    QCOMPARE(Label("Status")->Caption(), QStringLiteral("READY"));
    QCOMPARE(Label("Status")->FontColor(), clGreen);

    // After an aborted scan READY keeps the red of ABORTED.
    RefreshProbe probe(m_form.get(), Gauge(2));
    probe.OnRefresh = [&](int64_t count) {
        if (count == 5)
            PostClick(Button("BitBtn2"));
    };
    QVERIFY(ScanToEnd());
    QCOMPARE(Label("Status")->Caption(), QStringLiteral("ABORTED"));
    const QString other = m_tree->path() + QStringLiteral("/d0");
    DriveBox()->SetVolumes(
        {{QFile::encodeName(m_tree->path()), m_tree->path()}, {QFile::encodeName(other), other}});
    QVERIFY(DriveBox()->SetVolumeRoot(QFile::encodeName(other)));
    QCOMPARE(m_form->VolumeRoot(), QFile::encodeName(other).toStdString());
    QCOMPARE(Label("Status")->Caption(), QStringLiteral("READY"));
    QCOMPARE(Label("Status")->FontColor(), clRed);
}

void TestMovraWindow::keys()
{
    QVERIFY(WriteFiles(m_tree->path(), 4, 10));
    QVERIFY(Open(m_tree->path(), 4096));
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));

    QSignalSpy cancelled(Button("BitBtn2"), &QPushButton::clicked);
    QSignalSpy scanned(Button("BitBtn4"), &QPushButton::clicked);
    QSignalSpy exited(Button("BitBtn1"), &QPushButton::clicked);

    // Esc presses Cancel wherever the focus is.
    DriveBox()->setFocus();
    QTest::keyClick(DriveBox(), Qt::Key_Escape);
    QCOMPARE(cancelled.size(), 1);

    // A focused button takes Enter itself.
    Button("BitBtn4")->setFocus();
    QTest::keyClick(Button("BitBtn4"), Qt::Key_Return);
    QCOMPARE(scanned.size(), 1);
    QCOMPARE(exited.size(), 0);
    QTRY_VERIFY(!m_form->Scanning());
    QCOMPARE(m_form->Totals().FileCount, int64_t(4));

    // Alt+S presses "&Scan Drive" at once: an Esc that follows it cancels that scan.
    QTest::keyClick(m_form.get(), Qt::Key_S, Qt::AltModifier);
    QCOMPARE(scanned.size(), 2);
    QVERIFY(m_form->Scanning());
    QTest::keyClick(m_form.get(), Qt::Key_Escape);
    QCOMPARE(cancelled.size(), 2);
    QVERIFY(!m_form->Scanning());
    QCOMPARE(Label("Status")->Caption(), QStringLiteral("ABORTED"));

    // An Enter held since it closed a dialog reaches the window only with its repeats and its
    // release: they press nothing.
    DriveBox()->setFocus();
    for (int repeat = 0; repeat < 3; ++repeat) {
        QKeyEvent press(
            QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
        QCoreApplication::sendEvent(DriveBox(), &press);
    }
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(DriveBox(), &release);
    QCoreApplication::processEvents();
    QCOMPARE(exited.size(), 0);

    // Enter in the drive box, which does not take it, presses Exit, which ends the event loop.
    QTimer::singleShot(0, DriveBox(), [this] { QTest::keyClick(DriveBox(), Qt::Key_Return); });
    QCOMPARE(RunEventLoop(5000), 0);
    QCOMPARE(exited.size(), 1);
}

// "&Scan Drive" loses the focus while it is disabled and gets it back when the scan ends, so that
// Space scans again rather than pressing the control the focus passed to; a focus the user moved
// during the scan stays where it is.
void TestMovraWindow::focusReturnsToScanButton()
{
    QVERIFY(WriteFiles(m_tree->path(), 4, 10));
    QVERIFY(Open(m_tree->path(), 4096));
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    TBitBtn *scan = Button("BitBtn4");

    scan->setFocus();
    QTest::keyClick(scan, Qt::Key_Space);
    QVERIFY(m_form->Scanning());
    QVERIFY(!scan->hasFocus());
    QTRY_VERIFY(!m_form->Scanning());
    QVERIFY(scan->hasFocus());

    // Cancelled, and with the focus moved on by the user meanwhile.
    QTest::keyClick(scan, Qt::Key_Space);
    QVERIFY(m_form->Scanning());
    Button("BitBtn3")->setFocus();
    QTest::keyClick(m_form.get(), Qt::Key_Escape);
    QVERIFY(!m_form->Scanning());
    QVERIFY(Button("BitBtn3")->hasFocus());
}

// Each click on the picture opens a dialog of its own, modal over the whole application and owned
// by the window; the click's handler returns when the dialog's button has closed it, and the
// dialog is freed by then.
void TestMovraWindow::pictureClickOpensModalDialog()
{
    QVERIFY(WriteFiles(m_tree->path(), 3, 100));
    QVERIFY(Open(m_tree->path(), 4096));
    auto *picture = FindComponentAs<TImage>(m_form.get(), QStringLiteral("Image1"));
    QVERIFY(picture);
    for (int click = 0; click < 2; ++click) {
        QPointer<TDarkform> shown;
        bool modal = false;
        bool windowTookInput = false;
        DialogWatch watch([&](TDarkform *dialog) {
            shown = dialog;
            modal = QApplication::activeModalWidget() == dialog
                && dialog->windowModality() == Qt::ApplicationModal
                && dialog->parent() == m_form.get();
            // Input as the window system delivers it, which a modal dialog holds back from the
            // windows it blocks: a click on "&Scan Drive" and Enter, which would press "&Exit".
            QWindow *window = m_form->windowHandle();
            QWidget *scan = Button("BitBtn4");
            QTest::mouseClick(window, Qt::LeftButton, {},
                window->mapFromGlobal(scan->mapToGlobal(scan->rect().center())));
            QTest::keyClick(window, Qt::Key_Return);
            QCoreApplication::processEvents();
            windowTookInput =
                m_form->Scanning() || m_form->Totals().FileCount != 0 || !m_form->isVisible();
            QTest::mouseClick(dialog->Button1(), Qt::LeftButton);
        });
        QTest::mouseClick(picture, Qt::LeftButton);
        QVERIFY(watch.Seen());
        QVERIFY(modal);
        QVERIFY(!windowTookInput);
        QVERIFY(shown.isNull());
        QCOMPARE(Darkform, nullptr);
    }
    QVERIFY(m_form->isVisible());
}

// A click on the picture while a scan runs: the scan goes on while the dialog shows and ends with
// the right totals.
void TestMovraWindow::pictureClickDuringScan()
{
    const QString root = m_tree->path();
    QVERIFY(WriteFiles(root + QStringLiteral("/a"), 300, 100));
    QVERIFY(WriteFiles(root + QStringLiteral("/b"), 300, 5000));
    QVERIFY(Open(root, 4096));
    auto *picture = FindComponentAs<TImage>(m_form.get(), QStringLiteral("Image1"));
    bool openedDuringScan = false;
    bool finishedWhileOpen = false;
    DialogWatch watch([&](TDarkform *dialog) {
        QElapsedTimer waited;
        waited.start();
        while (m_form->Scanning() && waited.elapsed() < 5000)
            QTest::qWait(5);
        finishedWhileOpen = !m_form->Scanning();
        QTest::mouseClick(dialog->Button1(), Qt::LeftButton);
    });
    watch.OnShow = [&](TDarkform *) { openedDuringScan = m_form->Scanning(); };
    // The click arrives at the next pass of the event loop, once the scan has begun.
    PostClick(picture);
    m_form->DoScan();
    QTRY_VERIFY_WITH_TIMEOUT(!m_form->Scanning() && !Darkform, 20000);
    QVERIFY(watch.Seen());
    QVERIFY(openedDuringScan);
    QVERIFY2(finishedWhileOpen, "the scan stood still while the dialog showed");
    QCOMPARE(m_form->Totals().FileCount, 600);
    QCOMPARE(m_form->Totals().TotalBytes, 300 * 100 + 300 * 5000);
    // At 4 KB: 300 one-cluster files and 300 two-cluster files.
    QVERIFY(m_form->Totals().ClusterTable[2].Slack == 900 * 4096 - (300 * 100 + 300 * 5000));
    QCOMPARE(Label("Status")->Caption(), QStringLiteral("DONE"));
}

void TestMovraWindow::helpButton_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QByteArray>("handler");
    QTest::addColumn<int>("context");
    QTest::newRow("Help") << QStringLiteral("BitBtn3") << QByteArray() << 145;
    QTest::newRow("Designer Info") << QStringLiteral("BrightfoldOrder") << QByteArray() << 115;
    // A handler of the form that no control is bound to.
    QTest::newRow("BrightfoldInfoClick") << QString() << QByteArray("BrightfoldInfoClick") << 145;
    // F1 asks for the form's help context wherever the focus is.
    QTest::newRow("F1 in the drive box")
        << QStringLiteral("DriveComboBox1") << QByteArray("F1") << 145;
    QTest::newRow("F1 on Designer Info")
        << QStringLiteral("BrightfoldOrder") << QByteArray("F1") << 145;
}

void TestMovraWindow::helpButton()
{
    QFETCH(QString, button);
    QFETCH(QByteArray, handler);
    QFETCH(int, context);
    QVERIFY(Open(m_tree->path(), 4096));
    if (handler == "F1") {
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        auto *target = FindComponentAs<QWidget>(m_form.get(), button);
        target->setFocus(Qt::TabFocusReason);
        QTest::keyClick(target, Qt::Key_F1);
    } else if (!button.isEmpty())
        QTest::mouseClick(Button(qPrintable(button)), Qt::LeftButton);
    else
        QVERIFY(QMetaObject::invokeMethod(m_form.get(), handler.constData()));
    QCOMPARE(m_helpContexts, QList<int> {context});
}

void TestMovraWindow::startPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("failure");
    QTest::newRow("missing")
        << QStringLiteral("/nonexistent/movra")
        << QStringLiteral(
               "cannot find the volume of '/nonexistent/movra': No such file or directory");
    QTest::newRow("pseudo filesystem")
        << QStringLiteral("/proc/self") << QStringLiteral("holds no files of a disk");
    QTest::newRow("a volume's folder") << QStringLiteral("/") << QString();
}

// The window starts on the volume that holds the start path, or says why it cannot and stays
// on the first volume of the list.
void TestMovraWindow::startPath()
{
    QFETCH(QString, path);
    QFETCH(QString, failure);
    if (!failure.isEmpty() && path.startsWith(QLatin1String("/proc"))
        && !QFileInfo::exists(QStringLiteral("/proc/self/mountinfo")))
        QSKIP("/proc is not mounted");
    m_form = std::make_unique<TMovraForm1>();
    m_form->SetStartPath(QFile::encodeName(path).toStdString());
    QSignalSpy failed(m_form.get(), &TMovraForm1::StartPathFailed);
    m_form->show();
    // Until the look-up answers there is no volume to scan, and its figures are awaited.
    QVERIFY(!Button("BitBtn4")->isEnabled());
    QCOMPARE(Label("CapacityLabel")->Caption(), QStringLiteral("..."));
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QVERIFY(Settle());
    QVERIFY(Button("BitBtn4")->isEnabled());
    if (failure.isEmpty()) {
        QCOMPARE(failed.size(), 0);
        QCOMPARE(m_form->VolumeRoot(), std::string("/"));
    } else {
        QCOMPARE(failed.size(), 1);
        QVERIFY2(failed.first().first().toString().contains(failure),
            qPrintable(failed.first().first().toString()));
        QCOMPARE(DriveBox()->currentIndex(), DriveBox()->count() > 0 ? 0 : -1);
        // The user who started the window from a menu, with no terminal, learns it too.
        QCOMPARE(m_dialogs.size(), 1);
        QCOMPARE(m_dialogs.first().Type, mtWarning);
        QVERIFY2(m_dialogs.first().Text.contains(failure, Qt::CaseInsensitive),
            qPrintable(m_dialogs.first().Text));
    }
    QVERIFY(Label("CapacityLabel")->Caption() != QStringLiteral("..."));
}

void TestMovraWindow::startFolder_data()
{
    QTest::addColumn<bool>("folderItself");
    QTest::newRow("a folder") << true;
    QTest::newRow("a volume's root") << false;
}

// A folder given at the start is scanned by itself and stands first in the drive box, marked as
// a folder, with the figures of its volume; a volume's root starts on the volume as before.
void TestMovraWindow::startFolder()
{
    QFETCH(bool, folderItself);
    const QString folder = QFileInfo(m_tree->path()).canonicalFilePath();
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/inner")));
    for (const QString &name : {QStringLiteral("a"), QStringLiteral("inner/b")}) {
        QFile file(folder + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(QByteArray(3000, 'x')) == 3000);
    }
    const std::optional<movra::MountedVolume> volume =
        movra::VolumeHolding(QFile::encodeName(folder).toStdString(), movra::ListAllMounts());
    if (!volume)
        QSKIP("the mount table does not list the temporary folder's volume");
    const QString start = folderItself ? folder : QString::fromStdString(volume->Root);
    m_form = std::make_unique<TMovraForm1>();
    m_form->SetJobs(1);
    m_form->SetStartFolder(QFile::encodeName(start).toStdString());
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QVERIFY(Settle());
    if (folderItself)
        QCOMPARE(DriveBox()->currentIndex(), 0);
    QCOMPARE(m_form->VolumeRoot(), QFile::encodeName(start).toStdString());
    QCOMPARE(DriveBox()->itemText(0).endsWith(QLatin1String("  [folder]")), folderItself);
    if (folderItself)
        QCOMPARE(DriveBox()->itemText(0), folder + QStringLiteral("  [folder]"));
    const std::optional<movra::VolumeGeometry> geometry = movra::QueryVolume(volume->Root);
    QVERIFY(geometry);
    QCOMPARE(m_form->Capacity(), geometry->ClusterSize * geometry->TotalClusters);
    QCOMPARE(Label("ClusterSizeLabel")->Caption(),
        QString::fromStdString(
            movra::FormatNumber(geometry->ClusterSize, movra::LocaleSeparators().Thousands)));
    if (!folderItself)
        return;
    QVERIFY(ScanToEnd());
    QCOMPARE(m_form->Totals().FileCount, int64_t(2));
    QCOMPARE(m_form->Totals().TotalBytes, int64_t(6000));
    // The list made anew when it opens keeps the folder first.
    DriveBox()->showPopup();
    DriveBox()->hidePopup();
    QCOMPARE(DriveBox()->itemText(0), folder + QStringLiteral("  [folder]"));
}

void TestMovraWindow::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stdOut");
    QTest::addColumn<QString>("stdErr");
    QTest::newRow("help") << QStringList {QStringLiteral("--help")} << 0
                          << QStringLiteral("--jobs <N>") << QString();
    QTest::newRow("version") << QStringList {QStringLiteral("--version")} << 0
                             << QStringLiteral("movra 2.0\n") << QString();
    QTest::newRow("jobs not a number")
        << QStringList {QStringLiteral("--jobs"), QStringLiteral("many")} << 2 << QString()
        << QStringLiteral("movra: --jobs takes a number from 1 to 1024");
    QTest::newRow("jobs zero") << QStringList {QStringLiteral("--jobs"), QStringLiteral("0")} << 2
                               << QString()
                               << QStringLiteral("movra: --jobs takes a number from 1 to 1024");
    QTest::newRow("two paths") << QStringList {QStringLiteral("/"), QStringLiteral("/tmp")} << 2
                               << QString() << QStringLiteral("one PATH at most");
    QTest::newRow("unknown option")
        << QStringList {QStringLiteral("--frob")} << 2 << QString()
        << QStringLiteral("movra: Unknown option 'frob'.\nTry 'movra --help'.");
    QTest::newRow("unknown option with an override")
        << QStringList {QStringLiteral("--\u202Egpj.exe")} << 2 << QString()
        << QStringLiteral("movra: Unknown option '\\u202egpj.exe'.\nTry 'movra --help'.");
    // Qt's own options are no usage error, whether followed by their value, joined to it or
    // written with two dashes; the error that follows them is still found.
    QTest::newRow("Qt's options") << QStringList {QStringLiteral("-platform"),
        QStringLiteral("offscreen"), QStringLiteral("-style=Fusion"),
        QStringLiteral("--qwindowgeometry"), QStringLiteral("100x100"), QStringLiteral("-display"),
        QStringLiteral(":9"), QStringLiteral("-geometry"), QStringLiteral("+0+0"),
        QStringLiteral("-reverse"), QStringLiteral("--jobs"), QStringLiteral("0")}
                                  << 2 << QString()
                                  << QStringLiteral("movra: --jobs takes a number from 1 to 1024");
    // The window itself needs a display, and says so rather than aborting.
    QTest::newRow("no display") << QStringList {QStringLiteral("/")} << 1 << QString()
                                << QStringLiteral("movra: cannot open a display (DISPLAY is not "
                                                  "set); movra-scan scans without one\n");
    QTest::newRow("a display that does not answer")
        << QStringList {QStringLiteral("-display"), QStringLiteral(":97"), QStringLiteral("/")} << 1
        << QString()
        << QStringLiteral("movra: cannot open a display (:97 does not answer); movra-scan scans "
                          "without one\n");
}

// The program answers on the terminal without showing its window.
void TestMovraWindow::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, stdOut);
    QFETCH(QString, stdErr);
    QProcess program;
    // None of these answers needs a display: with none to reach and no platform named, the
    // program must neither abort nor fall back on an off-screen one.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(MOVRA_PROGRAM), arguments);
    QVERIFY(program.waitForFinished(30000));
    const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(program.exitStatus() == QProcess::NormalExit, qPrintable(err));
    if (!stdErr.contains(QLatin1String("display")))
        QVERIFY2(!err.contains(QLatin1String("display")), qPrintable(err));
    QCOMPARE(program.exitCode(), exitCode);
    if (!stdOut.isEmpty())
        QVERIFY2(out.contains(stdOut), qPrintable(out));
    if (!stdErr.isEmpty())
        QVERIFY2(err.contains(stdErr), qPrintable(err));
}

void TestMovraWindow::answerThatCannotBeWritten_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("help") << QStringLiteral("--help");
    QTest::newRow("help-all") << QStringLiteral("--help-all");
    QTest::newRow("version") << QStringLiteral("--version");
}

// An answer lost on a full disk is a failure, said on standard error, not a success.
void TestMovraWindow::answerThatCannotBeWritten()
{
    QFETCH(QString, option);
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("there is no /dev/full");
    QProcess program;
    program.setStandardOutputFile(QStringLiteral("/dev/full"));
    program.start(QStringLiteral(MOVRA_PROGRAM), {option});
    QVERIFY(program.waitForFinished(30000));
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    QVERIFY2(err.startsWith(QLatin1String("movra: cannot write the answer: ")), qPrintable(err));
}

// PATH goes to the window as the bytes it was given in, also where they are not UTF-8; the
// message says which path it could not find, escaped.
void TestMovraWindow::pathNotUtf8()
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.setReadChannel(QProcess::StandardError);
    // The shell passes the byte 0xFF as it is; QProcess would take the arguments as text.
    program.start(QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"/nonexistent/dir_$(printf '\\377')\""),
            QStringLiteral(MOVRA_PROGRAM)});
    QVERIFY(program.waitForStarted());
    QString err;
    QDeadlineTimer deadline(20000);
    const auto told = [&err] {
        return err.section(QStringLiteral("movra: "), 1).contains(QLatin1Char('\n'));
    };
    while (!told() && !deadline.hasExpired()) {
        program.waitForReadyRead(100);
        err += QString::fromLocal8Bit(program.readAllStandardError());
    }
    // The window waits behind its message box.
    program.kill();
    program.waitForFinished();
    QVERIFY2(err.contains(QLatin1String(
                 "movra: cannot find the volume of '/nonexistent/dir_\\xff': No such file or "
                 "directory")),
        qPrintable(err));
}

void TestMovraWindow::markerFont_data()
{
    QTest::addColumn<bool>("installed");
    QTest::newRow("installed") << true;
    QTest::newRow("missing") << false;
}

void TestMovraWindow::markerFont()
{
    QFETCH(bool, installed);
    QTemporaryDir windowsDir;
    const QString systemDir = windowsDir.path() + QStringLiteral("/system");
    QVERIFY(QDir().mkpath(systemDir));
    const QString fontPath = systemDir + QStringLiteral("/ZBASWFTE.FOT");
    if (installed)
        QVERIFY(QFile::copy(QString::fromLatin1(MarkerFontResourcePath), fontPath));
    const QByteArray previous = qgetenv("MOVRA_WINDOWS_DIR");
    qputenv("MOVRA_WINDOWS_DIR", QFile::encodeName(windowsDir.path()));
    m_form = std::make_unique<TMovraForm1>();
    qputenv("MOVRA_WINDOWS_DIR", previous);

    QVERIFY(m_dialogs.isEmpty());
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QCoreApplication::processEvents();
    if (installed) {
        QVERIFY(m_dialogs.isEmpty());
        QVERIFY(InstalledFontFamilies().contains(QStringLiteral("Zingbats")));
        return;
    }
    QCOMPARE(m_dialogs.size(), 1);
    const MessageDlgRequest &request = m_dialogs.first();
    QCOMPARE(request.Text,
        QStringLiteral("Unable to add Zingbats font to system\r\n(") + fontPath + QLatin1Char(')'));
    QCOMPARE(request.Type, mtError);
    QCOMPARE(request.Buttons, TMsgDlgButtons(mbOK | mbHelp));
    QCOMPARE(request.HelpContext, 1);
}

QTEST_MAIN(TestMovraWindow)
#include "tst_movrawin.moc"
