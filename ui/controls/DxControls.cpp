#include <ui/controls/DxControls.h>

#include <ui/controls/DxGroup.h>
#include <ui/controls/DxHeaderCtrl.h>
#include <ui/controls/DxListCtrl.h>
#include <ui/controls/DxTabCtrl.h>

#include <ui/core/DxWindowFactory.h>

namespace ZeDiruvu {

void DxRegisterControls() {
    CDxWindowFactoryManager* factories = CDxWindowFactoryManager::GetInstance();
    if (!factories)
        return;
    // One line per tag, in the tag table's order:
    // factories->RegisterFactory(CTplDxWindowFactory<CDxStatic>(), FALSE);
    factories->RegisterFactory(CTplDxWindowFactory<CDxTabCtrl>(), FALSE);
    factories->RegisterFactory(CTplDxWindowFactory<CDxGroup>(), FALSE);
    factories->RegisterFactory(CTplDxWindowFactory<CDxListCtrl>(), FALSE);
    factories->RegisterFactory(CTplDxWindowFactory<CDxHeaderCtrl>(), FALSE);
}

} // namespace ZeDiruvu
