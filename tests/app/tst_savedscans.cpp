// Scans kept in files from the main window, after real scans of trees made here: a scan saved
// by the window reads in movra-scan --load with every figure of a walk of the same tree, one
// saved by movra-scan --save shows in the window as the window's own scan does, a file that
// cannot be read changes nothing, and "Scan Drive" returns to the live volume.

#include "app/detailslauncher.h"
#include "app/detailswindow.h"
#include "app/fitson.h"
#include "app/movrawin.h"
#include "controls/feedback.h"
#include "core/scantotals.h"
#include "platform/components.h"
#include "platform/drivecombobox.h"
#include "platform/label.h"
#include "platform/messagedlg.h"
#include "resources/movraresources.h"
#include "tests/support/formontree.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

bool WriteFile(const QString &path, qint64 size)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly)
        && file.resize(size);
}

bool WriteText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A tree of known figures: folders at three depths, several types, files from empty to a few
// clusters.
bool MakeTree(const QString &root, qint64 scale = 1)
{
    struct File
    {
        const char *Path;
        qint64 Size;
    };
    static const File files[] = {
        {"a.txt", 100},
        {"b.TXT", 5000},
        {"empty", 0},
        {"docs/report.pdf", 70000},
        {"docs/notes.txt", 3000},
        {"docs/old/draft.Txt", 1},
        {"docs/old/scan.jpg", 40000},
        {"src/main.cpp", 2100},
        {"src/gen/table.cpp", 131072},
        {"src/gen/.hidden", 10},
        {"pics,\"odd\"/p.png", 12345},
    };
    for (const File &file : files) {
        if (!WriteFile(root + QLatin1Char('/') + QLatin1String(file.Path), file.Size * scale))
            return false;
    }
    return true;
}

// The scanner's JSON report with the given arguments; empty when it failed.
QJsonObject Scanner(const QStringList &arguments)
{
    QProcess scanner;
    scanner.start(QStringLiteral(MOVRA_SCANNER), arguments);
    if (!scanner.waitForFinished(20000) || scanner.exitStatus() != QProcess::NormalExit
        || scanner.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(scanner.readAllStandardOutput()).object();
}

// The figures of a report that a scan of the tree fixes: no time, host, jobs or volume.
QJsonObject Figures(const QJsonObject &report)
{
    QJsonObject figures;
    for (const char *key : {"files", "total_bytes", "rows", "top_folders", "top_subtrees",
             "by_type", "by_type_rest", "by_size", "at"}) {
        if (report.contains(QLatin1String(key)))
            figures.insert(QLatin1String(key), report.value(QLatin1String(key)));
    }
    QJsonArray rows;
    for (const QJsonValue &value : figures.value(QLatin1String("rows")).toArray()) {
        QJsonObject row = value.toObject();
        // Which row is the volume's own depends on the volume the scan stood on.
        row.remove(QLatin1String("own"));
        rows.append(row);
    }
    figures.insert(QLatin1String("rows"), rows);
    return figures;
}

QStringList TableOptions(int64_t clusterSize)
{
    return {QStringLiteral("--json"), QStringLiteral("--top"), QStringLiteral("1000"),
        QStringLiteral("--subtrees"), QStringLiteral("--by-type"), QStringLiteral("--by-size"),
        QStringLiteral("--at"), QString::number(clusterSize)};
}

} // namespace

class TestSavedScans : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void savedByWindowLoadsInScanner();
    void savedByScannerShowsInWindow();
    void unreadableFileChangesNothing_data();
    void unreadableFileChangesNothing();
    void saveFailureKeepsOldFile();
    void cancelledScanIsSavedPartial();
    void scanDriveReturnsToLiveVolume();
    void menuCommands();
    void formulaNamesInCsv();

private:
    bool Open();
    bool ScanToEnd(int limitMs = 20000);
    // What the window shows: every gauge's caption and bar, the counts, the status, the title
    // and the marked row.
    QStringList Shown() const;
    TLabel *Label(const char *name) const
    {
        return FindComponentAs<TLabel>(m_form.get(), QString::fromLatin1(name));
    }
    TNeatoMeter *Gauge(int number) const
    {
        return FindComponentAs<TNeatoMeter>(m_form.get(), QStringLiteral("Gauge%1").arg(number));
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_tree;
    std::unique_ptr<TMovraForm1> m_form;
    QList<MessageDlgRequest> m_dialogs;
};

void TestSavedScans::initTestCase()
{
    InitMovraResources();
}

