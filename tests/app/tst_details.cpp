// The details windows of the main window's rows, after real scans of trees made here: every
// table against movra-scan's JSON at the row's size, the ways to open them, sorting, the folder
// switch, copying, CSV, and their life beside the main window's scans.

#include "app/detailslauncher.h"
#include "app/detailswindow.h"
#include "app/fitson.h"
#include "app/movrawin.h"
#include "controls/feedback.h"
#include "core/breakdown.h"
#include "core/mounts.h"
#include "core/scantotals.h"
#include "platform/components.h"
#include "platform/drivecombobox.h"
#include "platform/help.h"
#include "platform/label.h"
#include "platform/messagedlg.h"
#include "resources/movraresources.h"
#include "tests/support/formontree.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <unistd.h>

#include <memory>

namespace {

// Creates the folders on the way to the file, then sets its length without writing data, since the
// figures checked here come from sizes and not from contents. A failure at any of the three steps
// gives false, and the later steps are not tried.
bool WriteFile(const QString &path, qint64 size)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly)
        && file.resize(size);
}

// A desktop of the test's own, set up before anything asks it for applications: Movra's entry
// is the default for folders, as where no file manager is installed, and a file manager's entry
// that writes each folder it is given into a file.
class FakeDesktop
{
public:
    FakeDesktop()
    {
        const QString root = m_dir.path();
        QDir().mkpath(root + QStringLiteral("/data/applications"));
        QDir().mkpath(root + QStringLiteral("/config"));
        QDir().mkpath(root + QStringLiteral("/home"));
        Write(QStringLiteral("/data/applications/org.movra.Movra.desktop"),
            "[Desktop Entry]\nType=Application\nName=Movra\nExec=false %f\n"
            "MimeType=inode/directory;\n");
        // The index that the desktop's packaging tools write beside the entries.
        Write(QStringLiteral("/data/applications/mimeinfo.cache"),
            "[MIME Cache]\ninode/directory=org.movra.Movra.desktop;files.desktop;\n");
        Write(QStringLiteral("/config/mimeapps.list"),
            "[Default Applications]\ninode/directory=org.movra.Movra.desktop;\n");
        Write(QStringLiteral("/files.sh"), "#!/bin/sh\nprintf '%s\\n' \"$1\" >>\"$0.out\"\n");
        QFile::setPermissions(root + QStringLiteral("/files.sh"),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Write(QStringLiteral("/data/applications/files.desktop"),
            "[Desktop Entry]\nType=Application\nName=Files\nExec=" + QFile::encodeName(root)
                + "/files.sh %f\nMimeType=inode/directory;\nCategories=System;FileManager;\n");
        qputenv("XDG_DATA_DIRS", QFile::encodeName(root + QStringLiteral("/data")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/home")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(root + QStringLiteral("/config")));
    }

    // The folders the file manager was started on, in order.
    QStringList Opened() const
    {
        QFile file(m_dir.path() + QStringLiteral("/files.sh.out"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // As when no file manager is installed: Movra's entry alone takes folders.
    void RemoveFileManager()
    {
        QFile::remove(m_dir.path() + QStringLiteral("/data/applications/files.desktop"));
        Write(QStringLiteral("/data/applications/mimeinfo.cache"),
            "[MIME Cache]\ninode/directory=org.movra.Movra.desktop;\n");
    }

private:
    void Write(const QString &relative, const QByteArray &text)
    {
        QFile file(m_dir.path() + relative);
        if (file.open(QIODevice::WriteOnly))
            file.write(text);
    }

    QTemporaryDir m_dir;
};

// A table's lines as name, files, bytes, slack, in the order shown.
struct Line
{
    QString Name;
    qint64 Files;
    qint64 Bytes;
    qint64 Slack;
    // Compares all four fields. Lists of lines compare element by element, so a comparison of two
    // lists also checks the order of the lines, not just which ones are there.
    bool operator==(const Line &) const = default;
};

// The model's figures are 128 bits wide and saturate to 64 here. The trees made by these tests are
// far too small to reach that limit, so nothing is lost in the comparison.
QList<Line> LinesOf(const DetailsTableModel &model)
{
    QList<Line> lines;
    for (int row = 0; row < model.rowCount(); ++row) {
        const DetailsRow &line = model.Line(row);
        lines.append({line.Name, line.Tally.Files, line.Tally.Bytes.SaturatedInt64(),
            line.Tally.Slack.SaturatedInt64()});
    }
    return lines;
}

// nameKey is the JSON key that holds the line's name, "path" for folders and "type" for file
// types. A missing key reads as an empty name or 0, so a changed report shows up as a failed
// comparison and not as a crash.
QList<Line> LinesOf(const QJsonArray &array, const char *nameKey)
{
    QList<Line> lines;
    for (const QJsonValue &value : array) {
        const QJsonObject entry = value.toObject();
        lines.append({entry.value(QLatin1String(nameKey)).toString(),
            entry.value(QLatin1String("files")).toInteger(),
            entry.value(QLatin1String("bytes")).toInteger(),
            entry.value(QLatin1String("slack")).toInteger()});
    }
    return lines;
}

} // namespace

class TestDetails : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tablesMatchScanner();
    void opensFromRows();
    void nothingToOpenBeforeScan();
    void sortingAndSwitch();
    void copyAndCsv();
    void doubleClickOpensFolder();
    void shareBarPixels();
    void newScanMarksOutOfDate();
    void cancelledScanIsPartial();
    void closeWithMainWindow();
    void helpKey();
    void focusFramePixels();
    void fitsOnWithoutNames();
    void fitsOnNewVolume();
    void fitsOnTmpfs();
    void capacityText_data();
    void capacityText();
    void onDiskTab();

private:
    // A tree of known figures: folders at three depths, types in both cases and none, files
    // from empty to a few clusters.
    bool MakeTree();
    bool Open();
    bool ScanToEnd(int limitMs = 20000);
    QJsonObject Scanner(int64_t clusterSize);
    // movra-scan's JSON of the tree with these options; exit status 3 (does not fit) is an
    // answer too.
    QJsonObject Scanner(const QStringList &options);
    // The component names start at 2 for row 0, so row 5 is "Gauge7".
    TNeatoMeter *Gauge(int row) const
    {
        return FindComponentAs<TNeatoMeter>(m_form.get(), QStringLiteral("Gauge%1").arg(row + 2));
    }

    std::unique_ptr<QTemporaryDir> m_tree;
    std::unique_ptr<TMovraForm1> m_form;
    QList<int> m_helpContexts;
    std::unique_ptr<FakeDesktop> m_desktop;
};

void TestDetails::initTestCase()
{
    m_desktop = std::make_unique<FakeDesktop>();
    InitMovraResources();
    SetHelpFile(QStringLiteral("MOVRA.HLP"));
}

void TestDetails::init()
{
    m_helpContexts.clear();
    // The marker font is not installed here: its message is taken and dropped.
    SetMessageDlgHook([](const MessageDlgRequest &) { return mrOk; });
    // Records the context number of each help request, for helpKey to compare.
    SetHelpHook([this](const QString &, int context) {
        m_helpContexts.append(context);
        return true;
    });
    m_tree = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tree->isValid());
    QVERIFY(MakeTree());
}

void TestDetails::cleanup()
{
    // The form goes while the hooks are still set, so a message or help request made during its
    // destruction still ends in them.
    m_form.reset();
    SetMessageDlgHook({});
    SetHelpHook({});
}

// Makes 14 files with 314188 bytes in all, in six folders that hold files of their own: the root,
// docs, docs/old, src, src/gen and the oddly named one. Other tests rely on these numbers, so a
// change to the list means changing them too: sortingAndSwitch (14 files, 4 txt, 2 jpg, 6
// folders), cancelledScanIsPartial (414) and fitsOnNewVolume (314188).
bool TestDetails::MakeTree()
{
    const QString root = m_tree->path();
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
        {"docs/old/scan2.JPG", 40960},
        {"src/main.cpp", 2100},
        {"src/main.h", 600},
        {"src/util.cpp", 9000},
        {"src/gen/table.cpp", 131072},
        {"src/gen/.hidden", 10},
        {"pics,\"odd\"/p.png", 12345},
    };
    for (const File &file : files) {
        if (!WriteFile(root + QLatin1Char('/') + QLatin1String(file.Path), file.Size))
            return false;
    }
    return true;
}

bool TestDetails::Open()
{
    m_form = OpenFormOnTree(m_tree->path());
    return m_form != nullptr;
}

// Starts a scan and runs the event loop until it ends or the limit passes, since the form can take
// in the scan's events only while that loop runs. True needs both: the scan is over and its
// details can be opened. A scan still running at the limit gives false.
bool TestDetails::ScanToEnd(int limitMs)
{
    m_form->DoScan();
    QDeadlineTimer deadline(limitMs);
    while (m_form->Scanning() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return !m_form->Scanning() && m_form->Details()->Available();
}

// The options go between the fixed ones and the tree's path. An empty object stands for every
// failure: no end within 20 seconds, another exit status, or output that is not a JSON object.
// Callers therefore check isEmpty before they read any figure.
QJsonObject TestDetails::Scanner(const QStringList &options)
{
    QProcess scanner;
    scanner.start(QStringLiteral(MOVRA_SCANNER),
        QStringList {QStringLiteral("--folder"), QStringLiteral("--json")} + options
            + QStringList {m_tree->path()});
    if (!scanner.waitForFinished(20000) || (scanner.exitCode() != 0 && scanner.exitCode() != 3))
        return {};
    return QJsonDocument::fromJson(scanner.readAllStandardOutput()).object();
}

// Asks for all the tables at one cluster size. The limit of 1000 lines is far above the tree's few
// folders, so no list is cut short. No target is given here, so only exit status 0 counts as an
// answer.
QJsonObject TestDetails::Scanner(int64_t clusterSize)
{
    QProcess scanner;
    scanner.start(QStringLiteral(MOVRA_SCANNER),
        {QStringLiteral("--folder"), QStringLiteral("--json"), QStringLiteral("--top"),
            QStringLiteral("1000"), QStringLiteral("--subtrees"), QStringLiteral("--by-type"),
            QStringLiteral("--by-size"), QStringLiteral("--at"), QString::number(clusterSize),
            m_tree->path()});
    if (!scanner.waitForFinished(20000) || scanner.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(scanner.readAllStandardOutput()).object();
}

void TestDetails::tablesMatchScanner()
{
    QVERIFY(Open());
    QVERIFY(ScanToEnd());
    // Every row is compared, as the slack of the same files, and with it the order of the lines,
    // changes with the cluster size.
    for (int row = 0; row < movra::RowCount; ++row) {
        const int64_t size = movra::RowClusterSizes[size_t(row)];
        const QJsonObject json = Scanner(size);
        QVERIFY2(!json.isEmpty(), "movra-scan gave no report");
        // Makes sure that the report is for the size asked, before its tables are compared.
        QCOMPARE(json.value(QLatin1String("at")).toInteger(), size);
        TDetailsForm *window = m_form->Details()->Open(row);
        QVERIFY(window);
        QCOMPARE(window->Row(), row);
        const DetailsTableModel &folders = *window->Model(DetailsTableModel::Folders);
        QCOMPARE(
            LinesOf(folders), LinesOf(json.value(QLatin1String("top_folders")).toArray(), "path"));
        // The switch refills the same model, so the reference taken above now reads the subtree
        // lines.
        window->SetFoldersBySubtree(true);
        QCOMPARE(
            LinesOf(folders), LinesOf(json.value(QLatin1String("top_subtrees")).toArray(), "path"));

        // The scanner leaves the name of files without an extension empty, while the window shows
        // words for it. The expected lines are changed to the window's wording before they are
        // compared.
        QList<Line> types = LinesOf(json.value(QLatin1String("by_type")).toArray(), "type");
        for (Line &type : types) {
            if (type.Name.isEmpty())
                type.Name = QStringLiteral("(no extension)");
        }
        QCOMPARE(LinesOf(*window->Model(DetailsTableModel::Types)), types);

        // The scanner lists every band; the window those from the first file's to the last's.
        QList<Line> bands;
        for (const QJsonValue &value : json.value(QLatin1String("by_size")).toArray()) {
            const QJsonObject band = value.toObject();
            bands.append({QString(), band.value(QLatin1String("files")).toInteger(),
                band.value(QLatin1String("bytes")).toInteger(),
                band.value(QLatin1String("slack")).toInteger()});
        }
        // Only empty bands at the two ends go. An empty band between two filled ones stays in both
        // lists, so it is compared as a line of zeros.
        while (!bands.isEmpty() && bands.front().Files == 0)
            bands.removeFirst();
        while (!bands.isEmpty() && bands.back().Files == 0)
            bands.removeLast();
        // The scanner's lines were built above without names, so the window's band names are
        // cleared to compare the figures alone.
        QList<Line> shown = LinesOf(*window->Model(DetailsTableModel::Sizes));
        for (Line &band : shown)
            band.Name.clear();
        QCOMPARE(shown, bands);
        // The tree's file "empty" has 0 bytes, so the first band shown is the one for empty files.
        QCOMPARE(window->Model(DetailsTableModel::Sizes)->Line(0).Name, QStringLiteral("0 B"));

        // The shares are of the scan's whole slack, which the main window's row shows.
        const movra::ClusterRow &shownRow = m_form->Totals().ClusterTable[size_t(row)];
        // Adds up the percentages of all bands. Every file is in one band, so they make 100, up to
        // the rounding of floating-point sums, which the small tolerance below allows for.
        double shares = 0;
        for (int line = 0; line < shown.size(); ++line)
            shares += window->Model(DetailsTableModel::Sizes)->Line(line).SlackShare;
        QVERIFY(qAbs(shares - 100) < 1e-9);
        movra::Int128 slack = 0;
        for (const Line &band : shown)
            slack += band.Slack;
        QCOMPARE(slack, shownRow.Slack);
    }
}

// Goes through the ways to open a row's window: a double-click on the bar or on the size label,
// Enter on the focused row, and the row's menu. Each step uses a row of its own, so a window found
// there can only come from that step.
void TestDetails::opensFromRows()
{
    QVERIFY(Open());
    QVERIFY(ScanToEnd());
    DetailsLauncher *launcher = m_form->Details();
    const QString volume = m_tree->path();

    // A double-click on the bar.
    QTest::mouseDClick(Gauge(5), Qt::LeftButton);
    QVERIFY(launcher->Window(5));
    QVERIFY(launcher->Window(5)->isVisible());
    QVERIFY(launcher->Window(5)->windowTitle().startsWith(
        QStringLiteral("Slack at 32K \u2014 ") + volume));

    // A double-click on the size label, and again on the same row: one window per row.
    auto *label = FindComponentAs<TLabel>(m_form.get(), QStringLiteral("Label6"));
    // Label6 belongs to row 1, the 2K row, as the title checked below shows.
    QTest::mouseDClick(label, Qt::LeftButton);
    TDetailsForm *second = launcher->Window(1);
    QVERIFY(second);
    QVERIFY(second->windowTitle().startsWith(QStringLiteral("Slack at 2K")));
    QTest::mouseDClick(Gauge(1), Qt::LeftButton);
    // The same pointer proves that the second double-click brought back the open window and made
    // no new one.
    QCOMPARE(launcher->Window(1), second);

    // A click gives the row the focus, Enter opens it; Up moves to the row above. Enter does not
    // press Exit meanwhile.
    QTest::mouseClick(Gauge(3), Qt::LeftButton);
    QVERIFY(Gauge(3)->hasFocus());
    // From row 3 the focus goes to row 2, so Enter below has to open the 4K window and not the one
    // of the row that was clicked.
    QTest::keyClick(Gauge(3), Qt::Key_Up);
    QVERIFY(Gauge(2)->hasFocus());
    QTest::keyClick(Gauge(2), Qt::Key_Return);
    QVERIFY(launcher->Window(2));
    QVERIFY(launcher->Window(2)->windowTitle().startsWith(QStringLiteral("Slack at 4K")));

    // The context menu.
    // The row's own command first; the window's saved-scan commands follow a separator.
    const std::unique_ptr<QMenu> menu = launcher->RowMenu(6);
    // A separator counts as an action too: the row's command, the separator and two more commands
    // make four.
    QCOMPARE(menu->actions().size(), 4);
    QAction *action = menu->actions().front();
    // The mnemonic's ampersand is taken out, so the check does not depend on which letter carries
    // it.
    QCOMPARE(action->text().remove(QLatin1Char('&')), QStringLiteral("Where is the slack at 64K?"));
    QVERIFY(action->isEnabled());
    action->trigger();
    QVERIFY(launcher->Window(6));
    QVERIFY(launcher->Window(6)->windowTitle().startsWith(QStringLiteral("Slack at 64K")));
    // These two rows were not touched above, so a window here would mean that a step opened the
    // wrong row.
    for (int row : {0, 4})
        QVERIFY(!launcher->Window(row));
}

// Without a scan there are no figures. A double-click then opens nothing, and the row's menu still
// comes but with its first command disabled.
void TestDetails::nothingToOpenBeforeScan()
{
    QVERIFY(Open());
    QTest::mouseDClick(Gauge(5), Qt::LeftButton);
    QVERIFY(!m_form->Details()->Window(5));
    // The menu is a temporary that lives until the end of this statement, so its action can be
    // read here but must not be kept.
    QVERIFY(!m_form->Details()->RowMenu(5)->actions().front()->isEnabled());
}

void TestDetails::sortingAndSwitch()
{
    QVERIFY(Open());
    QVERIFY(ScanToEnd());
    TDetailsForm *window = m_form->Details()->Open(2);
    QVERIFY(window);
    QTableView *view = window->View(DetailsTableModel::Types);
    DetailsTableModel *types = window->Model(DetailsTableModel::Types);
    // The Types table has to be on show, because the clicks below go to its heading.
    window->Tabs()->setCurrentIndex(1);

    // Made most slack first; a click on a heading sorts by it, a second click the other way.
    const auto column = [&](int index) {
        // Reads the figures straight from the model in its present order: the bytes for index 2,
        // the slack for any other index. Called again after each click, it shows what the sort
        // did.
        QList<qint64> values;
        for (int row = 0; row < types->rowCount(); ++row) {
            const movra::SlackTally &tally = types->Line(row).Tally;
            values.append(index == 2 ? tally.Bytes.SaturatedInt64() : tally.Slack.SaturatedInt64());
        }
        return values;
    };
    QList<qint64> slack = column(3);
    // Running backwards through the list and finding it ascending means that it is descending as
    // shown.
    QVERIFY(std::is_sorted(slack.rbegin(), slack.rend()));
    // Folded: TXT, txt and Txt are one type, as are jpg and JPG.
    QStringList names;
    for (int row = 0; row < types->rowCount(); ++row)
        names << types->Line(row).Name;
    QCOMPARE(names.count(QStringLiteral("txt")), 1);
    QVERIFY(!names.contains(QStringLiteral("TXT")));
    // These are a.txt, b.TXT, docs/notes.txt and docs/old/draft.Txt.
    QCOMPARE(types->Line(names.indexOf(QStringLiteral("txt"))).Tally.Files, int64_t(4));
    QCOMPARE(types->Line(names.indexOf(QStringLiteral("jpg"))).Tally.Files, int64_t(2));

    const auto clickHeading = [&](int section) {
        QHeaderView *header = view->horizontalHeader();
        // Clicks the middle of the heading, away from the edges, where a press would begin to
        // resize the column.
        const QPoint centre(
            header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
            header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    };
    clickHeading(2);
    QList<qint64> bytes = column(2);
    // The first click may sort either way. The direction is noted below, and the second click has
    // to give the opposite one.
    QVERIFY(
        std::is_sorted(bytes.begin(), bytes.end()) || std::is_sorted(bytes.rbegin(), bytes.rend()));
    const bool ascending = std::is_sorted(bytes.begin(), bytes.end());
    clickHeading(2);
    bytes = column(2);
    QVERIFY(ascending ? std::is_sorted(bytes.rbegin(), bytes.rend())
                      : std::is_sorted(bytes.begin(), bytes.end()));
    // If all values were equal, both orders would hold and the checks above would prove nothing.
    QVERIFY(bytes.front() != bytes.back());
    clickHeading(0);
    QStringList sortedNames;
    for (int row = 0; row < types->rowCount(); ++row)
        sortedNames << types->Line(row).Name;
    QStringList expected = sortedNames;
    // The expected order is that of the names' UTF-8 bytes, not that of the user's language, so it
    // is the same under every locale.
    std::sort(expected.begin(), expected.end(),
        [](const QString &a, const QString &b) { return a.toUtf8() < b.toUtf8(); });
    QVERIFY(
        sortedNames == expected || sortedNames == QStringList(expected.rbegin(), expected.rend()));

    // The size bands sort by their size under the name's heading, not by their text.
    DetailsTableModel *sizes = window->Model(DetailsTableModel::Sizes);
    // Under the text order "1 KB" could come beside "16 KB"; the Order field gives each band its
    // place. No two bands share a place, so the comparison below is strict.
    sizes->sort(0, Qt::DescendingOrder);
    for (int row = 1; row < sizes->rowCount(); ++row)
        QVERIFY(sizes->Line(row - 1).Order > sizes->Line(row).Order);

    // The switch ranks whole subtrees: the tree's top holds every file.
    DetailsTableModel *folders = window->Model(DetailsTableModel::Folders);
    window->Tabs()->setCurrentIndex(0);
    auto *bySubtree = window->findChild<QRadioButton *>(QStringLiteral("BySubtree"));
    QVERIFY(bySubtree);
    QTest::mouseClick(bySubtree, Qt::LeftButton);
    QVERIFY(window->FoldersBySubtree());
    // The model keeps the folder as the file system's bytes, so the expected path is encoded
    // before the comparison.
    QCOMPARE(folders->Line(0).Folder, QFile::encodeName(m_tree->path()));
    QCOMPARE(folders->Line(0).Tally.Files, int64_t(14));
    // The root's subtree holds all the slack of the scan, so its share is exactly 100.
    QCOMPARE(folders->Line(0).SlackShare, 100.0);
    auto *byOwn = window->findChild<QRadioButton *>(QStringLiteral("ByOwnFiles"));
    QTest::mouseClick(byOwn, Qt::LeftButton);
    QVERIFY(!window->FoldersBySubtree());
    // Back on own files, each folder that holds files directly has one line: the six of MakeTree.
    QCOMPARE(folders->rowCount(), 6);
}

void TestDetails::copyAndCsv()
{
    QVERIFY(Open());
    QVERIFY(ScanToEnd());
    TDetailsForm *window = m_form->Details()->Open(0);
    QVERIFY(window);
    QTableView *view = window->View(DetailsTableModel::Folders);
    DetailsTableModel *folders = window->Model(DetailsTableModel::Folders);
    const int odd = [&] {
        for (int row = 0; row < folders->rowCount(); ++row) {
            if (folders->Line(row).Folder.endsWith("pics,\"odd\""))
                return row;
        }
        return -1;
    }();
    QVERIFY(odd >= 0);
    const DetailsRow &line = folders->Line(odd);
    const QString oddPath = m_tree->path() + QStringLiteral("/pics,\"odd\"");

    // Ctrl+C: the heading and the selected lines, tab-separated, exact figures.
    view->setFocus();
    view->selectRow(odd);
    QApplication::clipboard()->clear();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(),
        QStringLiteral("Folder\tFiles\tBytes\tSlack\t% of slack\n%1\t1\t12345\t%2\t%3\n")
            .arg(oddPath, QString::fromStdString(line.Tally.Slack.ToString()),
                QString::number(line.SlackShare, 'f', 2)));

    // Two lines in the order shown, though selected the other way round.
    view->clearSelection();
    view->selectionModel()->select(
        folders->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view->selectionModel()->select(
        folders->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    window->CopySelection();
    const QStringList copied = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    QCOMPARE(copied.size(), 4);
    QVERIFY(copied[1].startsWith(folders->Line(0).Name + QLatin1Char('\t')));
    QVERIFY(copied[2].startsWith(folders->Line(2).Name + QLatin1Char('\t')));

    // CSV: every line of the table on show, the odd name quoted as CSV quotes it.
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("folders.csv"));
    QVERIFY(window->SaveCsv(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), folders->rowCount() + 2);
    QCOMPARE(lines.front(), QStringLiteral("Folder,Files,Bytes,Slack,% of slack"));
    QVERIFY(lines.back().isEmpty());
    QString quoted = oddPath;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    QCOMPARE(lines[odd + 1],
        QStringLiteral("\"%1\",1,12345,%2,%3")
            .arg(quoted, QString::fromStdString(line.Tally.Slack.ToString()),
                QString::number(line.SlackShare, 'f', 2)));

    // The Sizes tab's table, when it is the one on show; a file that cannot be written fails.
    window->Tabs()->setCurrentIndex(2);
    QVERIFY(window->SaveCsv(path));
    file.close();
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readLine().startsWith("File size,Files,Bytes,Slack,% of files,% of slack"));
    QString error;
    QVERIFY(!window->SaveCsv(out.filePath(QStringLiteral("missing/x.csv")), &error));
    QVERIFY(!error.isEmpty());

    // "Fits on" holds no table, and its button takes no click there; back on a table it does.
    auto *save = window->findChild<QPushButton *>(QStringLiteral("SaveButton"));
    QVERIFY(save && save->isEnabled());
    window->Tabs()->setCurrentIndex(3);
    QVERIFY(!save->isEnabled());
    window->Tabs()->setCurrentIndex(1);
    QVERIFY(save->isEnabled());
}

void TestDetails::doubleClickOpensFolder()
{
    QVERIFY(Open());
    QVERIFY(ScanToEnd());
    TDetailsForm *window = m_form->Details()->Open(3);
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTableView *view = window->View(DetailsTableModel::Folders);
    const QRect cell = view->visualRect(view->model()->index(1, 0));
    // The view takes a double-click only after the press that begins it.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    view->setCurrentIndex(view->model()->index(0, 0));
    QTest::keyClick(view, Qt::Key_Return);
    // The desktop's default for folders is Movra itself: the file manager's entry opens them.
    DetailsTableModel *folders = window->Model(DetailsTableModel::Folders);
    QTRY_COMPARE_WITH_TIMEOUT(m_desktop->Opened(),
        QStringList({QFile::decodeName(folders->Line(1).Folder),
            QFile::decodeName(folders->Line(0).Folder)}),
        10000);

    // With the file manager gone, the window says so instead of starting Movra again.
    m_desktop->RemoveFileManager();
    QStringList messages;
    SetMessageDlgHook([&messages](const MessageDlgRequest &request) {
        messages.append(request.Text);
        return mrOk;
    });
    QTRY_VERIFY_WITH_TIMEOUT((QTest::keyClick(view, Qt::Key_Return), !messages.isEmpty()), 10000);
    QVERIFY2(
        messages.first().contains(QLatin1String("No file manager")), qPrintable(messages.first()));
    QCOMPARE(m_desktop->Opened().size(), 2);
}

void TestDetails::shareBarPixels()
{
    // Two lines, one with half the other's slack, in the slack's red; the files' bars are blue.
    movra::SlackTally big {1, 100, 4000};
    movra::SlackTally small {3, 10, 2000};
    movra::SlackTally total {4, 110, 6000};
    movra::BreakdownResult breakdown;
    breakdown.Bands[3] = big;
    breakdown.Bands[5] = small;
    DetailsTableModel model(DetailsTableModel::Sizes);
    model.SetRows(SizeRows(breakdown, total), {});
    QCOMPARE(model.rowCount(), 3);
    QTableView view;
    view.setModel(&model);
    view.setItemDelegate(new ShareBarDelegate(&view));
    view.verticalHeader()->hide();
    view.horizontalHeader()->setStretchLastSection(false);
    const int slackColumn = 5;
    const int filesColumn = 4;
    view.setColumnWidth(slackColumn, 200);
    view.setColumnWidth(filesColumn, 200);
    view.resize(1200, 200);
    const QImage image = view.viewport()->grab().toImage();
    const QFontMetrics metrics(view.font());
    const int barSpace = view.visualRect(model.index(0, slackColumn)).width() - 6
        - (metrics.horizontalAdvance(QStringLiteral("100.0 %")) + 6);
    const auto barEnd = [&](int row, int column) {
        const QRect cell = view.visualRect(model.index(row, column));
        const int y = cell.center().y();
        const QRgb colour = image.pixel(cell.left() + 3, y);
        int x = cell.left() + 3;
        while (x < cell.right() && image.pixel(x, y) == colour)
            ++x;
        return std::pair(colour, x - cell.left() - 3);
    };
    // Each bar is its line's share of the whole scan: two thirds and one third of the slack,
    // a quarter and three quarters of the files.
    QCOMPARE(barEnd(0, slackColumn), std::pair(QRgb(0xFFFF0000), int(barSpace * 2 / 3.0 + 0.5)));
    QCOMPARE(barEnd(2, slackColumn), std::pair(QRgb(0xFFFF0000), int(barSpace / 3.0 + 0.5)));
    QCOMPARE(barEnd(2, filesColumn), std::pair(QRgb(0xFF0000FF), int(barSpace * 0.75 + 0.5)));
    QCOMPARE(barEnd(0, filesColumn).second, int(barSpace * 0.25 + 0.5));
    // The empty band between has no bar: the cell's own background at its left.
    QCOMPARE(barEnd(1, slackColumn).first, view.palette().color(QPalette::Base).rgb());
}

void TestDetails::newScanMarksOutOfDate()
{
    QVERIFY(Open());
    QVERIFY(ScanToEnd());
    TDetailsForm *window = m_form->Details()->Open(4);
    QVERIFY(window);
    QVERIFY(!window->windowTitle().contains(QStringLiteral("out of date")));
    const int64_t before = window->Model(DetailsTableModel::Sizes)->Line(0).Tally.Files;

    // The new file has 0 bytes, so it adds one to the band that is watched and leaves the slack as
    // it was.
    QVERIFY(WriteFile(m_tree->path() + QStringLiteral("/more/new.bin"), 0));
    m_form->DoScan();
    // The mark has to be there as soon as the scan starts, not only when it ends.
    QVERIFY(window->OutOfDate());
    QVERIFY(window->windowTitle().endsWith(QStringLiteral(" (out of date)")));
    QVERIFY(!m_form->Details()->Available());
    QVERIFY(ScanToEnd());
    // The old figures stay until the row is opened again, which shows the new ones.
    QVERIFY(window->OutOfDate());
    QCOMPARE(window->Model(DetailsTableModel::Sizes)->Line(0).Tally.Files, before);
    // Opening the row again fills the window that is already there with the new figures, and the
    // mark goes with the old ones.
    QCOMPARE(m_form->Details()->Open(4), window);
    QVERIFY(!window->OutOfDate());
    QVERIFY(!window->windowTitle().contains(QStringLiteral("out of date")));
    QCOMPARE(window->Model(DetailsTableModel::Sizes)->Line(0).Tally.Files, before + 1);

    // A drive change clears the main window's results: the details go out of date too.
    m_form->DriveChange();
    QVERIFY(window->OutOfDate());
    QVERIFY(!m_form->Details()->Available());
}

void TestDetails::cancelledScanIsPartial()
{
    // 400 more files, each in a folder of its own, give the scan enough work to be stopped midway.
    for (int i = 0; i < 400; ++i)
        QVERIFY(WriteFile(m_tree->path() + QStringLiteral("/many/d%1/f").arg(i), 10));
    QVERIFY(Open());
    // Every refresh waits to be drawn, so the scan can be cancelled after its first files.
    m_form->SetJobs(1);
    m_form->SetRefreshInterval(std::chrono::milliseconds(0));
    m_form->DoScan();
    QDeadlineTimer deadline(20000);
    // Waits until the main window has counted 20 files, so that the cancelled scan has something
    // to show.
    while (m_form->Totals().FileCount < 20 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    m_form->DoCancel();
    QVERIFY(!m_form->Scanning());
    // The details of a cancelled scan may come only after the scan itself has stopped, so the
    // events run on until they are there, under the same deadline as before.
    while (!m_form->Details()->Available() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    TDetailsForm *window = m_form->Details()->Open(0);
    QVERIFY(window);
    QVERIFY(window->windowTitle().endsWith(QStringLiteral(" (partial)")));
    auto *notice = window->findChild<QLabel *>(QStringLiteral("Notice"));
    QVERIFY(notice && !notice->isHidden());
    QVERIFY(notice->text().contains(QStringLiteral("cancelled")));
    movra::Int128 files = 0;
    DetailsTableModel *sizes = window->Model(DetailsTableModel::Sizes);
    for (int row = 0; row < sizes->rowCount(); ++row)
        files += sizes->Line(row).Tally.Files;
    // The details hold at least the files that were counted before the cancel.
    QVERIFY(files >= movra::Int128(20));
    // The whole tree has 14 + 400 = 414 files. Reaching that number would mean that the scan had
    // finished and the window was not partial at all.
    QVERIFY(files < movra::Int128(414));
}

void TestDetails::closeWithMainWindow()
{
    QVERIFY(Open());
    QVERIFY(ScanToEnd());
    // A QPointer turns null when its window is deleted, so the checks below can tell a deleted
    // window from a hidden one.
    QPointer<TDetailsForm> first = m_form->Details()->Open(1);
    QPointer<TDetailsForm> second = m_form->Details()->Open(5);
    QVERIFY(first && second && first->isVisible() && second->isVisible());
    // A details window closed on its own goes; its row opens a new one.
    QTest::keyClick(first, Qt::Key_Escape);
    // The window may be deleted only when the event loop runs again, so this check is repeated
    // until it holds.
    QTRY_VERIFY(!first);
    QVERIFY(!m_form->Details()->Window(1));
    m_form->close();
    // After the main window closes, the details window may still exist but must not be seen. Once
    // the form is destroyed it has to be gone.
    QVERIFY(!second || !second->isVisible());
    m_form.reset();
    QVERIFY(!second);
}

void TestDetails::helpKey()
{
    QVERIFY(Open());
    QVERIFY(ScanToEnd());
    TDetailsForm *window = m_form->Details()->Open(0);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->activateWindow();
    // F1 goes to the table inside the window, so the request has to find the window's own context
    // number from there. The comparison also fails if help is asked for twice.
    QTest::keyClick(window->View(DetailsTableModel::Folders), Qt::Key_F1);
    QCOMPARE(m_helpContexts, QList<int>({TDetailsForm::HelpContextNumber}));
}

void TestDetails::fitsOnNewVolume()
{
    // A name FAT cannot take, a symbolic link, and a second name of a file.
    QVERIFY(WriteFile(m_tree->path() + QStringLiteral("/docs/what?.txt"), 700));
    QVERIFY(QFile::link(QStringLiteral("a.txt"), m_tree->path() + QStringLiteral("/link")));
    QVERIFY(::link(QFile::encodeName(m_tree->path() + QStringLiteral("/src/util.cpp")).constData(),
                QFile::encodeName(m_tree->path() + QStringLiteral("/docs/util.cpp")).constData())
        == 0);
    QVERIFY(Open());
    QVERIFY(ScanToEnd());
    TDetailsForm *window = m_form->Details()->Open(5);
    QVERIFY(window);
    FitsOnPage *page = window->FitsOn();
    // The names the copy model needs are read by a walk of their own, once the tab is shown.
    QVERIFY(!page->Pending());
    QVERIFY(!page->Answer().Error.isEmpty());
    window->Tabs()->setCurrentIndex(3);
    QVERIFY(page->Pending());
    QTRY_VERIFY_WITH_TIMEOUT(!page->Pending(), 20000);
    QVERIFY2(page->Answer().Error.isEmpty(), qPrintable(page->Answer().Error));

    struct Case
    {
        movra::CopyFormat Format;
        const char *Capacity;
        int64_t ClusterSize;
        bool Fits;
    };
    for (const Case &c : {Case {movra::CopyFormat::Fat12, "1440K", 0, true},
             Case {movra::CopyFormat::Fat12, "1440K", 4096, true},
             Case {movra::CopyFormat::Fat12, "300K", 0, false},
             Case {movra::CopyFormat::ExFat, "64M", 0, true},
             Case {movra::CopyFormat::Fat32, "64M", 512, true}}) {
        const QByteArray label = QByteArray(c.Capacity) + ' ' + QByteArray::number(c.ClusterSize);
        page->ChooseNewVolume(c.Format, QString::fromLatin1(c.Capacity), c.ClusterSize);
        const FitsOnAnswer &answer = page->Answer();
        QVERIFY2(answer.Error.isEmpty(), qPrintable(answer.Error));
        const int64_t capacity = *ParseCapacity(QString::fromLatin1(c.Capacity));
        const int64_t size =
            c.ClusterSize ? c.ClusterSize : movra::DefaultClusterSize(c.Format, capacity);
        const QString format = QString::fromLatin1(movra::CopyFormatName(c.Format).data());
        const QJsonObject json = Scanner({QStringLiteral("--target"),
            QStringLiteral("%1:%2:%3").arg(format).arg(size).arg(capacity),
            QStringLiteral("--recommend"), QStringLiteral("%1:%2").arg(format).arg(capacity)});
        QVERIFY2(!json.isEmpty(), "movra-scan gave no report");
        const QJsonObject target = json.value(QLatin1String("target")).toObject();
        QCOMPARE(answer.ClusterSize, target.value(QLatin1String("cluster_size")).toInteger());
        QCOMPARE(answer.Taken, target.value(QLatin1String("bytes")).toInteger());
        QCOMPARE(answer.FileBytes, target.value(QLatin1String("file_clusters")).toInteger() * size);
        QCOMPARE(
            *answer.FolderBytes, target.value(QLatin1String("folder_clusters")).toInteger() * size);
        QCOMPARE(*answer.Free, target.value(QLatin1String("free")).toInteger());
        QCOMPARE(answer.Margin() >= 0, target.value(QLatin1String("fits")).toBool());
        QCOMPARE(*answer.LinkedCopies, target.value(QLatin1String("linked_copies")).toInteger());
        QCOMPARE(qsizetype(answer.CannotCopy.size()),
            target.value(QLatin1String("cannot_copy")).toArray().size());
        QCOMPARE(*answer.LinkedCopies, int64_t(1));
        QVERIFY2(answer.Taken > 314188, label.constData());
        QCOMPARE(answer.Margin() >= 0, c.Fits);
        QVERIFY2(page->Verdict().startsWith(c.Fits ? QStringLiteral("The files fit")
                                                   : QStringLiteral("The files do not fit")),
            qPrintable(page->Verdict()));
        // The forbidden name and the link go on no format.
        QStringList blocked;
        for (const movra::UncopyableEntry &entry : answer.CannotCopy)
            blocked
                << QString::fromStdString(std::string(entry.Path)).section(QLatin1Char('/'), -1);
        QVERIFY(blocked.contains(QStringLiteral("what?.txt")));
        QVERIFY(blocked.contains(QStringLiteral("link")));
        // Every cluster size the format allows there, as --recommend lists them.
        const QJsonArray choices = json.value(QLatin1String("recommend")).toArray();
        QCOMPARE(qsizetype(answer.Choices.size()), choices.size());
        QCOMPARE(page->ChoicesTable()->rowCount(), int(answer.Choices.size()));
        for (qsizetype i = 0; i < choices.size(); ++i) {
            const QJsonObject choice = choices[i].toObject();
            const movra::ClusterChoice &shown = answer.Choices[size_t(i)];
            QCOMPARE(shown.ClusterSize, choice.value(QLatin1String("cluster_size")).toInteger());
            QCOMPARE(shown.Bytes, choice.value(QLatin1String("bytes")).toInteger());
            QCOMPARE(shown.Left, choice.value(QLatin1String("left")).toInteger());
            QCOMPARE(shown.Default, choice.value(QLatin1String("default")).toBool());
            QCOMPARE(shown.Best, choice.value(QLatin1String("best")).toBool());
        }
    }
    // A capacity that is no size, and one too small for the format.
    page->ChooseNewVolume(movra::CopyFormat::Fat16, QStringLiteral("lots"), 0);
    QVERIFY(!page->Answer().Error.isEmpty());
    page->ChooseNewVolume(movra::CopyFormat::Fat32, QStringLiteral("1440K"), 0);
    QVERIFY(!page->Answer().Error.isEmpty());
    QVERIFY(page->Verdict().isEmpty());
}

void TestDetails::fitsOnTmpfs()
{
    // Takes the first mounted tmpfs whose root this user may read. Which one that is depends on
    // the machine, and without one the test is skipped, not failed.
    std::optional<movra::MountedVolume> tmpfs;
    for (const movra::MountedVolume &volume : movra::ListMountedVolumes()) {
        if (volume.FsType == "tmpfs" && !tmpfs && ::access(volume.Root.c_str(), R_OK) == 0)
            tmpfs = volume;
    }
    if (!tmpfs)
        QSKIP("no tmpfs is mounted here");
    QVERIFY(Open());
    QVERIFY(ScanToEnd());
    TDetailsForm *window = m_form->Details()->Open(0);
    QVERIFY(window);
    FitsOnPage *page = window->FitsOn();
    // Choosing a target while the tab is not on show has to start the walk as well, so the answer
    // is waited for here.
    QVERIFY(page->ChooseMounted(QByteArray::fromStdString(tmpfs->Root)));
    QTRY_VERIFY_WITH_TIMEOUT(!page->Pending(), 20000);
    const FitsOnAnswer &answer = page->Answer();
    QVERIFY2(answer.Error.isEmpty(), qPrintable(answer.Error));
    QVERIFY(
        answer.Target.startsWith(QString::fromStdString(tmpfs->Root) + QStringLiteral(" [tmpfs]")));
    // The files in whole blocks of the tmpfs, as the scan's row of that size has them; the
    // folders are not modelled.
    QCOMPARE(answer.ClusterSize, int64_t(4096));
    // Row 2 is the one for 4096 bytes. With 10 clusters in it, the page would have to show 40960
    // bytes taken.
    const movra::ClusterRow &row = m_form->Totals().ClusterTable[2];
    QCOMPARE(answer.Taken, row.Clusters * 4096);
    // An empty value means that the folders were left out, which is different from folders that
    // take 0 bytes.
    QVERIFY(!answer.FolderBytes);
    QVERIFY(answer.Free && *answer.Free > answer.Taken);
    QVERIFY(page->Verdict().startsWith(QStringLiteral("The files fit")));
}

void TestDetails::capacityText_data()
{
    // The second column is the expected size in bytes, where -1 stands for a text that must be
    // refused.
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("bytes");
    QTest::newRow("bytes") << "4096" << qint64(4096);
    QTest::newRow("kibibytes") << "1440K" << qint64(1440 * 1024);
    // 1.5 x 1024 x 1024 is 1572864, the same as 1536 x 1024.
    QTest::newRow("decimals") << "1.5M" << qint64(1536 * 1024);
    // Blanks around the text and a long unit name are accepted. The first factor is 64 bits wide,
    // so that the product is worked out in 64 bits; it would not fit in an int.
    QTest::newRow("unit words") << " 32 GiB " << qint64(32) * 1024 * 1024 * 1024;
    QTest::newRow("lower case") << "2t" << qint64(2) * 1024 * 1024 * 1024 * 1024;
    QTest::newRow("no number") << "G" << qint64(-1);
    QTest::newRow("other unit") << "3X" << qint64(-1);
    // Zero is a number but no capacity, so it is refused like a text without digits.
    QTest::newRow("zero") << "0" << qint64(-1);
    QTest::newRow("negative") << "-5M" << qint64(-1);
}

void TestDetails::capacityText()
{
    QFETCH(QString, text);
    QFETCH(qint64, bytes);
    const std::optional<int64_t> parsed = ParseCapacity(text);
    // A refused text gives no value, which becomes -1 here to match the table; no accepted
    // capacity is negative, so the two cannot be confused.
    QCOMPARE(parsed ? qint64(*parsed) : qint64(-1), bytes);
}

void TestDetails::focusFramePixels()
{
    // A row that has the focus shows the classic dotted frame inside its bar's bevel, drawn
    // inverting: every other pixel of the frame's line, nothing beside it.
    QVERIFY(Open());
    QVERIFY(ScanToEnd());
    TNeatoMeter *gauge = Gauge(4);
    // Taken before the row has the focus, as the picture that both later ones are compared with.
    const QImage before = gauge->grab().toImage();
    QTest::mouseClick(gauge, Qt::LeftButton);
    QVERIFY(gauge->hasFocus());
    const QImage focused = gauge->grab().toImage();
    // True where the focused picture has the opposite colour of the earlier one. The exclusive or
    // flips red, green and blue and leaves the opacity: red FFFF0000 becomes cyan FF00FFFF.
    const auto inverted = [&](int x, int y) {
        return focused.pixel(x, y) == QRgb(before.pixel(x, y) ^ 0x00FFFFFF);
    };
    // Follows the frame's upper line at height 4. Each pixel is either inverted or unchanged, and
    // neighbours always differ, which makes the dots. The lines above and below must be unchanged,
    // so the frame is one pixel thick.
    for (int x = 5; x < 60; ++x) {
        QVERIFY(inverted(x, 4) || focused.pixel(x, 4) == before.pixel(x, 4));
        QVERIFY(inverted(x, 4) != inverted(x + 1, 4));
        QCOMPARE(focused.pixel(x, 3), before.pixel(x, 3));
        QCOMPARE(focused.pixel(x, 5), before.pixel(x, 5));
    }
    // On the bar's red the frame's dots are its inverse, cyan.
    QVERIFY(inverted(5, 4) ? focused.pixel(5, 4) == 0xFF00FFFF : focused.pixel(6, 4) == 0xFF00FFFF);
    // The focus moves on: the frame goes with it.
    QTest::keyClick(gauge, Qt::Key_Down);
    QVERIFY(Gauge(5)->hasFocus());
    // The whole picture has to be as it was, so no dot of the frame may stay behind.
    QCOMPARE(gauge->grab().toImage(), before);
}

void TestDetails::fitsOnWithoutNames()
{
    // Figures that come without the copy figures' source (a saved scan's) say so, and start
    // nothing, also once the tab is shown.
    auto details = std::make_shared<ScanDetails>();
    details->Volume = QStringLiteral("/saved [ext4]");
    // Made directly and without a main window, since a saved scan's figures need no scan of the
    // tree. The window shares the details through the pointer.
    TDetailsForm window(details, 5, QStringLiteral("32K"));
    window.show();
    window.Tabs()->setCurrentIndex(3);
    FitsOnPage *page = window.FitsOn();
    // Asks for a volume that the page could otherwise answer for, so the error below can only come
    // from the missing names and not from a bad capacity.
    page->ChooseNewVolume(movra::CopyFormat::ExFat, QStringLiteral("64M"), 0);
    QVERIFY(!page->Pending());
    QVERIFY(page->Answer().Error.contains(QStringLiteral("saved scan")));
    QVERIFY(page->Verdict().isEmpty());
}

QTEST_MAIN(TestDetails)

// The own row's window tells what the files take on the disk, as the scanner does; the bar of
// the disk's use counts what they hold (the tree's files are all holes, made by resizing), not
// their sizes.
void TestDetails::onDiskTab()
{
    const QJsonObject scanner = Scanner(QStringList {});
    QVERIFY(!scanner.isEmpty());
    const QJsonObject disk = scanner.value(QStringLiteral("disk")).toObject();
    QVERIFY(!disk.isEmpty());
    // Every file's extents were read, those after a folder's last subfolder too.
    QCOMPARE(disk.value(QStringLiteral("unmeasured_files")).toInteger(), 0);
    QVERIFY(Open());
    QVERIFY(ScanToEnd());
    const movra::NumberSeparators separators = movra::LocaleSeparators();
    auto *used = FindComponentAs<TNeatoMeter>(m_form.get(), QStringLiteral("Gauge1"));
    const int64_t held = disk.value(QStringLiteral("held")).toInteger();
    QVERIFY(held < scanner.value(QStringLiteral("total_bytes")).toInteger());
    QCOMPARE(used->Caption(),
        QString::fromStdString(movra::FormatTotalCaption(held, separators.Thousands)));

    const int64_t unit = scanner.value(QStringLiteral("cluster_size")).toInteger();
    const auto own = std::find(movra::RowClusterSizes.begin(), movra::RowClusterSizes.end(), unit);
    if (own == movra::RowClusterSizes.end())
        QSKIP("the temporary directory's volume has a unit of none of the rows");
    const int ownRow = int(own - movra::RowClusterSizes.begin());
    TDetailsForm *window = m_form->Details()->Open(ownRow);
    QVERIFY(window);
    auto *page = window->findChild<QLabel *>(QStringLiteral("OnDisk"));
    QVERIFY(page);
    QCOMPARE(window->Tabs()->tabText(window->Tabs()->indexOf(page)), QStringLiteral("On &disk"));
    const auto number = [&](const char *key) {
        const int64_t value = disk.value(QLatin1String(key)).toInteger();
        return value == 0
            ? QStringLiteral("0")
            : QString::fromStdString(movra::FormatNumber(value, separators.Thousands));
    };
    const QString text = page->text();
    QVERIFY2(
        text.contains(QStringLiteral("The files really take %1 bytes, of which %2 bytes is slack.")
                          .arg(number("allocated"), number("slack"))),
        qPrintable(text));
    const QJsonObject holes = disk.value(QStringLiteral("holes")).toObject();
    QVERIFY(holes.value(QStringLiteral("files")).toInteger() > 0);
    QVERIFY2(text.contains(QStringLiteral("files with holes: ")), qPrintable(text));
    // Another row's window has no such tab.
    TDetailsForm *other = m_form->Details()->Open(ownRow == 6 ? 5 : 6);
    QVERIFY(other);
    QVERIFY(!other->findChild<QLabel *>(QStringLiteral("OnDisk")));
}

#include "tst_details.moc"
