/*
 * Delivers numbered notifications to subscribers. An id must be declared with AddEvent before
 * Subscribe can attach to it; FireEvent then looks the event up and runs its slots in order. Slots
 * are matched by Equals, so an equal temporary is enough to unsubscribe.
 */
#include <ui/core/DxEventSet.h>

namespace ZeDiruvu {

BOOL CDxEvent::AddSlot(const CDxSlotFunctorBase& slot) {
    if (FindSlot(slot) >= 0)
        return FALSE;
    // The event owns this clone, so the caller's slot may be a temporary.
    m_slots.emplace_back(slot.Clone());
    return TRUE;
}

BOOL CDxEvent::RemoveSlot(const CDxSlotFunctorBase& slot) {
    int index = FindSlot(slot);
    if (index < 0)
        return FALSE;
    m_slots.erase(m_slots.begin() + index);
    return TRUE;
}

int CDxEvent::FindSlot(const CDxSlotFunctorBase& slot) const {
    for (size_t i = 0; i < m_slots.size(); ++i) {
        if (m_slots[i]->Equals(slot))
            return static_cast<int>(i);
    }
    return -1;
}

void CDxEvent::Fire(CDxEventArgs& args) {
    // By index: a subscriber may subscribe another one while it runs.
    for (size_t i = 0; i < m_slots.size(); ++i) {
        // The size is read again on each pass, so a slot appended during this call also runs.
        if (m_slots[i]->Invoke(args.pSender, args.pNotify))
            ++args.nHandled;
    }
}

void CDxEventSet::AddEvent(UINT id) {
    if (!FindEvent(id))
        m_events.push_back(std::make_unique<CDxEvent>(id));
}

void CDxEventSet::RemoveEvent(UINT id) {
    for (auto it = m_events.begin(); it != m_events.end(); ++it) {
        if ((*it)->GetId() == id) {
            // Erasing invalidates the iterator, hence the immediate return.
            m_events.erase(it);
            return;
        }
    }
}

CDxEvent* CDxEventSet::FindEvent(UINT id) const {
    for (auto& event : m_events) {
        if (event->GetId() == id)
            return event.get();
    }
    return nullptr;
}

// FALSE means an undeclared id or a duplicate slot.
BOOL CDxEventSet::Subscribe(UINT id, const CDxSlotFunctorBase& slot) {
    CDxEvent* event = FindEvent(id);
    return event ? event->AddSlot(slot) : FALSE;
}

BOOL CDxEventSet::Unsubscribe(UINT id, const CDxSlotFunctorBase& slot) {
    CDxEvent* event = FindEvent(id);
    return event ? event->RemoveSlot(slot) : FALSE;
}

void CDxEventSet::FireEvent(UINT id, CDxEventArgs& args) {
    // While muted, notifications are dropped, not queued.
    if (m_mute)
        return;
    if (CDxEvent* event = FindEvent(id))
        event->Fire(args);
}

} // namespace ZeDiruvu
