// A key combination (virtual key and Shift/Ctrl/Alt) that a target answers, and the text the
// hot-key control shows for it.
#pragma once

#include <platform/cstring.h>
#include <platform/types.h>

namespace ZeDiruvu {

enum : WORD {
    DXACCEL_SHIFT = 1,
    DXACCEL_CTRL = 2,
    DXACCEL_ALT = 4,
};

class CDxAccelerator {
public:
    CDxAccelerator() = default;
    CDxAccelerator(WORD key, BOOL ctrl, BOOL alt, BOOL shift);
    virtual ~CDxAccelerator() = default;
    CDxAccelerator(const CDxAccelerator&) = default;
    CDxAccelerator& operator=(const CDxAccelerator&) = default;

    WORD GetModifiers() const { return m_modifiers; }
    WORD GetKey() const { return m_key; }
    // (key << 16) | modifiers: equality and hash.
    DWORD GetKeyValue() const { return (static_cast<DWORD>(m_key) << 16) | m_modifiers; }
    bool operator==(const CDxAccelerator& other) const {
        return GetKeyValue() == other.GetKeyValue();
    }

    // The modifier prefix and the key name; "无" when nothing is set.
    CStringW GetText() const;
    static CStringW GetKeyName(UINT key);

private:
    WORD m_modifiers = 0;
    WORD m_key = 0;
};

struct CDxAcceleratorHash {
    size_t operator()(const CDxAccelerator& a) const { return a.GetKeyValue(); }
};

class CDxAcceleratorTarget {
public:
    virtual BOOL OnAccelerator(const CDxAccelerator accelerator) = 0;
    virtual ~CDxAcceleratorTarget() = default;
};

} // namespace ZeDiruvu
