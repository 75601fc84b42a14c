// Layout tags: which window class an element name creates.
#pragma once

#include <ui/core/resources/DxSingleton.h>

#include <platform/cstring.h>
#include <platform/types.h>

#include <memory>

namespace ZeDiruvu {

class CDxWindow;

class CDxWindowFactory {
public:
    virtual ~CDxWindowFactory() = default;
    // A new window (reference count 1, in no tree).
    virtual CDxWindow* CreateWindow() = 0;
    virtual LPCSTR GetTagName() const = 0;
    virtual CDxWindowFactory* Clone() const = 0;
};

template <typename T> class CTplDxWindowFactory final : public CDxWindowFactory {
public:
    CTplDxWindowFactory() : m_tag(T::GetTagName()) {}
    CDxWindow* CreateWindow() override { return new T(); }
    LPCSTR GetTagName() const override { return m_tag.GetString(); }
    CDxWindowFactory* Clone() const override { return new CTplDxWindowFactory<T>(); }

private:
    CStringA m_tag;
};

// Tags are compared exactly. The framework's own tags are registered at construction; the
// control library and the applications add theirs with RegisterFactory.
class CDxWindowFactoryManager
    : public CDxSingletonMap<CDxWindowFactoryManager, CDxWindowFactory*, CStringA> {
public:
    CDxWindowFactoryManager();

    // Stores a clone of `factory` under its tag; false when the tag is taken and !replace.
    BOOL RegisterFactory(const CDxWindowFactory& factory, BOOL replace);
    BOOL UnregisterFactory(const CStringA& tag);
    // NULL for an unknown tag.
    CDxWindow* CreateWindow(LPCSTR tag);

private:
    static void DeleteFactory(CDxWindowFactory** factory) { delete *factory; }
};

} // namespace ZeDiruvu
