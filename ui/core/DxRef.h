// The intrusive reference count under windows, skins and images.
#pragma once

namespace ZeDiruvu {

// Starts at 1: the creator owns the first reference. The last Release destroys the object
// through DeleteThis, after which it must not be touched.
class CDxRef {
public:
    CDxRef() = default;
    CDxRef(const CDxRef&) = delete;
    CDxRef& operator=(const CDxRef&) = delete;

    int AddRef() { return ++m_refCount; }
    void Release() {
        if (--m_refCount == 0)
            DeleteThis();
    }
    int GetRefCount() const { return m_refCount; }

    virtual void DeleteThis() = 0;

protected:
    virtual ~CDxRef() = default;

private:
    int m_refCount = 1;
};

// Holds one reference for the lifetime of a local object.
template <typename T> class CDxRefHolder {
public:
    explicit CDxRefHolder(T* object) : m_object(object) {
        if (m_object)
            m_object->AddRef();
    }
    ~CDxRefHolder() {
        if (m_object)
            m_object->Release();
    }
    CDxRefHolder(const CDxRefHolder&) = delete;
    CDxRefHolder& operator=(const CDxRefHolder&) = delete;

private:
    T* m_object;
};

} // namespace ZeDiruvu
