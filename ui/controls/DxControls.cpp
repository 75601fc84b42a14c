/*
 * Makes the controls available to layouts by handing the window factory manager one factory for
 * each control class. It is a single pass without state of its own: the manager is fetched once,
 * and the registrations then run in a fixed order.
 */
#include <ui/controls/DxControls.h>

#include <ui/controls/DxButton.h>
#include <ui/controls/DxCaption.h>
#include <ui/controls/DxCheckBox.h>
#include <ui/controls/DxComboBox.h>
#include <ui/controls/DxGroup.h>
#include <ui/controls/DxHeaderCtrl.h>
#include <ui/controls/DxHotKeyCtrl.h>
#include <ui/controls/DxIconWnd.h>
#include <ui/controls/DxImageBtnWnd.h>
#include <ui/controls/DxImageWnd.h>
#include <ui/controls/DxItemBox.h>
#include <ui/controls/DxLine.h>
#include <ui/controls/DxLineEdit.h>
#include <ui/controls/DxListBox.h>
#include <ui/controls/DxListBoxEx.h>
#include <ui/controls/DxListCtrl.h>
#include <ui/controls/DxMaskEdit.h>
#include <ui/controls/DxMonthPicker.h>
#include <ui/controls/DxProgress.h>
#include <ui/controls/DxRichEdit.h>
#include <ui/controls/DxScrollBar.h>
#include <ui/controls/DxSliderBar.h>
#include <ui/controls/DxStatic.h>
#include <ui/controls/DxTabCtrl.h>
#include <ui/controls/DxToggle.h>
#include <ui/controls/DxTreeBox.h>
#include <ui/controls/DxTreeCtrl.h>

#include <ui/core/DxWindowFactory.h>

namespace ZeDiruvu {

// Without a manager it returns silently and no tag is registered, so a call made too early shows
// up only later, when layouts use these tags.
void DxRegisterControls() {
    CDxWindowFactoryManager* factories = CDxWindowFactoryManager::GetInstance();
    if (!factories)
        return;
    // One line per tag, in the tag table's order.
    factories->RegisterFactory(CTplDxWindowFactory<CDxStatic>(), FALSE);
    // Each factory object is a temporary that ends with its statement. The second argument is
    // FALSE on every line; a new line should keep it, as the header promises that tags already
    // taken are kept.
    factories->RegisterFactory(CTplDxWindowFactory<CDxButton>(), FALSE);
    factories->RegisterFactory(CTplDxWindowFactory<CDxImageWnd>(), FALSE);
    factories->RegisterFactory(CTplDxWindowFactory<CDxProgress>(), FALSE);
    factories->RegisterFactory(CTplDxWindowFactory<CDxImageBtnWnd>(), FALSE);
    factories->RegisterFactory(CTplDxWindowFactory<CDxLine>(), FALSE);
    factories->RegisterFactory(CTplDxWindowFactory<CDxCheckBox>(), FALSE);
    factories->RegisterFactory(CTplDxWindowFactory<CDxIconWnd>(), FALSE);
    factories->RegisterFactory(CTplDxWindowFactory<CDxTabCtrl>(), FALSE);
    // CDxRadioBox derives from CDxCheckBox but hides its static GetTagName, so the two classes
    // carry different tags and each needs its own line.
    factories->RegisterFactory(CTplDxWindowFactory<CDxRadioBox>(), FALSE);
    // CDxLink, CDxAnimateImgWnd, CDxDateEdit and CDxTimeEdit have no include named after them;
    // their declarations come in through the other headers above.
    factories->RegisterFactory(CTplDxWindowFactory<CDxLink>(), FALSE);
    factories->RegisterFactory(CTplDxWindowFactory<CDxGroup>(), FALSE);
    factories->RegisterFactory(CTplDxWindowFactory<CDxAnimateImgWnd>(), FALSE);
    factories->RegisterFactory(CTplDxWindowFactory<CDxScrollBar>(), FALSE);
    factories->RegisterFactory(CTplDxWindowFactory<CDxListBox>(), FALSE);
    factories->RegisterFactory(CTplDxWindowFactory<CDxListBoxEx>(), FALSE);
    factories->RegisterFactory(CTplDxWindowFactory<CDxListCtrl>(), FALSE);
    factories->RegisterFactory(CTplDxWindowFactory<CDxItemBox>(), FALSE);
    factories->RegisterFactory(CTplDxWindowFactory<CDxToggle>(), FALSE);
    factories->RegisterFactory(CTplDxWindowFactory<CDxSliderBar>(), FALSE);
    factories->RegisterFactory(CTplDxWindowFactory<CDxTreeBox>(), FALSE);
    factories->RegisterFactory(CTplDxWindowFactory<CDxTreeCtrl>(), FALSE);
    factories->RegisterFactory(CTplDxWindowFactory<CDxRichEdit>(), FALSE);
    factories->RegisterFactory(CTplDxWindowFactory<CDxLineEdit>(), FALSE);
    // CComboEdit and the drop-down lists have no line here because CDxComboBox creates them itself
    // with new.
    factories->RegisterFactory(CTplDxWindowFactory<CDxComboBox>(), FALSE);
    factories->RegisterFactory(CTplDxWindowFactory<CDxHotKeyCtrl>(), FALSE);
    factories->RegisterFactory(CTplDxWindowFactory<CDxCaption>(), FALSE);
    factories->RegisterFactory(CTplDxWindowFactory<CDxMonthPicker>(), FALSE);
    factories->RegisterFactory(CTplDxWindowFactory<CDxDateEdit>(), FALSE);
    factories->RegisterFactory(CTplDxWindowFactory<CDxTimeEdit>(), FALSE);
    factories->RegisterFactory(CTplDxWindowFactory<CDxHeaderCtrl>(), FALSE);
}

} // namespace ZeDiruvu