void TestSavedScans::init()
{
    m_dialogs.clear();
    SetMessageDlgHook([this](const MessageDlgRequest &request) {
        m_dialogs.append(request);
        return mrOk;
    });
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_tree = m_dir->path() + QStringLiteral("/tree");
    QVERIFY(MakeTree(m_tree));
}

void TestSavedScans::cleanup()
{
    m_form.reset();
    SetMessageDlgHook({});
}

bool TestSavedScans::Open()
{
    m_form = OpenFormOnTree(m_tree);
    // The marker font is not installed here: its message is not one of the test's.
    m_dialogs.clear();
    return m_form != nullptr;
}

bool TestSavedScans::ScanToEnd(int limitMs)
{
    m_form->DoScan();
    QDeadlineTimer deadline(limitMs);
    while ((m_form->Scanning() || !m_form->Details()->Available()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return !m_form->Scanning() && m_form->Details()->Available();
}

QStringList TestSavedScans::Shown() const
{
    QStringList shown;
    for (int number = 1; number <= movra::RowCount + 1; ++number) {
        shown << Gauge(number)->property("Caption").toString()
              << QString::number(Gauge(number)->Completed());
    }
    for (const char *name : {"TotalFilesLabel", "CapacityLabel", "ClusterSizeLabel", "Status"})
        shown << QString::fromLatin1(name) + QLatin1Char('=') + Label(name)->Caption();
    shown << m_form->windowTitle();
    for (int row = 0; row < movra::RowCount; ++row) {
        const QString name =
            QStringLiteral("MsgK%1").arg(movra::RowClusterSizes[size_t(row)] / 1024);
        if (TLabel *marker = FindComponentAs<TLabel>(m_form.get(), name);
            marker && marker->isVisible())
            shown << QStringLiteral("marked ") + name;
    }
    return shown;
}

void TestSavedScans::savedByWindowLoadsInScanner()
{
    QVERIFY(Open());
    QVERIFY(ScanToEnd());
    const QString saved = m_dir->path() + QStringLiteral("/window.json");
    QVERIFY(m_form->SaveScan(saved));
    QVERIFY(m_dialogs.isEmpty());

    // The rows and counts, and every table at each row's size, as a walk of the tree gives them.
    for (const int64_t size : movra::RowClusterSizes) {
        const QJsonObject loaded =
            Scanner(TableOptions(size) + QStringList {QStringLiteral("--load"), saved});
        QVERIFY2(!loaded.isEmpty(), "movra-scan --load refused the window's scan");
        const QJsonObject walked =
            Scanner(TableOptions(size) + QStringList {QStringLiteral("--folder"), m_tree});
        QVERIFY(!walked.isEmpty());
        QCOMPARE(Figures(loaded), Figures(walked));
        QVERIFY(!Figures(loaded).value(QLatin1String("top_folders")).toArray().isEmpty());
    }
    // The volume's figures are the window's, its own row the one of its cluster size.
    const QJsonObject report = Scanner({QStringLiteral("--json"), QStringLiteral("--load"), saved});
    QCOMPARE(report.value(QLatin1String("cluster_size")).toInteger(), 4096);
    QCOMPARE(report.value(QLatin1String("capacity")).toInteger(), qint64(4096) * 1000000);
    QCOMPARE(report.value(QLatin1String("files")).toInteger(), m_form->Totals().FileCount);
    for (const QJsonValue &row : report.value(QLatin1String("rows")).toArray()) {
        QCOMPARE(row.toObject().value(QLatin1String("own")).toBool(),
            row.toObject().value(QLatin1String("cluster_size")).toInteger() == 4096);
    }
}

void TestSavedScans::savedByScannerShowsInWindow()
{
    const QString saved = m_dir->path() + QStringLiteral("/scanner.json");
    QVERIFY(!Scanner({QStringLiteral("--json"), QStringLiteral("--folder"), m_tree,
                         QStringLiteral("--save"), saved})
                 .isEmpty());
    QVERIFY(Open());
    QVERIFY(ScanToEnd());
    const QStringList live = Shown();
    const movra::ScanTotals liveTotals = m_form->Totals();

    QVERIFY(m_form->OpenScan(saved));
    QVERIFY(m_dialogs.isEmpty());
    QVERIFY(m_form->ShowingSavedScan());
    const QStringList opened = Shown();
    // The rows show the same figures as the window's own scan of the tree; the volume's are
    // the saved ones, so the capacity, the full bar and the marked row are left to the checks
    // below.
    QCOMPARE(m_form->Totals().ClusterTable, liveTotals.ClusterTable);
    QCOMPARE(m_form->Totals().FileCount, liveTotals.FileCount);
    QCOMPARE(opened.mid(2, 2 * movra::RowCount), live.mid(2, 2 * movra::RowCount));
    QCOMPARE(opened.filter(QStringLiteral("TotalFilesLabel=")),
        live.filter(QStringLiteral("TotalFilesLabel=")));

    const QJsonObject report = Scanner({QStringLiteral("--json"), QStringLiteral("--load"), saved});
    const QString own = QString::number(report.value(QLatin1String("cluster_size")).toInteger());
    QCOMPARE(Label("ClusterSizeLabel")->Caption().remove(QLocale::system().groupSeparator()), own);
    QCOMPARE(Label("CapacityLabel")->Caption().remove(QLocale::system().groupSeparator()),
        QString::number(report.value(QLatin1String("capacity")).toInteger()));
    QCOMPARE(Label("Status")->Caption(), QStringLiteral("SAVED"));
    QCOMPARE(Label("Status")->FontColor(), clBlue);
    // Marked with its date, in the title and the status's hint.
    QVERIFY(!m_form->SavedScanDate().isEmpty());
    QCOMPARE(m_form->windowTitle(),
        QStringLiteral("Movra 2.0 for Windows \u2014 %1, scanned %2")
            .arg(QDir(m_tree).canonicalPath(), m_form->SavedScanDate()));
    QVERIFY(Label("Status")->Hint().contains(m_form->SavedScanDate()));
    // The drive box names the saved scan, not the live volume.
    auto *box = FindComponentAs<TDriveComboBox>(m_form.get(), QStringLiteral("DriveComboBox1"));
    QCOMPARE(box->currentText(),
        QStringLiteral("%1  [saved scan, %2]")
            .arg(QDir(m_tree).canonicalPath(), m_form->SavedScanDate()));

    // Saved again from the window, it is the same scan.
    const QString again = m_dir->path() + QStringLiteral("/again.json");
    QVERIFY(m_form->SaveScan(again));
    for (const int64_t size : {int64_t(512), int64_t(65536)}) {
        QCOMPARE(
            Figures(Scanner(TableOptions(size) + QStringList {QStringLiteral("--load"), again})),
            Figures(Scanner(TableOptions(size) + QStringList {QStringLiteral("--load"), saved})));
    }

    // The details windows show the saved tables.
    for (int row = 0; row < movra::RowCount; ++row) {
        TDetailsForm *window = m_form->Details()->Open(row);
        QVERIFY(window);
        QVERIFY(window->windowTitle().contains(m_form->SavedScanDate()));
        // No copy figures are saved: the tab says so rather than wait for them.
        window->FitsOn()->ChooseNewVolume(movra::CopyFormat::ExFat, QStringLiteral("32G"), 0);
        QVERIFY(!window->FitsOn()->Pending());
        QVERIFY(window->FitsOn()->Answer().Error.startsWith(QStringLiteral("A saved scan holds")));
        const int64_t size = movra::RowClusterSizes[size_t(row)];
        const QJsonObject tables =
            Scanner(TableOptions(size) + QStringList {QStringLiteral("--folder"), m_tree});
        const DetailsTableModel &folders = *window->Model(DetailsTableModel::Folders);
        const QJsonArray expected = tables.value(QLatin1String("top_folders")).toArray();
        QCOMPARE(folders.rowCount(), expected.size());
        for (int line = 0; line < folders.rowCount(); ++line) {
            QCOMPARE(folders.Line(line).Tally.Slack.SaturatedInt64(),
                expected[line].toObject().value(QLatin1String("slack")).toInteger());
        }
    }
}

void TestSavedScans::unreadableFileChangesNothing_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    QTest::newRow("truncated") << QByteArray(
        "{\"format\": \"movra-scan saved scan\", \"version\": 1, \"ti")
                               << QStringLiteral("is damaged: line 1");
    QTest::newRow("newer version")
        << QByteArray("{\"format\": \"movra-scan saved scan\", \"version\": 7}\n")
        << QStringLiteral("newer than the 1");
    QTest::newRow("not a saved scan")
        << QByteArray("[1, 2, 3]\n") << QStringLiteral("is not a scan saved by movra-scan");
    QTest::newRow("other rows") << QByteArray() << QStringLiteral("no row for 512-byte clusters");
    QTest::newRow("missing") << QByteArray() << QStringLiteral("No such file");
}

void TestSavedScans::unreadableFileChangesNothing()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    const QString file = m_dir->path() + QStringLiteral("/bad.json");
    if (!content.isEmpty()) {
        QVERIFY(WriteText(file, content));
    } else if (QLatin1String(QTest::currentDataTag()) == QLatin1String("other rows")) {
        QVERIFY(!Scanner({QStringLiteral("--json"), QStringLiteral("--folder"),
                             QStringLiteral("--cluster-sizes"), QStringLiteral("4K,1M"), m_tree,
                             QStringLiteral("--save"), file})
                     .isEmpty());
    }
    QVERIFY(Open());
    QVERIFY(ScanToEnd());
    const QStringList before = Shown();
    const movra::ScanTotals totals = m_form->Totals();

    QVERIFY(!m_form->OpenScan(file));
    QCOMPARE(m_dialogs.size(), 1);
    QCOMPARE(m_dialogs.front().Type, mtError);
    QVERIFY2(m_dialogs.front().Text.contains(reason), qPrintable(m_dialogs.front().Text));
    QVERIFY2(m_dialogs.front().Text.contains(QStringLiteral("bad.json")),
        qPrintable(m_dialogs.front().Text));
    QVERIFY(!m_form->ShowingSavedScan());
    QCOMPARE(Shown(), before);
    QCOMPARE(m_form->Totals(), totals);
    QVERIFY(m_form->Details()->Available());
    QVERIFY(m_form->CanSaveScan());
}

