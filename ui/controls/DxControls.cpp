#include <ui/controls/DxControls.h>

#include <ui/controls/DxMonthPicker.h>

#include <ui/core/DxWindowFactory.h>

namespace ZeDiruvu {

void DxRegisterControls() {
    CDxWindowFactoryManager* factories = CDxWindowFactoryManager::GetInstance();
    if (!factories)
        return;
    // One line per tag, in the tag table's order:
    // factories->RegisterFactory(CTplDxWindowFactory<CDxStatic>(), FALSE);
    factories->RegisterFactory(CTplDxWindowFactory<CDxMonthPicker>(), FALSE);
}

} // namespace ZeDiruvu
