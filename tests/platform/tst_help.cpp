/*
 * Tests the help system from the file reader up to the visible viewer. The reader tests call
 * ReadHelpBook on the shipped help or on small XML files written to a temporary directory. The
 * other tests go through HelpContext, which hands a request to the installed hook or shows a topic
 * in a viewer that is reused from one request to the next. Hook, help file name and viewer are
 * shared by the whole process, so init and cleanup bring them back to a known state around each
 * test.
 */
#include "platform/help.h"
#include "platform/helpbook.h"
#include "platform/helpviewer.h"
#include "platform/messagedlg.h"
#include "resources/movraresources.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>

namespace {

// HelpFilePath turns this name into the resource path, so it works as a key here and not as a path
// on disk.
const QString ProgramHelp = QStringLiteral("MOVRA.HLP");

// Returns the last viewer met, or null with a count of 0. Hidden viewers count too, because
// topLevelWidgets also lists windows that are not shown; a second viewer left behind hidden would
// therefore be noticed.
THelpViewer *CountViewers(int *count)
{
    THelpViewer *found = nullptr;
    *count = 0;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *viewer = qobject_cast<THelpViewer *>(window)) {
            found = viewer;
            ++*count;
        }
    }
    return found;
}

// The list is found by its object name, so renaming it in the viewer breaks the tests that read
// the contents.
QListWidget *ContentsOf(THelpViewer *viewer)
{
    return viewer->findChild<QListWidget *>(QStringLiteral("Contents"));
}

// Reads the context number stored under Qt::UserRole in each row, top to bottom. The result shows
// both which topics are listed and in what order.
QList<int> ContentsContexts(THelpViewer *viewer)
{
    QList<int> contexts;
    QListWidget *contents = ContentsOf(viewer);
    for (int row = 0; row < contents->count(); ++row) {
        contexts.append(contents->item(row)->data(Qt::UserRole).toInt());
    }
    return contexts;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. It calls initTestCase once, init
// and cleanup around each test run, and a slot ending in _data first to supply the rows for the
// slot of the same name.
class TestHelp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void shippedHelpHasTheProgramsTopics_data();
    void shippedHelpHasTheProgramsTopics();
    void shippedLinksLeadToTopics();
    void helpFileNames_data();
    void helpFileNames();
    void readsTopicsInFileOrder();
    void rejectsBrokenFiles_data();
    void rejectsBrokenFiles();

    void hookSeesEveryRequest();
    void noHelpFileShowsNothing();
    void viewerShowsTopic_data();
    void viewerShowsTopic();
    void viewerIsReusedAndClosesWithEsc();
    void unknownContextShowsNotFoundPage();
    void unreadableFileShowsWhy();
    void contentsAndLinksNavigate();
    void viewerStaysUsableOverModalWindow();
    void messageBoxHelpButtonOpensTopic();

private:
    QString WriteFile(const QString &name, const QByteArray &content);

    // Removed with its contents when the test object is destroyed, so the files written by
    // WriteFile need no clean-up of their own.
    QTemporaryDir m_dir;
};

// The resources are set up before any test reads the shipped help. A failed QVERIFY here stops the
// whole run, so later tests can rely on m_dir being usable.
void TestHelp::initTestCase()
{
    InitMovraResources();
    QVERIFY(m_dir.isValid());
}

// Tests change the hook and the file name freely; setting both again here keeps one test's choice
// from reaching the next.
void TestHelp::init()
{
    SetHelpHook({});
    SetHelpFile(ProgramHelp);
}

// Runs after a failed test as well. It drops hooks that refer to a test's local variables, and
// hides the viewer without deleting it, so the next test may meet an existing but invisible
// viewer.
void TestHelp::cleanup()
{
    SetHelpHook({});
    if (THelpViewer *viewer = ActiveHelpViewer()) {
        viewer->hide();
    }
}

// Returns the full path, or an empty string if the file could not be opened or was written only in
// part; callers check for that. An existing file of the same name is overwritten. The QFile closes
// on return, so the content is on disk before the caller reads it.
QString TestHelp::WriteFile(const QString &name, const QByteArray &content)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        return {};
    }
    return path;
}

