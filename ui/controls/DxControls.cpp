#include <ui/controls/DxControls.h>

#include <ui/controls/DxHotKeyCtrl.h>
#include <ui/controls/DxLineEdit.h>
#include <ui/controls/DxMaskEdit.h>
#include <ui/controls/DxRichEdit.h>
#include <ui/core/DxWindowFactory.h>

namespace ZeDiruvu {

void DxRegisterControls() {
    CDxWindowFactoryManager* factories = CDxWindowFactoryManager::GetInstance();
    if (!factories)
        return;
    // One line per tag, in the tag table's order:
    // factories->RegisterFactory(CTplDxWindowFactory<CDxStatic>(), FALSE);
    factories->RegisterFactory(CTplDxWindowFactory<CDxRichEdit>(), FALSE);
    factories->RegisterFactory(CTplDxWindowFactory<CDxLineEdit>(), FALSE);
    factories->RegisterFactory(CTplDxWindowFactory<CDxHotKeyCtrl>(), FALSE);
    factories->RegisterFactory(CTplDxWindowFactory<CDxDateEdit>(), FALSE);
    factories->RegisterFactory(CTplDxWindowFactory<CDxTimeEdit>(), FALSE);
}

} // namespace ZeDiruvu