void TestSavedScans::cancelledScanIsSavedPartial()
{
    for (int folder = 0; folder < 20; ++folder) {
        for (int file = 0; file < 50; ++file)
            QVERIFY(WriteFile(m_tree + QStringLiteral("/many%1/f%2").arg(folder).arg(file), 100));
    }
    QVERIFY(Open());
    // Every refresh drawn before the walk goes on: the scan is cancelled with files still to
    // count.
    m_form->SetRefreshInterval(std::chrono::milliseconds(0));
    m_form->DoScan();
    QDeadlineTimer deadline(20000);
    while (m_form->Totals().FileCount == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    m_form->DoCancel();
    while ((m_form->Scanning() || !m_form->Details()->Available()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QVERIFY(m_form->Details()->Available());
    QCOMPARE(Label("Status")->Caption(), QStringLiteral("ABORTED"));
    const int64_t counted = m_form->Totals().FileCount;
    QVERIFY(counted > 0 && counted < 1000);

    const QString saved = m_dir->path() + QStringLiteral("/partial.json");
    QVERIFY(m_form->SaveScan(saved));
    const QJsonObject report = Scanner({QStringLiteral("--json"), QStringLiteral("--load"), saved});
    QCOMPARE(report.value(QLatin1String("partial")).toBool(), true);
    QCOMPARE(report.value(QLatin1String("files")).toInteger(), counted);
    QVERIFY(m_form->OpenScan(saved));
    QVERIFY(m_form->windowTitle().endsWith(QStringLiteral(" (cut short)")));
    QVERIFY(Label("Status")->Hint().contains(QStringLiteral("cut short")));
}

void TestSavedScans::saveFailureKeepsOldFile()
{
    QVERIFY(Open());
    QVERIFY(ScanToEnd());
    // A directory that will not take the temporary file: the message says so and nothing moves.
    QVERIFY(!m_form->SaveScan(m_dir->path() + QStringLiteral("/no/such/dir/scan.json")));
    QCOMPARE(m_dialogs.size(), 1);
    QCOMPARE(m_dialogs.front().Type, mtError);
    QVERIFY(m_dialogs.front().Text.startsWith(QStringLiteral("Cannot save to ")));

    // A good save over an older file replaces it whole and leaves nothing beside it.
    const QString target = m_dir->path() + QStringLiteral("/scan.json");
    QVERIFY(WriteText(target, "old"));
    QVERIFY(m_form->SaveScan(target));
    QVERIFY(ReadAll(target).startsWith("{\"format\": \"movra-scan saved scan\""));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
        QStringList {QStringLiteral("scan.json")});
}

void TestSavedScans::scanDriveReturnsToLiveVolume()
{
    // A saved scan of another tree, ten times the sizes.
    const QString other = m_dir->path() + QStringLiteral("/other");
    QVERIFY(MakeTree(other, 10));
    const QString saved = m_dir->path() + QStringLiteral("/other.json");
    QVERIFY(!Scanner({QStringLiteral("--json"), QStringLiteral("--folder"), other,
                         QStringLiteral("--save"), saved})
                 .isEmpty());
    QVERIFY(Open());
    const QString liveTitle = m_form->windowTitle();
    QVERIFY(ScanToEnd());
    const QStringList live = Shown();
    const movra::ScanTotals liveTotals = m_form->Totals();
    auto *box = FindComponentAs<TDriveComboBox>(m_form.get(), QStringLiteral("DriveComboBox1"));
    const QString liveEntry = box->currentText();

    QVERIFY(m_form->OpenScan(saved));
    QVERIFY(m_form->Totals().TotalBytes == liveTotals.TotalBytes * 10);
    QVERIFY(Shown() != live);

    QVERIFY(box->currentText() != liveEntry);

    // Scan Drive walks the live volume again.
    QVERIFY(ScanToEnd());
    QVERIFY(!m_form->ShowingSavedScan());
    QCOMPARE(box->currentText(), liveEntry);
    QVERIFY(m_form->SavedScanDate().isEmpty());
    QCOMPARE(m_form->windowTitle(), liveTitle);
    QCOMPARE(m_form->Totals(), liveTotals);
    QCOMPARE(Shown(), live);
    QCOMPARE(Label("Status")->Hint(), QString());
    // Saving now saves the live scan, not the opened one.
    const QString again = m_dir->path() + QStringLiteral("/again.json");
    QVERIFY(m_form->SaveScan(again));
    QCOMPARE(Scanner({QStringLiteral("--json"), QStringLiteral("--load"), again})
                 .value(QLatin1String("total_bytes"))
                 .toInteger(),
        liveTotals.TotalBytes.SaturatedInt64());

    // A drive change returns too.
    QVERIFY(m_form->OpenScan(saved));
    m_form->DriveChange();
    QVERIFY(!m_form->ShowingSavedScan());
    QCOMPARE(m_form->windowTitle(), liveTitle);
    QCOMPARE(Label("Status")->Caption(), QStringLiteral("READY"));
    QVERIFY(!m_form->CanSaveScan());
}

void TestSavedScans::menuCommands()
{
    QVERIFY(Open());
    const auto texts = [](QMenu &menu) {
        QStringList items;
        for (QAction *action : menu.actions()) {
            if (!action->isSeparator())
                items << action->text()
                        + (action->isEnabled() ? QString() : QStringLiteral(" (off)"));
        }
        return items;
    };
    std::unique_ptr<QMenu> menu = m_form->WindowMenu();
    QCOMPARE(texts(*menu),
        (QStringList {QStringLiteral("&Open scan..."), QStringLiteral("&Save scan... (off)")}));
    QVERIFY(ScanToEnd());
    menu = m_form->WindowMenu();
    QCOMPARE(texts(*menu),
        (QStringList {QStringLiteral("&Open scan..."), QStringLiteral("&Save scan...")}));
    // The rows' menus carry them after their own.
    menu = m_form->Details()->RowMenu(2);
    QCOMPARE(texts(*menu),
        (QStringList {QStringLiteral("&Where is the slack at 4K?"), QStringLiteral("&Open scan..."),
            QStringLiteral("&Save scan...")}));
}

void TestSavedScans::formulaNamesInCsv()
{
    // A list whose folder names a spreadsheet would run as formulas, saved by the scanner.
    const QString list = m_dir->path() + QStringLiteral("/formulas.list");
    QVERIFY(WriteText(list,
        "10 =HYPERLINK(\"http://example.invalid\")/a.txt\n20 +1/b.txt\n30 -2/c.txt\n"
        "40 @x/d.txt\n50 /plain/e.txt\n"));
    const QString saved = m_dir->path() + QStringLiteral("/formulas.json");
    QVERIFY(!Scanner({QStringLiteral("--json"), QStringLiteral("--from-list"), list,
                         QStringLiteral("--save"), saved})
                 .isEmpty());
    QVERIFY(Open());
    QVERIFY(m_form->OpenScan(saved));
    TDetailsForm *window = m_form->Details()->Open(0);
    QVERIFY(window);
    const QString csv = m_dir->path() + QStringLiteral("/folders.csv");
    QVERIFY(window->SaveCsv(csv));

    // Each such name gets a ' before it is quoted, as the scanner's own CSV writes it. The name
    // is what comes before the four figures.
    QStringList names;
    const QList<QByteArray> lines = ReadAll(csv).split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        qsizetype end = lines[i].size();
        for (int figure = 0; figure < 4 && end > 0; ++figure)
            end = lines[i].lastIndexOf(',', end - 1);
        if (end > 0)
            names << QString::fromUtf8(lines[i].left(end));
    }
    names.sort();
    QCOMPARE(names,
        QStringList({QStringLiteral("\"'=HYPERLINK(\"\"http://example.invalid\"\")\""),
            QStringLiteral("'+1"), QStringLiteral("'-2"), QStringLiteral("'@x"),
            QStringLiteral("/plain")}));
}

QTEST_MAIN(TestSavedScans)
#include "tst_savedscans.moc"