void TestHelp::shippedHelpHasTheProgramsTopics_data()
{
    QTest::addColumn<int>("context");
    QTest::addColumn<QStringList>("phrases");

    QTest::newRow("145 main window") << 145
                                     << QStringList {"slack", "Scan Drive", "red arrow", "READY",
                                            "SCANNING", "DONE", "ABORTED", "Cancel", "Exit"};
    QTest::newRow("146 details window")
        << 146
        << QStringList {"Where is the slack at 32K?", "Folders", "Types", "Sizes", "Ctrl+C",
               "Save as CSV...", "(partial)", "(out of date)", "Fits on", "A new volume"};
    QTest::newRow("115 designer information") << 115 << QStringList {"the Movra developers"};
    QTest::newRow("1 marker font") << 1
                                   << QStringList {"Zingbats", "ZBASWFTE.FOT",
                                          "scripts/install-font", "MOVRA_WINDOWS_DIR", "system"};
}

// Compares against plain text made by QTextDocument, so markup inside a phrase or an entity in the
// HTML does not hide a match. Each phrase is passed to QVERIFY2 as the message, which names the
// missing one.
void TestHelp::shippedHelpHasTheProgramsTopics()
{
    QFETCH(int, context);
    QFETCH(QStringList, phrases);

    QString error;
    const std::optional<HelpBook> book = ReadHelpBook(HelpFilePath(ProgramHelp), &error);
    // The reader's own error text becomes the failure message.
    QVERIFY2(book, qPrintable(error));
    const HelpTopic *topic = book->Find(context);
    QVERIFY(topic);
    QVERIFY(!topic->Title.isEmpty());
    QTextDocument document;
    document.setHtml(topic->Html);
    const QString text = document.toPlainText();
    for (const QString &phrase : phrases) {
        QVERIFY2(text.contains(phrase), qPrintable(phrase));
    }
}

// Checks every double-quoted href in the shipped topics. For "topic:115" the scheme is "topic" and
// the path "115", which must be the context of a topic in the same book.
void TestHelp::shippedLinksLeadToTopics()
{
    const std::optional<HelpBook> book = ReadHelpBook(HelpFilePath(ProgramHelp));
    QVERIFY(book);
    const QRegularExpression link(QStringLiteral("href=\"([^\"]*)\""));
    int links = 0;
    for (const HelpTopic &topic : book->Topics) {
        for (const QRegularExpressionMatch &match : link.globalMatch(topic.Html)) {
            const QUrl url(match.captured(1));
            QCOMPARE(url.scheme(), QStringLiteral("topic"));
            // toInt gives 0 for a path that is not a number, so such a link passes only if the
            // book has a topic 0.
            QVERIFY2(book->Find(url.path().toInt()), qPrintable(match.captured(1)));
            ++links;
        }
    }
    // Without this the test would pass with no link checked, for instance if the pattern stopped
    // matching.
    QVERIFY(links > 0);
}

void TestHelp::helpFileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");

    QTest::newRow("program's name") << "MOVRA.HLP" << HelpFileResourcePath;
    QTest::newRow("any case") << "movra.hlp" << HelpFileResourcePath;
    QTest::newRow("other file") << "help/other.xml"
                                << "help/other.xml";
    QTest::newRow("same name elsewhere") << "docs/MOVRA.HLP"
                                         << "docs/MOVRA.HLP";
}

// Only the bare program name, in any letter case, leads to the resource. A name with a directory
// in front stays as it is, even when its last part is MOVRA.HLP.
void TestHelp::helpFileNames()
{
    QFETCH(QString, name);
    QFETCH(QString, path);

    QCOMPARE(HelpFilePath(name), path);
}

