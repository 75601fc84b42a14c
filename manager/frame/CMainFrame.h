// The management client's main window: a host window from "layout\mainframe.xml" with two
// tabs, the device tab (the device tree and the department, device and channel pages) and the
// user tab (the user tree and the role and user pages), its own caption buttons, and a status
// line with the server and the account. It routes tree selections, page buttons and the trees'
// menu commands to the record pages and device-state notices of the SDK to the device tree.
//
// Closing it ends the message loop with 1. On WM_DESTROY it cancels a waiting SDK call and takes
// its two callbacks back from the SDK, so no notice reaches a frame that is gone.
#pragma once

#include <ui/host/DxHostWindow.h>

#include <platform/commctrl.h>
#include <platform/cstring.h>

#include <memory>

namespace ZeDiruvu {
class CDxTabCtrl;
class CDxTreeCtrl;
} // namespace ZeDiruvu

class CDevCamTree;
class CUserMgrTree;
class CIndexTree;
class CRecordPages;
class CUserInfo;
class CUserInfoRecords;
class CDevCamTreePages;
class CUserMgrTreePages;

class CMainFrame : public ZeDiruvu::CDxHostWindow {
public:
    // Control ids of the layout.
    enum : UINT {
        kIdTitle = 10000,
        kIdClose = 10001,
        kIdMaximize = 10002,
        kIdRestore = 10003,
        kIdMinimize = 10004,
        kIdDeviceTabButton = 10201,
        kIdUserTabButton = 10202,
        kIdMainTab = 10222,
        kIdDeviceSide = 10223,
        kIdUserSide = 10224,
        kIdDeviceTree = 10301,
        kIdUserTree = 10302,
        kIdServerStatus = 10401,
        kIdAccountStatus = 10402,
    };
    // Strings of the program's table.
    enum : UINT {
        kTextTitle = 128,
        kTextDeviceTab = 11001,
        kTextUserTab = 11002,
        kTextDepartsFull = 32301,
        kTextDevicesFull = 32302,
        kTextRolesFull = 32303,
        kTextUsersFull = 32304,
        kTextRefreshFailed = 32305,
    };
    // Posted at initialisation: the lists that filled their buffers are told once the window
    // runs.
    static constexpr UINT kMsgTellFullLists = WM_APP + 0x45;
    // The smallest size the window can be dragged to.
    static constexpr int kMinWidth = 1024;
    static constexpr int kMinHeight = 768;

    CMainFrame();
    ~CMainFrame() override;

    // The frame's real window: no parent, "MainFrame", WS_POPUP | WS_VISIBLE | WS_THICKFRAME,
    // 100 x 100 at 0, 0 (the program maximises it).
    HWND Create();
    using CDxHostWindow::Create;

    // "Server: %s Ver:%d.%02d" of the address and the version (major in bits 8 and up).
    static CStringW VersionText(const CStringW& server, int version);

    // The SDK's callbacks, with the frame as the user value.
    static void MessageCallBack(int a, int b, int c, void* user);
    static void DevStateCallBack(const char* devNum, int online, void* user);
    void OnSdkMessage(int, int, int) {}
    void OnDevState(const char* devNum, int online);

    // Both trees from the lists cached by the login.
    void FillTrees();
    // The department and device lists asked for again and the device tree built anew from them
    // (the refresh command of the device menu), keeping the expanded items and the selection
    // where their records still are; the page shows the selection's record as read again. On a
    // failure the tree stays.
    void RefreshDevices();
    // One message naming the cached lists that filled their buffers; nothing when none did.
    void TellFullLists(bool devicesOnly);

    CDevCamTree* GetDeviceTree() const { return m_deviceTree; }
    CUserMgrTree* GetUserTree() const { return m_userTree; }
    CRecordPages* GetPages() const { return m_pages.get(); }
    ZeDiruvu::CDxTabCtrl* GetMainTab() const { return m_mainTab; }

    void OnLayoutLoaded() override;
    BOOL ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

private:
    void OnInitFrame();
    LRESULT OnFrameNotify(ZeDiruvu::DXNMHDR* notify);
    void OnClick(UINT id);
    void OnMenuCommand(UINT id);
    void OnMinMaxInfo(MINMAXINFO* info);
    void OnFrameSysCommand();
    void OnFrameDestroy();

    void ShowDeviceTab();
    void ShowUserTab();
    void ShowDeviceSelection();
    void ShowUserSelection();
    // The restore button exactly when maximised, the maximise button otherwise.
    void UpdateCaptionButtons();
    void SetControlText(UINT id, const CStringW& text);
    CStringW ParentText(CIndexTree* tree, HTREEITEM item) const;
    CUserInfo* Info() const;

    CDevCamTree* m_deviceTree = nullptr;
    CUserMgrTree* m_userTree = nullptr;
    ZeDiruvu::CDxTabCtrl* m_mainTab = nullptr;
    ZeDiruvu::CDxTabCtrl* m_deviceSide = nullptr;
    ZeDiruvu::CDxTabCtrl* m_userSide = nullptr;
    ZeDiruvu::CDxWindow* m_deviceTabButton = nullptr;
    ZeDiruvu::CDxWindow* m_userTabButton = nullptr;
    std::unique_ptr<CUserInfoRecords> m_records;
    std::unique_ptr<CDevCamTreePages> m_devicePages;
    std::unique_ptr<CUserMgrTreePages> m_userPages;
    std::unique_ptr<CRecordPages> m_pages;
    bool m_callbacksSet = false;
};
