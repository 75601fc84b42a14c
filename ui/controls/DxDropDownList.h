// The drop-down lists of the combo box: a popup host window of its own, placed under (or, without
// room below, above) the control inside the monitor's work area, holding one list. It reads its
// items from its owner (CDxDropDownListOwner) and sends the list's notifications to the owner's
// window. It closes when it loses the focus (a click outside, another window activated): it posts
// itself WM_CLOSE, tells the owner OnDropDownClosed and deletes itself after its last message.
//
// The popup is a top-level window with WS_EX_TOOLWINDOW | WS_EX_TOPMOST, which the display shows
// as a popup (it takes the pointer; a press outside it gives the focus back to its owner). An
// owner that goes away first calls DetachOwner, after which nothing of it is used.
#pragma once

#include <ui/host/DxHostWindow.h>

#include <ui/core/resources/DxMessageFilter.h>

#include <pugixml.hpp>

namespace ZeDiruvu {

class CDxListBox;
class CDxListBoxEx;

class CDxDropDownListOwner {
public:
    virtual ~CDxDropDownListOwner() = default;
    virtual HWND GetHostHwnd() = 0;
    // The window that receives the list's notifications.
    virtual CDxWindow* GetOwnerWindow() = 0;
    virtual int GetItemCount() = 0;
    // NULL for an index outside the list.
    virtual LPCWSTR GetItemText(int index) = 0;
    // -1: none.
    virtual int GetItemImage(int index) = 0;
    virtual DWORD_PTR GetItemData(int) { return 0; }
    virtual int GetCurSel() { return -1; }
    virtual int GetAnimationTime() { return 200; }
    virtual void OnDropDownClosed() = 0;
};

class CDxDropDownListBase : public CDxHostWindow, public CDxMessageFilter {
public:
    // The extended style of the popup window.
    static constexpr DWORD kExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
    // The control id of the popup's list.
    static constexpr UINT kListId = 100;

    CDxDropDownListBase(CDxDropDownListOwner* owner, int maxHeight);
    ~CDxDropDownListBase() override;

    // Creates the popup window (its list from `listStyle`'s first child element) and shows it at
    // the owner's screen rectangle; false when the window could not be made (the object is then
    // the caller's to delete).
    BOOL Open(pugi::xml_node listStyle, const RECT& ownerScreenRect);

    virtual void DeleteItem(int index) = 0;
    // With a rectangle: fill, place and slide in; NULL: refill the open list in place.
    virtual void ShowDropDown(const RECT* screen) = 0;
    virtual void CreateList(pugi::xml_node node) = 0;

    // Places the popup at `r` (screen) with height `h` inside the work area; true when it opens
    // upwards for lack of room below.
    BOOL PlaceDropDown(const RECT& r, int h);
    BOOL IsOpenedUpwards() const { return m_upwards; }
    CDxDropDownListOwner* GetOwner() const { return m_owner; }
    // The owner goes away: it is not told of the close, and the list forgets it as its owner.
    void DetachOwner();
    // The list window (id 100) in the popup.
    CDxWindow* GetListWindow() const { return CDxWindow::GetChildById(kListId); }

    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;
    void OnFinalMessage(HWND hwnd) override;

protected:
    // Slides the popup in (framework steps), activates it and gives it the focus.
    void SlideIn();

    int m_maxHeight;
    CDxDropDownListOwner* m_owner;
    HWND m_ownerHost = nullptr;
    BOOL m_upwards = FALSE;
    BOOL m_ownHandled = FALSE;
};

// A popup with a hot-tracking list box.
class CDxDropDownList : public CDxDropDownListBase {
public:
    CDxDropDownList(CDxDropDownListOwner* owner, int maxHeight);

    void DeleteItem(int index) override;
    void ShowDropDown(const RECT* screen) override;
    void CreateList(pugi::xml_node node) override;
    CDxListBox* GetList() const { return m_list; }

private:
    CDxListBox* m_list = nullptr;
};

// A popup with an extended list box whose rows are item panels from its template: each row's
// window with the text child id gets the item's text, and an image window with the icon child id
// the item's image.
class CDxDropDownListEx : public CDxDropDownListBase {
public:
    CDxDropDownListEx(CDxDropDownListOwner* owner, int maxHeight);

    void DeleteItem(int index) override;
    void ShowDropDown(const RECT* screen) override;
    void CreateList(pugi::xml_node node) override;
    CDxListBoxEx* GetList() const { return m_list; }
    int GetTextChildId() const { return m_textId; }
    int GetIconChildId() const { return m_iconId; }

private:
    int m_textId = -1;
    int m_iconId = -1;
    CDxListBoxEx* m_list = nullptr;
};

} // namespace ZeDiruvu