// The fixture mixes CDATA with escaped text, an element that is not a topic, and context 20 used
// twice. File order must survive: 20 comes before 3 although it is the larger number.
void TestHelp::readsTopicsInFileOrder()
{
    const QString path = WriteFile(QStringLiteral("order.xml"), R"(<?xml version="1.0"?>
<helpfile title="Fixture">
  <topic context="20" title="Second number first"><![CDATA[<p>twenty</p>]]></topic>
  <note>not a topic</note>
  <topic context="3" title="Plain text">three &amp; more</topic>
  <topic context="20" title="Shadowed">shadowed</topic>
</helpfile>
)");
    QVERIFY(!path.isEmpty());

    const std::optional<HelpBook> book = ReadHelpBook(path);
    QVERIFY(book);
    QCOMPARE(book->Title, QStringLiteral("Fixture"));
    // The note is skipped, but the second topic with context 20 is kept in the list.
    QCOMPARE(book->Topics.size(), 3);
    QCOMPARE(book->Topics[0].Context, 20);
    QCOMPARE(book->Topics[1].Context, 3);
    QCOMPARE(book->Topics[0].Html, QStringLiteral("<p>twenty</p>"));
    QCOMPARE(book->Topics[1].Html, QStringLiteral("three & more"));
    // With duplicates Find returns the first in file order, so the topic titled "Shadowed" cannot
    // be reached by its number.
    QCOMPARE(book->Find(20)->Title, QStringLiteral("Second number first"));
    QCOMPARE(book->Find(4), nullptr);
}

void TestHelp::rejectsBrokenFiles_data()
{
    // A null content stands for a file that does not exist.
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("missing") << QByteArray();
    QTest::newRow("not XML") << QByteArray("MOVRA help, version 1\n");
    QTest::newRow("other root") << QByteArray("<html><body/></html>");
    QTest::newRow("context missing") << QByteArray(R"(<helpfile><topic title="t"/></helpfile>)");
    QTest::newRow("context not a number")
        << QByteArray(R"(<helpfile><topic context="main" title="t"/></helpfile>)");
    QTest::newRow("negative context")
        << QByteArray(R"(<helpfile><topic context="-1" title="t"/></helpfile>)");
    // The topic has a valid number and title before the text breaks off. The reader must fail as a
    // whole and not hand back what it had read so far.
    QTest::newRow("cut short") << QByteArray(
        R"(<helpfile><topic context="1" title="t"><![CDATA[<p>)");
}

void TestHelp::rejectsBrokenFiles()
{
    QFETCH(QByteArray, content);

    // Tests isNull and not isEmpty, since only a null array means that no file is to be written.
    const QString path = content.isNull() ? m_dir.filePath(QStringLiteral("missing.xml"))
                                          : WriteFile(QStringLiteral("broken.xml"), content);
    QVERIFY(!path.isEmpty());
    QString error;
    QVERIFY(!ReadHelpBook(path, &error));
    QVERIFY(!error.isEmpty());
}

// The hook's return value becomes the result of HelpContext, shown by 7 being refused. The hook is
// asked even with an empty file name, and no viewer may open while it is installed.
void TestHelp::hookSeesEveryRequest()
{
    // Compares with the state before the requests, as a viewer from an earlier test may still
    // exist.
    const bool viewerWasOpen = ActiveHelpViewer() && ActiveHelpViewer()->isVisible();
    QList<QPair<QString, int>> requests;
    SetHelpHook([&requests](const QString &file, int context) {
        requests.append({file, context});
        return context != 7;
    });

    QVERIFY(HelpContext(145));
    QVERIFY(!HelpContext(7));
    SetHelpFile(QString());
    QVERIFY(HelpContext(115));

    const QList<QPair<QString, int>> expected {
        {ProgramHelp, 145}, {ProgramHelp, 7}, {QString(), 115}};
    QCOMPARE(requests, expected);
    QCOMPARE(ActiveHelpViewer() && ActiveHelpViewer()->isVisible(), viewerWasOpen);

    // Setting a hook returns the one it replaces. Removing it here also ends its use of the local
    // list.
    const HelpHook previous = SetHelpHook({});
    QVERIFY(previous);
}

// With neither hook nor file name the request fails quietly. This differs from a name that cannot
// be read, where a page with the reason appears.
void TestHelp::noHelpFileShowsNothing()
{
    SetHelpFile(QString());
    QVERIFY(!HelpContext(145));
    QVERIFY(!ActiveHelpViewer() || !ActiveHelpViewer()->isVisible());
}

