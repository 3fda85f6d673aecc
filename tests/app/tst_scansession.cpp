/*
 * Drives a ScanSession through scripted sequences of user actions, query answers and walk steps,
 * and checks the state, counts and events it ends with. The session's volume query and walker are
 * replaced by two gates that block its background work until the test releases them, so each row
 * reaches the same point whatever the thread timing. A table row is a string of words played one
 * at a time, and after most words the test runs the event loop until the session has caught up.
 * Only then is the next word played, since a walk step needs a walk that has already begun.
 */
#include "app/scansession.h"

#include "app/background.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <new>

namespace {

using Ending = ScanSession::Ending;
using State = ScanSession::State;

// A volume query that answers when the test says so, and counts how often it was started.
class GatedQuery
{
public:
    // Blocks the calling thread until Answer has left an entry for this root, then takes that
    // entry. The next query for the same root therefore waits for an answer of its own.
    std::optional<movra::VolumeGeometry> Ask(const std::string &root)
    {
        std::unique_lock lock(m_mutex);
        // Counted before the wait, so a query that is still blocked is included.
        ++m_started[root];
        // Tests for the key and not the value: an entry holding nullopt is a real answer, that of
        // a failed query.
        m_changed.wait(lock, [&] { return m_answers.count(root) != 0; });
        const auto answer = m_answers[root];
        m_answers.erase(root);
        return answer;
    }
    void Answer(const std::string &root, std::optional<movra::VolumeGeometry> geometry)
    {
        const std::lock_guard lock(m_mutex);
        m_answers[root] = geometry;
        // Queries for different roots share this condition, so all are woken and each looks for
        // its own root.
        m_changed.notify_all();
    }
    int Started(const std::string &root)
    {
        const std::lock_guard lock(m_mutex);
        return m_started[root];
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, std::optional<movra::VolumeGeometry>> m_answers;
    std::map<std::string, int> m_started;
};

// A walk that does what the test tells it, one step at a time, through the observers' hooks:
// counts files, opens and leaves a folder, hangs in one until cancelled, throws, or ends.
class ScriptedWalk
{
public:
    enum class Step { Files, Folder, Hang, Throw, End };

    void Tell(Step step)
    {
        const std::lock_guard lock(m_mutex);
        m_steps.push_back(step);
        m_changed.notify_all();
    }
    // Whether the walk has taken every step told.
    bool Idle()
    {
        // An empty queue is not enough: the last step may have been taken but still be running.
        // Next sets the busy flag under the same lock that removes the step, so there is no moment
        // at which a running step looks finished.
        const std::lock_guard lock(m_mutex);
        return m_steps.empty() && !m_busy;
    }

    // Runs on the session's side and returns only through End, Throw or a cancelled Hang. Needs at
    // least one observer. Between steps it waits in Next without looking at the cancel flag, so a
    // script that cancels a walk has to put it in Hang first.
    movra::WalkReport Run(movra::ScanTotals &totals,
        std::span<movra::WalkObserver *const> observers, const std::atomic<bool> &cancel)
    {
        movra::WalkObserver &observer = *observers.front();
        for (;;) {
            const Step step = Next();
            switch (step) {
            case Step::Files:
                // Both the totals and the observer are told of each file, so one "files" word adds
                // 2 files and 2,000 bytes.
                for (int i = 0; i < 2; ++i) {
                    totals.AddFile(1000);
                    observer.FileFound("f", 1000, 4096);
                }
                break;
            case Step::Folder:
                observer.DirectoryOpened("sub");
                observer.DirectoryLeft();
                break;
            case Step::Hang:
                observer.DirectoryOpened("dead");
                // Marked done before the wait, otherwise Idle would stay false and the test could
                // never go on to its "cancel".
                Done();
                while (!cancel.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return {};
            case Step::Throw:
                // Nothing after the throw would run, so the step is marked done first; the test
                // waits for Idle after this step too.
                Done();
                throw std::bad_alloc();
            case Step::End:
                Done();
                return {};
            }
            Done();
        }
    }

private:
    Step Next()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_steps.empty(); });
        m_busy = true;
        const Step step = m_steps.front();
        m_steps.pop_front();
        return step;
    }
    void Done()
    {
        const std::lock_guard lock(m_mutex);
        m_busy = false;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Step> m_steps;
    bool m_busy = false;
};

} // namespace

