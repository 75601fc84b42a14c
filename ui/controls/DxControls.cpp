#include <ui/controls/DxControls.h>

#include <ui/controls/DxItemBox.h>
#include <ui/controls/DxListBox.h>
#include <ui/controls/DxListBoxEx.h>
#include <ui/controls/DxTreeCtrl.h>

#include <ui/core/DxWindowFactory.h>

namespace ZeDiruvu {

void DxRegisterControls() {
    CDxWindowFactoryManager* factories = CDxWindowFactoryManager::GetInstance();
    if (!factories)
        return;
    // One line per tag, in the tag table's order.
    factories->RegisterFactory(CTplDxWindowFactory<CDxListBox>(), FALSE);
    factories->RegisterFactory(CTplDxWindowFactory<CDxListBoxEx>(), FALSE);
    factories->RegisterFactory(CTplDxWindowFactory<CDxItemBox>(), FALSE);
    factories->RegisterFactory(CTplDxWindowFactory<CDxTreeCtrl>(), FALSE);
}

} // namespace ZeDiruvu
