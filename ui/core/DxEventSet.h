// Numbered events with ordered subscriber lists: how a control reports to the code that listens
// to it before its owner and the host hear of it.
#pragma once

#include <platform/types.h>

#include <memory>
#include <vector>

namespace ZeDiruvu {

class CDxWindow;
struct DXNMHDR;

class CDxEventArgs {
public:
    CDxEventArgs(DXNMHDR* notify, CDxWindow* sender) : pNotify(notify), pSender(sender) {}
    virtual ~CDxEventArgs() = default;

    DXNMHDR* pNotify;
    CDxWindow* pSender;
    int nHandled = 0;
};

// A callable subscriber.
class CDxSlotFunctorBase {
public:
    virtual ~CDxSlotFunctorBase() = default;
    // True when the subscriber handled the notification.
    virtual bool Invoke(CDxWindow* sender, DXNMHDR* notify) = 0;
    virtual CDxSlotFunctorBase* Clone() const = 0;
    virtual bool Equals(const CDxSlotFunctorBase& other) const = 0;
    virtual int GetKind() const = 0;
};

enum : int { DX_SLOT_MEMBER_FUNCTION = 1 };

// An object and one of its member functions. The object pointer is not a reference: the
// subscriber must be removed before the object goes.
template <typename T> class CDxMemberFunctionSlot final : public CDxSlotFunctorBase {
public:
    using Function = bool (T::*)(CDxWindow*, DXNMHDR*);

    CDxMemberFunctionSlot(Function function, T* object) : m_function(function), m_object(object) {}

    bool Invoke(CDxWindow* sender, DXNMHDR* notify) override {
        return (m_object->*m_function)(sender, notify);
    }
    CDxSlotFunctorBase* Clone() const override { return new CDxMemberFunctionSlot(*this); }
    bool Equals(const CDxSlotFunctorBase& other) const override {
        if (other.GetKind() != DX_SLOT_MEMBER_FUNCTION)
            return false;
        auto* slot = dynamic_cast<const CDxMemberFunctionSlot*>(&other);
        return slot && slot->m_function == m_function && slot->m_object == m_object;
    }
    int GetKind() const override { return DX_SLOT_MEMBER_FUNCTION; }

private:
    Function m_function;
    T* m_object;
};

template <typename T>
CDxMemberFunctionSlot<T> MakeMemberFunctionSlot(bool (T::*function)(CDxWindow*, DXNMHDR*),
                                                T* object) {
    return CDxMemberFunctionSlot<T>(function, object);
}

// One event: its id and its subscribers in subscription order.
class CDxEvent {
public:
    explicit CDxEvent(UINT id) : m_id(id) {}

    UINT GetId() const { return m_id; }
    // Appends a clone unless an equal subscriber is already there.
    BOOL AddSlot(const CDxSlotFunctorBase& slot);
    // Destroys the first equal subscriber.
    BOOL RemoveSlot(const CDxSlotFunctorBase& slot);
    int FindSlot(const CDxSlotFunctorBase& slot) const;
    int GetSlotCount() const { return static_cast<int>(m_slots.size()); }
    // Calls every subscriber in order, counting those that handled in args.nHandled.
    void Fire(CDxEventArgs& args);

private:
    UINT m_id;
    std::vector<std::unique_ptr<CDxSlotFunctorBase>> m_slots;
};

class CDxEventSet {
public:
    virtual ~CDxEventSet() = default;

    void AddEvent(UINT id);
    void RemoveEvent(UINT id);
    BOOL HasEvent(UINT id) const { return FindEvent(id) != nullptr; }
    CDxEvent* FindEvent(UINT id) const;
    BOOL Subscribe(UINT id, const CDxSlotFunctorBase& slot);
    BOOL Unsubscribe(UINT id, const CDxSlotFunctorBase& slot);
    // Undeclared ids and a muted set call nothing.
    void FireEvent(UINT id, CDxEventArgs& args);
    void SetMute(BOOL mute) { m_mute = mute; }
    BOOL IsMuted() const { return m_mute; }

private:
    std::vector<std::unique_ptr<CDxEvent>> m_events;
    BOOL m_mute = FALSE;
};

} // namespace ZeDiruvu
