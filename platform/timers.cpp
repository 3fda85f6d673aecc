/*
 * Maps the caller's timer identifiers to the ids Qt gave the owner's timers; starting, stopping
 * and lookup share that one map.
 */
#include "platform/timers.h"

#include <QObject>

TTimerSet::TTimerSet(QObject *owner)
    : m_owner(owner)
{ }

TTimerSet::~TTimerSet()
{
    // The owner must still exist here, since its timers are stopped through it.
    KillAll();
}

bool TTimerSet::SetTimer(int id, int milliseconds)
{
    // Otherwise the insert below would overwrite the old Qt id and leave that timer running.
    KillTimer(id);
    const int qtId = m_owner->startTimer(milliseconds < 0 ? 0 : milliseconds);
    if (qtId == 0) {
        return false;
    }
    m_byId.insert(id, qtId);
    return true;
}

bool TTimerSet::KillTimer(int id)
{
    const auto it = m_byId.find(id);
    if (it == m_byId.end()) {
        return false;
    }
    m_owner->killTimer(it.value());
    m_byId.erase(it);
    return true;
}

void TTimerSet::KillAll()
{
    for (const int qtId : std::as_const(m_byId)) {
        m_owner->killTimer(qtId);
    }
    m_byId.clear();
}

int TTimerSet::IdOf(int qtTimerId) const
{
    for (auto it = m_byId.cbegin(); it != m_byId.cend(); ++it) {
        if (it.value() == qtTimerId) {
            return it.key();
        }
    }
    return -1;
}
