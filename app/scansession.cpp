#include "app/scansession.h"

#include "app/background.h"
#include "core/mounts.h"
#include "core/textescape.h"

#include <QCoreApplication>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

VolumeQueries::VolumeQueries(QObject *receiver)
    : m_courier(Courier::Create(receiver))
{ }

VolumeQueries::~VolumeQueries()
{
    m_courier->Withdraw();
}

uint64_t VolumeQueries::Ask(
    const std::string &root, const Query &query, std::function<void(const Answer &)> answered)
{
    const uint64_t ticket = ++m_lastTicket;
    const auto running = m_pending.find(root);
    if (running != m_pending.end()) {
        running->second.push_back({ticket, std::move(answered)});
        return ticket;
    }
    m_pending[root].push_back({ticket, std::move(answered)});
    const bool started = RunDetached([courier = m_courier, query, root, this] {
        Answer answer;
        answer.Geometry = query(root);
        // Read from the kernel's mount table, which never touches the mount: the answer counts
        // for the volume only if the root still shows the same mount.
        if (const auto mount = movra::VolumeShowing(root, movra::ListAllMounts()))
            answer.MountShown = mount->MountId;
        courier->Deliver([this, root, answer] { Answered(root, answer); });
    });
    if (!started)
        m_courier->Deliver([this, root] { Answered(root, Answer {}); });
    return ticket;
}

void VolumeQueries::Forget(uint64_t ticket)
{
    for (auto &[root, waiters] : m_pending) {
        std::erase_if(waiters, [ticket](const Waiter &waiter) { return waiter.Ticket == ticket; });
    }
}

void VolumeQueries::Answered(const std::string &root, const Answer &answer)
{
    const auto entry = m_pending.find(root);
    if (entry == m_pending.end())
        return;
    const std::vector<Waiter> waiters = std::move(entry->second);
    m_pending.erase(entry);
    for (const Waiter &waiter : waiters)
        waiter.Answered(answer);
}

ScanSession::ScanSession(QObject *receiver, std::function<void(Event)> listener)
    : m_receiver(receiver)
    , m_listener(std::move(listener))
    , m_queries(receiver)
{ }

ScanSession::~ScanSession()
{
    // What the threads would still hand over must not reach a window that is gone.
    if (m_job)
        m_job->Abandon();
    if (m_lookUp)
        m_lookUp->Withdraw();
}

void ScanSession::Report(Event event)
{
    if (m_listener)
        m_listener(event);
}

void ScanSession::LookUp(const std::string &path)
{
    if (m_state != State::Idle)
        return;
    m_state = State::LookingUp;
    m_lookUp = Courier::Create(m_receiver);
    m_lookUpRoot.reset();
    m_lookUpFailure.clear();
    m_lookUpFolder.clear();
    m_lookUpListed = true;
    struct Answer
    {
        std::optional<std::string> Root;
        std::string Failure;
        std::string Folder;
        bool Listed = true;
    };
    const auto answered = [this](Answer answer) {
        m_lookUp.reset();
        m_lookUpRoot = std::move(answer.Root);
        m_lookUpFailure = std::move(answer.Failure);
        m_lookUpFolder = std::move(answer.Folder);
        m_lookUpListed = answer.Listed;
        m_state = State::Idle;
        Report(Event::LookedUp);
    };
    const bool started = RunDetached([courier = m_lookUp, path, answered] {
        Answer answer;
        const std::unique_ptr<char, decltype(&std::free)> canonical(
            ::realpath(path.c_str(), nullptr), &std::free);
        struct stat info = {};
        if (canonical && ::stat(canonical.get(), &info) == 0 && S_ISDIR(info.st_mode))
            answer.Folder = canonical.get();
        errno = 0;
        if (const auto volume = movra::VolumeHolding(path, movra::ListAllMounts())) {
            answer.Root = volume->Root;
        } else if (!answer.Folder.empty()) {
            answer.Root = movra::TopOfFilesystem(answer.Folder);
            answer.Listed = false;
        } else {
            const int error = errno;
            const QString where = QString::fromStdString(movra::Quoted(path));
            answer.Failure = (error
                    ? QCoreApplication::translate("ScanSession", "cannot find the volume of %1: %2")
                          .arg(where, QString::fromLocal8Bit(std::strerror(error)))
                    : QCoreApplication::translate("ScanSession", "cannot find the volume of %1")
                          .arg(where))
                                 .toStdString();
        }
        courier->Deliver([answered, answer] { answered(answer); });
    });
    if (!started) {
        m_lookUp->Deliver([answered] {
            answered({std::nullopt,
                QCoreApplication::translate(
                    "ScanSession", "cannot start a thread to find the volume to start on")
                    .toStdString(),
                {}, true});
        });
    }
}

void ScanSession::Select(const std::string &root, std::optional<uint64_t> mountId)
{
    if (m_state == State::Scanning)
        return;
    if (m_lookUp) {
        // The user has chosen; the start-up look-up's answer no longer matters.
        m_lookUp->Withdraw();
        m_lookUp.reset();
    }
    m_root = root;
    m_mountId = mountId;
    m_totals.ResetTotals();
    m_walk = {};
    m_ending.reset();
    m_failure.clear();
    m_state = State::Querying;
    AskForVolume();
}

void ScanSession::AskForVolume()
{
    ForgetQuery();
    // A ticket is set before the answer can come: an answer that comes at once (no thread) is
    // queued all the same.
    m_ticket = m_queries.Ask(m_root, m_settings.Query,
        [this](const VolumeQueries::Answer &answer) { VolumeAnswered(answer); });
}