void TestHelp::viewerShowsTopic_data()
{
    QTest::addColumn<int>("context");
    QTest::addColumn<int>("row");

    QTest::newRow("145") << 145 << 0;
    QTest::newRow("115") << 115 << 1;
    QTest::newRow("1") << 1 << 2;
}

// The expected row is the topic's place in the file, not its number: 115 is second and 1 is third
// in the order 145, 115, 1, 146.
void TestHelp::viewerShowsTopic()
{
    QFETCH(int, context);
    QFETCH(int, row);

    const std::optional<HelpBook> book = ReadHelpBook(HelpFilePath(ProgramHelp));
    QVERIFY(book);

    QVERIFY(HelpContext(context));
    THelpViewer *viewer = ActiveHelpViewer();
    QVERIFY(viewer);
    QVERIFY(viewer->isVisible());
    QCOMPARE(viewer->windowModality(), Qt::NonModal);
    QCOMPARE(viewer->windowTitle(), book->Find(context)->Title);
    QCOMPARE(viewer->CurrentContext(), context);
    // The brackets around the list keep the macro from taking its commas as argument separators.
    QCOMPARE(ContentsContexts(viewer), (QList<int> {145, 115, 1, 146}));
    QCOMPARE(ContentsOf(viewer)->currentRow(), row);
}

// The key goes to the contents list and not to the window, so Escape must work while a child has
// the focus. The closed viewer stays alive, and the next request shows the same object again.
void TestHelp::viewerIsReusedAndClosesWithEsc()
{
    QVERIFY(HelpContext(145));
    THelpViewer *first = ActiveHelpViewer();
    QVERIFY(HelpContext(1));
    QCOMPARE(ActiveHelpViewer(), first);
    int viewers = 0;
    QCOMPARE(CountViewers(&viewers), first);
    QCOMPARE(viewers, 1);
    QCOMPARE(first->CurrentContext(), 1);

    QTest::keyClick(ContentsOf(first), Qt::Key_Escape);
    QVERIFY(!first->isVisible());

    QVERIFY(HelpContext(115));
    QCOMPARE(ActiveHelpViewer(), first);
    QVERIFY(first->isVisible());
    QCOMPARE(first->CurrentContext(), 115);
}

// HelpContext returns false and still opens the viewer. The contents stay filled, so the reader
// can pick another topic from there.
void TestHelp::unknownContextShowsNotFoundPage()
{
    QVERIFY(!HelpContext(4242));
    THelpViewer *viewer = ActiveHelpViewer();
    QVERIFY(viewer);
    QVERIFY(viewer->isVisible());
    QCOMPARE(viewer->windowTitle(), QStringLiteral("Topic not found"));
    // -1 cannot clash with a real topic, because the reader rejects negative contexts.
    QCOMPARE(viewer->CurrentContext(), -1);
    QVERIFY(viewer->PageText().contains(QStringLiteral("4242")));
    QVERIFY(viewer->PageText().contains(ProgramHelp));
    QCOMPARE(ContentsContexts(viewer), (QList<int> {145, 115, 1, 146}));
    QCOMPARE(ContentsOf(viewer)->currentRow(), -1);
}

void TestHelp::unreadableFileShowsWhy()
{
    const QString missing = m_dir.filePath(QStringLiteral("gone.xml"));
    SetHelpFile(missing);
    QVERIFY(!HelpContext(145));
    THelpViewer *viewer = ActiveHelpViewer();
    QVERIFY(viewer);
    QVERIFY(viewer->isVisible());
    QCOMPARE(viewer->windowTitle(), QStringLiteral("Help not available"));
    QVERIFY(viewer->PageText().contains(missing));
    QVERIFY(ContentsContexts(viewer).isEmpty());

    // The next request with a readable file brings the topics back.
    SetHelpFile(ProgramHelp);
    // The old pointer is used on purpose: the same viewer must refill its contents after having
    // been emptied.
    QVERIFY(HelpContext(145));
    QCOMPARE(ContentsContexts(viewer).size(), 4);
}

