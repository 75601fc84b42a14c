/*
 * Fills the tag table with the core's window classes and creates a window for an element name by
 * asking the factory stored under it. The table holds heap clones, so callers may register a
 * temporary, as the constructor does.
 */
#include <ui/core/DxWindowFactory.h>

#include <ui/core/DxDialog.h>
#include <ui/core/DxPanel.h>
#include <ui/core/DxPanelEx.h>
#include <ui/core/DxScrollView.h>
#include <ui/core/DxSpacing.h>

namespace ZeDiruvu {

CDxWindowFactoryManager::CDxWindowFactoryManager() : CDxSingletonMap(&DeleteFactory) {
    // The core's rows of the built-in table, in its order; the control library registers the
    // rows of its own classes.
    RegisterFactory(CTplDxWindowFactory<CDxPanel>(), FALSE);
    RegisterFactory(CTplDxWindowFactory<CDxPanelEx>(), FALSE);
    RegisterFactory(CTplDxWindowFactory<CDxScrollView>(), FALSE);
    RegisterFactory(CTplDxWindowFactory<CDxDialog>(), FALSE);
    RegisterFactory(CTplDxWindowFactory<CDxDialogFile>(), FALSE);
    RegisterFactory(CTplDxWindowFactory<CDxSpacing>(), FALSE);
}

BOOL CDxWindowFactoryManager::RegisterFactory(const CDxWindowFactory& factory, BOOL replace) {
    CStringA tag(factory.GetTagName());
    // A taken tag leaves the table untouched unless the caller asks to replace it. In that case
    // the old factory is removed first, so that Add finds the tag free.
    if (Has(tag)) {
        if (!replace)
            return FALSE;
        Remove(tag);
    }
    return Add(tag, factory.Clone()) ? TRUE : FALSE;
}

BOOL CDxWindowFactoryManager::UnregisterFactory(const CStringA& tag) {
    return Remove(tag) ? TRUE : FALSE;
}

CDxWindow* CDxWindowFactoryManager::CreateWindow(LPCSTR tag) {
    if (!tag)
        return nullptr;
    CDxWindowFactory** factory = Find(CStringA(tag));
    return factory ? (*factory)->CreateWindow() : nullptr;
}

} // namespace ZeDiruvu