void ScanSession::ForgetQuery()
{
    if (m_ticket == 0)
        return;
    m_queries.Forget(m_ticket);
    m_ticket = 0;
}

void ScanSession::VolumeAnswered(const VolumeQueries::Answer &answer)
{
    m_ticket = 0;
    if (m_state == State::Scanning && SelectedVolumeGone(answer.MountShown)) {
        // Nothing of the walk would count: it would walk the volume now under the directory.
        Stop(Ending::VolumeGone);
        return;
    }
    if (answer.Geometry) {
        m_geometry = answer.Geometry;
        m_currentRow = movra::ChooseOwnRow(answer.Geometry->ClusterSize, m_currentRow);
    }
    if (m_state == State::Querying)
        m_state = State::Idle;
    Report(Event::VolumeRead);
    if (m_state == State::Scanning)
        StartWalk();
}

bool ScanSession::SelectedVolumeGone(std::optional<uint64_t> mountShown) const
{
    // A volume unmounted (or replaced by another mounted in its place) since it was selected no
    // longer shows at its root under its id.
    return m_mountId && mountShown != m_mountId;
}

bool ScanSession::Scan(std::shared_ptr<Courier> breakdownCourier)
{
    if (m_state == State::LookingUp || m_state == State::Scanning)
        return false;
    m_breakdownCourier = std::move(breakdownCourier);
    m_state = State::Scanning;
    m_totals.ResetTotals();
    m_walk = {};
    m_ending.reset();
    m_failure.clear();
    if (m_mountId) {
        const auto mount = movra::VolumeShowing(m_root, movra::ListAllMounts());
        if (SelectedVolumeGone(mount ? mount->MountId : std::optional<uint64_t>())) {
            Stop(Ending::VolumeGone);
            return true;
        }
    }
    // The scan reads the volume again, or takes the answer of a query of it still running.
    AskForVolume();
    return true;
}

void ScanSession::StartWalk()
{
    ScanJob::Request request;
    request.Root = m_root;
    request.Jobs = m_settings.Jobs;
    request.RefreshPeriod = m_settings.RefreshPeriods[size_t(m_currentRow)];
    request.Walker = m_settings.Walker;
    request.Lockstep = m_settings.Lockstep;
    request.Breakdown = m_settings.Breakdown;
    // The details windows tell what the files take on the disk; a scan without them reads no
    // extents.
    if (m_settings.Breakdown && m_geometry) {
        request.Unit = m_geometry->Unit;
        request.Unit->Bytes = m_geometry->ClusterSize;
    }
    request.BreakdownCourier = std::move(m_breakdownCourier);
    ScanJob::Handlers handlers;
    if (m_settings.BreakdownReady) {
        handlers.BreakdownReady = [ready = m_settings.BreakdownReady, root = m_root](
                                      auto breakdowns, const movra::WalkReport &walk) {
            ready(breakdowns, walk, root);
        };
    }
    handlers.Published = [this] { Report(Event::Published); };
    handlers.Finished = [this](const movra::ScanTotals &totals, const movra::WalkReport &walk) {
        Stop(Ending::Done, totals, walk);
    };
    handlers.Failed = [this](const std::string &why) {
        m_failure = why;
        Stop(Ending::Failed);
    };
    m_generation = 0;
    m_job = ScanJob::Start(m_receiver, std::move(request), std::move(handlers));
    if (!m_job) {
        m_failure = QT_TRANSLATE_NOOP("ScanJob", "no thread could be started for it");
        Stop(Ending::Failed);
    }
}

void ScanSession::Cancel()
{
    if (m_state == State::Scanning)
        Stop(Ending::Aborted);
}

bool ScanSession::Refresh()
{
    if (!m_job)
        return false;
    const ScanJob::Snapshot snapshot = m_job->Read();
    m_generation = snapshot.Generation;
    const bool moved = snapshot.Totals.FileCount != m_totals.FileCount;
    m_totals = snapshot.Totals;
    if (const std::string failure = m_job->UndeliveredFailure(); !failure.empty()) {
        m_failure = failure;
        Stop(Ending::Failed);
    }
    return moved;
}

void ScanSession::Drawn()
{
    if (m_job)
        m_job->Drawn(m_generation);
}

void ScanSession::Stop(Ending ending)
{
    // The walkers' last copies stand for the scan; the threads' later work is dropped. A walk
    // that has not begun counted nothing, and a volume that went counts for nothing.
    movra::ScanTotals totals;
    movra::WalkReport walk;
    if (m_job && ending != Ending::VolumeGone) {
        const ScanJob::Snapshot snapshot = m_job->Read();
        totals = snapshot.Totals;
        walk.OtherFailures = snapshot.UnreadableDirs;
    }
    walk.Cancelled = true;
    Stop(ending, totals, walk);
}

void ScanSession::Stop(
    Ending ending, const movra::ScanTotals &totals, const movra::WalkReport &walk)
{
    if (m_state != State::Scanning)
        return;
    if (m_job) {
        m_job->Abandon();
        m_job.reset();
    }
    m_totals = totals;
    m_walk = walk;
    m_ending = ending;
    // A query of the volume still running answers for the figures alone.
    m_state = m_ticket != 0 ? State::Querying : State::Idle;
    Report(Event::Stopped);
}