// QTest keeps column values as variants, which need these types known to the meta-type system.
Q_DECLARE_METATYPE(std::optional<ScanSession::Ending>)
Q_DECLARE_METATYPE(ScanSession::State)

class TestScanSession : public QObject
{
    Q_OBJECT

private slots:
    void transitions_data();
    void transitions();
};

void TestScanSession::transitions_data()
{
    QTest::addColumn<QString>("events");
    QTest::addColumn<State>("state");
    QTest::addColumn<std::optional<Ending>>("ending");
    QTest::addColumn<qint64>("files");
    QTest::addColumn<qint64>("capacity");
    // Queries started in the whole row: one for a choice, and one more for a scan unless a query
    // is still running. "select answer scan answer" gives 2, "select scan answer" gives 1.
    QTest::addColumn<int>("queries");
    QTest::addColumn<QString>("failure");

    // Expected where no scan has ended since the last choice of volume.
    const std::optional<Ending> none;
    // Events: select (the user chose the volume), gone (chose it as a mount that is no longer
    // there), answer / fail (its query answers with figures / without), scan, cancel, and the
    // walk's steps: files (two of 1,000 bytes), folder (opened and left), hang (in a folder that
    // never answers), throw (out of memory), end.
    QTest::newRow("chosen, answered")
        << "select answer" << State::Idle << none << 0LL << 4096000LL << 1 << "";
    QTest::newRow("awaited") << "select" << State::Querying << none << 0LL << 0LL << 1 << "";
    QTest::newRow("chosen thrice while its query runs: asked once")
        << "select select select answer" << State::Idle << none << 0LL << 4096000LL << 1 << "";
    QTest::newRow("done") << "select answer scan answer files folder files end" << State::Idle
                          << std::optional(Ending::Done) << 4LL << 4096000LL << 2 << "";
    QTest::newRow("the scan takes the answer of the query still running")
        << "select scan answer files end" << State::Idle << std::optional(Ending::Done) << 2LL
        << 4096000LL << 1 << "";
    QTest::newRow("cancelled in a folder that hangs: the counts before it stay")
        << "select answer scan answer files hang cancel" << State::Idle
        << std::optional(Ending::Aborted) << 2LL << 4096000LL << 2 << "";
    QTest::newRow("cancelled while the scan's query hangs: the figures are still awaited")
        << "select scan cancel" << State::Querying << std::optional(Ending::Aborted) << 0LL << 0LL
        << 1 << "";
    // The two files counted before the exception stay in the totals, and the bad_alloc comes out
    // as the failure text.
    QTest::newRow("the walk runs out of memory")
        << "select answer scan answer files folder throw" << State::Idle
        << std::optional(Ending::Failed) << 2LL << 4096000LL << 2 << "there was not enough memory";
    QTest::newRow("a failed query keeps the figures of the last answer")
        << "select answer scan fail files end" << State::Idle << std::optional(Ending::Done) << 2LL
        << 4096000LL << 2 << "";
    QTest::newRow("the volume went before the scan")
        << "gone answer scan" << State::Idle << std::optional(Ending::VolumeGone) << 0LL
        << 4096000LL << 1 << "";
    QTest::newRow("cancel outside a scan")
        << "select answer cancel" << State::Idle << none << 0LL << 4096000LL << 1 << "";
    // The files go back to 0 and the ending is cleared, but the capacity of the last answer stays
    // while the third query waits.
    QTest::newRow("a new choice forgets the last scan")
        << "select answer scan answer files end select" << State::Querying << none << 0LL
        << 4096000LL << 3 << "";
}