void TestHelp::contentsAndLinksNavigate()
{
    QVERIFY(HelpContext(145));
    THelpViewer *viewer = ActiveHelpViewer();
    QListWidget *contents = ContentsOf(viewer);
    // The item positions used below need a window that has been laid out.
    QVERIFY(QTest::qWaitForWindowExposed(viewer));

    const QRect third = contents->visualItemRect(contents->item(2));
    // Item rectangles are in viewport coordinates, so the click goes to the viewport and not to
    // the list itself.
    QTest::mouseClick(contents->viewport(), Qt::LeftButton, {}, third.center());
    QCOMPARE(viewer->CurrentContext(), 1);
    QCOMPARE(viewer->windowTitle(), contents->item(2)->text());

    auto *page = viewer->findChild<QTextBrowser *>(QStringLiteral("Page"));
    QVERIFY(page);
    // Emitting the signal stands in for a click on a link, without having to find where one is
    // drawn.
    emit page->anchorClicked(QUrl(QStringLiteral("topic:115")));
    QCOMPARE(viewer->CurrentContext(), 115);
    QCOMPARE(contents->currentRow(), 1);

    // Links that are not topics are not followed anywhere.
    emit page->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
    QCOMPARE(viewer->CurrentContext(), 115);
    // The context alone could stay at 115 while the page showed the file, so the text is checked
    // too.
    QVERIFY(!page->toPlainText().contains(QStringLiteral("root:")));
}

// An application-modal window blocks input to other windows, so the viewer must become modal
// itself to be usable above it. Once the modal window is gone, the next request must make it
// non-modal again.
void TestHelp::viewerStaysUsableOverModalWindow()
{
    QDialog modal;
    modal.setWindowModality(Qt::ApplicationModal);
    modal.show();
    QVERIFY(QTest::qWaitForWindowExposed(&modal));

    QVERIFY(HelpContext(1));
    THelpViewer *viewer = ActiveHelpViewer();
    QCOMPARE(viewer->windowModality(), Qt::ApplicationModal);
    QCOMPARE(QApplication::activeModalWidget(), viewer);

    // Asked again while both are open, it stays the window on top of the modal one.
    QVERIFY(HelpContext(145));
    QCOMPARE(viewer->windowModality(), Qt::ApplicationModal);

    viewer->hide();
    modal.hide();
    QVERIFY(HelpContext(145));
    QCOMPARE(viewer->windowModality(), Qt::NonModal);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void TestHelp::messageBoxHelpButtonOpensTopic()
{
    bool helpSeen = false;
    bool boxStayedOpen = false;
    // MessageDlg blocks until its box closes. The zero timer fires inside the box's own event
    // loop, and the captured locals are still alive then.
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            return;
        }
        QAbstractButton *help = nullptr;
        for (QAbstractButton *button : box->buttons()) {
            if (box->buttonRole(button) == QMessageBox::HelpRole) {
                help = button;
            }
        }
        if (help) {
            help->click();
            THelpViewer *viewer = ActiveHelpViewer();
            // Opening the topic is not enough: the viewer must also be the active modal widget, or
            // the box would block it.
            helpSeen = viewer && viewer->isVisible() && viewer->CurrentContext() == 1
                && QApplication::activeModalWidget() == viewer;
            boxStayedOpen = box->isVisible();
            if (viewer) {
                QTest::keyClick(ContentsOf(viewer), Qt::Key_Escape);
            }
        }
        // Whatever happened above, the box must close or the test would wait for ever.
        box->accept();
    });
    MessageDlg(QStringLiteral("Unable to add Zingbats font to system"), mtError, mbOK | mbHelp, 1);
    QVERIFY(helpSeen);
    QVERIFY(boxStayedOpen);
    QVERIFY(!ActiveHelpViewer()->isVisible());
}

// Supplies main with a QApplication. The moc include below is needed because the Q_OBJECT class is
// defined in this source file.
QTEST_MAIN(TestHelp)
#include "tst_help.moc"