void TestScanSession::transitions()
{
    QFETCH(QString, events);
    QFETCH(State, state);
    QFETCH(std::optional<Ending>, ending);
    QFETCH(qint64, files);
    QFETCH(qint64, capacity);
    QFETCH(int, queries);
    QFETCH(QString, failure);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string root = QFile::encodeName(dir.path()).toStdString();
    // Shared with the session's callbacks by value: a query's thread can outlive the session, and
    // must still find its gate.
    auto query = std::make_shared<GatedQuery>();
    auto walk = std::make_shared<ScriptedWalk>();
    QObject receiver;
    // Declared outside the block below, so that it outlives the session that reports into it.
    QList<ScanSession::Event> reported;
    {
        ScanSession session(&receiver, [&](ScanSession::Event event) { reported.append(event); });
        session.Configure().Query = [query](const std::string &path) { return query->Ask(path); };
        session.Configure().RefreshPeriods = {25, 25, 25, 25, 25, 25, 25};
        session.Configure().Walker = [walk](const std::string &, movra::ScanTotals &totals,
                                         std::span<movra::WalkObserver *const> observers,
                                         const std::atomic<bool> &cancel) {
            return walk->Run(totals, observers, cancel);
        };

        const std::map<QString, ScriptedWalk::Step> steps {
            {QStringLiteral("files"), ScriptedWalk::Step::Files},
            {QStringLiteral("folder"), ScriptedWalk::Step::Folder},
            {QStringLiteral("hang"), ScriptedWalk::Step::Hang},
            {QStringLiteral("throw"), ScriptedWalk::Step::Throw},
            {QStringLiteral("end"), ScriptedWalk::Step::End},
        };
        for (const QString &event : events.split(QLatin1Char(' '))) {
            if (event == QLatin1String("select")) {
                session.Select(root, std::nullopt);
            } else if (event == QLatin1String("gone")) {
                // An id no mount has.
                session.Select(root, std::numeric_limits<uint64_t>::max());
            } else if (event == QLatin1String("answer") || event == QLatin1String("fail")) {
                const bool answered = event == QLatin1String("answer");
                // 4096-byte clusters times 1000 gives the 4096000 expected as capacity.
                query->Answer(root,
                    answered ? std::optional(movra::VolumeGeometry {4096, 1000}) : std::nullopt);
                // The answer is produced on another thread; the retry runs the event loop so that
                // it can reach the session.
                QTRY_VERIFY(!session.VolumeAwaited());
                // The walk begins on the answer.
                QTRY_VERIFY(!session.Scanning() || session.Walking());
            } else if (event == QLatin1String("scan")) {
                // Accepted even in the row whose volume is gone: that outcome shows in LastEnding,
                // not here.
                QVERIFY(session.Scan());
            } else if (event == QLatin1String("cancel")) {
                session.Cancel();
            } else {
                QVERIFY2(steps.count(event), qPrintable(event));
                // Without a running walk the step would stay queued and the wait for Idle would
                // time out.
                QVERIFY(session.Walking());
                walk->Tell(steps.at(event));
                QTRY_VERIFY(walk->Idle());
                if (event == QLatin1String("end") || event == QLatin1String("throw"))
                    QTRY_VERIFY(!session.Scanning());
            }
        }
        QCoreApplication::processEvents();

        QCOMPARE(session.CurrentState(), state);
        QCOMPARE(session.LastEnding(), ending);
        QCOMPARE(session.Totals().FileCount, int64_t(files));
        QCOMPARE(session.Totals().TotalBytes, movra::Int128(files * 1000));
        QCOMPARE(session.Capacity(), int64_t(capacity));
        // Retried because a query just started by the last word may not have reached Ask on its
        // thread yet.
        QTRY_COMPARE(query->Started(root), queries);
        QCOMPARE(QString::fromStdString(session.Failure()), failure);
        if (ending)
            QCOMPARE(reported.count(ScanSession::Event::Stopped), 1);
        // An ended walk's state leaves nothing that waits on the window.
        if (ending == Ending::Aborted && walk->Idle())
            QCOMPARE(session.Walking(), false);
    }
    // Queries left waiting end, and deliver nothing to the session that is gone.
    query->Answer(root, std::nullopt);
    query->Answer(root, std::nullopt);
    // Rows that end in Querying leave a thread blocked in Ask. Waiting for it to finish keeps it
    // from running on into the next row.
    QTRY_COMPARE(RunningDetachedThreads(), 0);
}

// The session needs an event loop but no windows, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestScanSession)
#include "tst_scansession.moc"
