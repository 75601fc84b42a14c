// The windowless window: a node of a tree hosted by one real window, painted into the host's back
// buffer and driven by emulated Win32 messages. Every control derives from it.
//
// A parent holds one reference on each child; a window being dispatched a message holds one on
// itself, so a handler may destroy its own window. Windows refer to each other beyond one call by
// registry handles (DxWindowFromId).
#pragma once

#include <ui/core/DxContainer.h>
#include <ui/core/DxEventSet.h>
#include <ui/core/DxMessages.h>
#include <ui/core/DxNotify.h>
#include <ui/core/DxObject.h>
#include <ui/core/DxRef.h>
#include <ui/core/DxResourceLinks.h>

#include <platform/cstring.h>
#include <platform/gdi.h>
#include <platform/types.h>

namespace ZeDiruvu {

// State bits.
enum : DWORD {
    DXSTATE_HOVER = 0x01,
    DXSTATE_PUSHED = 0x02,
    DXSTATE_CHECKED = 0x04,
    DXSTATE_HIDDEN = 0x08,
    DXSTATE_DISABLED = 0x10,
};

// Layout flags.
enum : DWORD {
    DXLF_WIDTH_FIXED = 0x01,
    DXLF_WIDTH_AUTO = 0x02,
    DXLF_WIDTH_FULL = 0x04,
    DXLF_WIDTH_MASK = 0x07,
    DXLF_HEIGHT_FIXED = 0x10,
    DXLF_HEIGHT_AUTO = 0x20,
    DXLF_HEIGHT_FULL = 0x40,
    DXLF_HEIGHT_MASK = 0x70,
    DXLF_EXPLICIT_POS = 0x100,
};

// GetWindow relations.
enum : int {
    DXGW_FIRSTCHILD = 0,
    DXGW_LASTCHILD = 1,
    DXGW_PREV = 2,
    DXGW_NEXT = 3,
    DXGW_PARENT = 4,
    DXGW_OWNER = 5,
};

// "pos2type" reference corners.
enum : int {
    DXPOS2_LEFTTOP = 0,
    DXPOS2_RIGHTTOP = 1,
    DXPOS2_CENTER = 2,
    DXPOS2_LEFTBOTTOM = 3,
    DXPOS2_RIGHTBOTTOM = 4,
};

struct DXMSG {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// One coordinate expression of "pos".
struct DXPOSITEM {
    int kind;     // 0 from an edge, 1 from the centre ('|'), 2 percentage ('%')
    int negative; // 1 after '-': from the far edge
    float value;
};

struct DXPOSITION {
    int count; // 0, 2 or 4
    DXPOSITEM items[4];
};

// DC attributes changed by SetupDC, put back by RestoreDCState.
struct CDxDCState {
    BOOL bkModeChanged = FALSE;
    int prevBkMode = OPAQUE;
    BOOL fontChanged = FALSE;
    HGDIOBJ prevFont = nullptr;
    BOOL textColorChanged = FALSE;
    COLORREF prevTextColor = DX_COLOR_NONE;
    BOOL bkColorChanged = FALSE;
    COLORREF prevBkColor = DX_COLOR_NONE;
    RECT clientRect = {0, 0, 0, 0};
};

// Opens an href taken from a layout. Only http, https and mailto addresses are handed on; the
// default opener passes them to the desktop. Tests install a recording one.
using DxUrlOpener = void (*)(const CStringW& url);
void DxSetUrlOpener(DxUrlOpener opener);
bool DxIsOpenableUrl(const CStringW& url);

class CDxWindow : public CDxObject, public CDxEventSet, public CDxRef {
public:
    CDxWindow();
    ~CDxWindow() override;

    static LPCSTR GetTagName() { return "dxwindow"; }

    // ---- CDxObject
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return nullptr; }
    BOOL IsKindOf(LPCSTR tag) const override;
    BOOL LoadFromXml(pugi::xml_node node) override;
    int SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) override;
    void OnAttributeChanged(CStringA name, BOOL loading, int result) override;
    void DeleteThis() override { delete this; }

    // ---- Virtual operations of the window
    virtual void GetClientRect(RECT* rect);
    virtual BOOL OnSetCursor();
    virtual BOOL GetToolTipInfo(int lastHandle, int* handle, RECT* rect, CStringW* text);
    virtual void OnChildInserted(CDxWindow* child);
    virtual BOOL IsRadioGroupItem() { return FALSE; }
    virtual void OnStateChanged(DWORD oldState, DWORD newState);
    virtual BOOL CreateChildren(pugi::xml_node first);
    virtual int HitTest(int x, int y, UINT flags);
    virtual LRESULT SendNotify(DXNMHDR* notify);
    virtual UINT GetDlgCode() { return 0; }
    // The window takes the keyboard focus (and Tab reaches it): its "tabstop" value.
    virtual BOOL IsFocusRectShown() { return m_tabStop; }
    virtual BOOL IsNonClientPoint(POINT) { return FALSE; }
    virtual BOOL Paint(HDC dc, HRGN region);
    virtual BOOL IsClipClient() { return m_clipClient; }
    virtual void GetLayoutRect(RECT* rect);
    virtual void LayoutChildren();
    virtual void CalcContentSize(SIZE* size, const RECT* layoutRect);
    virtual BOOL HasStateVisuals();
    virtual void GetFocusRect(RECT* rect);
    virtual int DrawText(HDC dc, LPCWSTR text, int length, RECT* rect, UINT format);
    virtual void DrawFocus(HDC dc);
    virtual void DrawFocusRect(HDC dc, const RECT& rect);
    virtual BOOL DefProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // The message map: sets the handled flag before each handler; true when a handler kept it.
    virtual BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

    // ---- Tree
    // after: NULL or the last child appends; DX_INSERT_FIRST makes it the first child. The
    // caller's reference passes to this window.
    void InsertChild(CDxWindow* child, CDxWindow* after = nullptr);
    BOOL RemoveChild(CDxWindow* child);
    BOOL DestroyChild(CDxWindow* child);
    void SetParent(CDxWindow* parent);
    void BringToTop();
    CDxWindow* GetParent() const { return m_parent; }
    CDxWindow* GetOwner() const { return m_owner; }
    void SetOwner(CDxWindow* owner) { m_owner = owner; }
    CDxContainer* GetContainer() const { return m_container; }
    void SetContainer(CDxContainer* container);
    CDxWindow* GetRoot();
    CDxWindow* GetWindow(int relation) const;
    int GetChildCount() const { return m_childCount; }
    CDxWindow* GetChildById(UINT id) const;
    CDxWindow* FindChildById(UINT id) const;
    CDxWindow* FindChildByName(LPCSTR name) const;
    CDxWindow* GetCheckedRadio() const;
    void CheckRadioChild(CDxWindow* radio);

    // ---- Id, data, text
    UINT GetID() const { return m_id; }
    void SetID(UINT id) { m_id = id; }
    LONG_PTR GetData() const { return m_data; }
    LONG_PTR SetData(LONG_PTR data);
    int GetHandle() const { return m_handle; }
    LPCSTR GetName() const { return m_name.IsEmpty() ? nullptr : m_name.GetString(); }
    const CStringW& GetText() const { return m_text; }
    void SetText(const CStringW& text);
    const CStringW& GetHref() const { return m_href; }
    const CStringW& GetTip() const { return m_tip; }
    BOOL IsMsgTransparent() const { return m_msgTransparent; }
    CDxStyle* GetStyle() { return &m_style; }
    void SetBkColor(COLORREF color) { m_style.crBg = color; }
    CDxSkinBase* GetSkin() const { return m_skin; }
    void SetSkin(CDxSkinBase* skin) { m_skin = skin; }
    CDxSkinBase* GetNcSkin() const { return m_ncSkin; }
    BOOL IsBackgroundTransparent();

    // ---- State
    DWORD GetState() const { return m_state; }
    DWORD ModifyState(DWORD add, DWORD remove, BOOL redraw = TRUE);
    BOOL IsVisible(BOOL current = TRUE) const;
    BOOL IsDisabled(BOOL current = TRUE) const;
    BOOL IsChecked() const { return (m_state & DXSTATE_CHECKED) != 0; }
    void SetCheck(BOOL check);
    void ShowWindow(BOOL show, BOOL redraw = TRUE);
    void EnableWindow(BOOL enable, BOOL redraw = TRUE);

    BOOL ShowChildById(UINT id, BOOL show);
    BOOL IsChildVisibleById(UINT id, BOOL current = TRUE) const;
    BOOL IsChildCheckedById(UINT id) const;
    BOOL CheckChildById(UINT id, BOOL check);
    BOOL EnableChildById(UINT id, BOOL enable);
    BOOL IsChildEnabledById(UINT id, BOOL current = TRUE) const;

    // ---- Mouse, focus and timers through the container
    int GetCapture();
    int SetCapture();
    BOOL ReleaseCapture();
    // The window holds the capture: the left button pressed on it is still down. Only such a
    // window's release clicks.
    BOOL HasCapture() { return GetCapture() == m_handle; }
    void SetFocus();
    BOOL SetTimer(UINT id, UINT elapse);
    BOOL KillTimer(UINT id);
    BOOL SetTimerEx(UINT id, UINT elapse);
    void KillTimerEx(UINT id);

    // ---- Messages
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0,
                        BOOL* handled = nullptr);
    const DXMSG* GetCurrentMessage() const { return m_currentMsg; }
    BOOL IsMsgHandled() const { return m_msgHandled; }
    void SetMsgHandled(BOOL handled) { m_msgHandled = handled; }

    // Windows for the top-level elements of `xml` appended as children; the last child, or NULL
    // when the text does not parse or nothing was created.
    CDxWindow* AppendChildrenFromXml(const char* xml);

    // ---- Layout
    void GetWindowRect(RECT* rect) const { *rect = m_rect; }
    const RECT& GetRect() const { return m_rect; }
    void MoveWindow(const RECT& rect);
    void SetWindowPos(int x, int y, int width, int height);
    void SetLayoutFlags(DWORD value, DWORD mask);
    DWORD GetLayoutFlags() const { return m_layoutFlags; }
    void SetFixedSize(int width, int height);
    void GetPositionRecords(DXPOSITION* out) const;
    // Recomputes the window's rectangle in `area` (the parent's layout rectangle when NULL).
    void RecalcPosition(const RECT* area = nullptr);

    // ---- Painting
    void SetupDC(HDC dc, CDxDCState* state);
    void RestoreDCState(HDC dc, const CDxDCState& state);
    void SetupDCChain(HDC dc);
    UINT GetTextFormat() const { return m_style.GetTextFormat(); }
    void Invalidate();
    void InvalidateRect(const RECT* rect);
    void LockRedraw() { m_redrawLock = TRUE; }
    void UnlockRedraw() { m_redrawLock = FALSE; }
    BOOL IsRedrawLocked() const { return m_redrawLock; }
    HDC GetDC(const RECT* clip, DWORD flags, BOOL client);
    void ReleaseDC(HDC dc);
    DWORD GetDCFlags() const { return m_dcFlags; }
    void DrawParentBackground(HDC dc, const RECT* limit);
    void DrawOverlappingWindows(HDC dc, const RECT* limit);
    BOOL AnimateWindow(DWORD duration, DWORD flags);
    // The skin image index for the current state bits (0 when not below the skin's state count).
    UINT GetSkinStateIndex(CDxSkinBase* skin) const;

protected:
    // ---- Handlers of the base message map
    LRESULT OnEraseBkgnd(HDC dc);
    LRESULT OnPaint(HDC dc);
    LRESULT OnNcPaint(HDC dc);
    LRESULT OnCreate();
    LRESULT OnDestroy();
    LRESULT OnWindowPosChanged(const RECT* area);
    LRESULT OnShowWindow(BOOL show, LPARAM status);
    LRESULT OnEnable(BOOL enable, LPARAM status);
    LRESULT OnLButtonDown(WPARAM keys, int x, int y);
    LRESULT OnLButtonUp(WPARAM keys, int x, int y);
    LRESULT OnMouseMove(WPARAM keys, int x, int y);
    LRESULT OnMouseHover();
    LRESULT OnMouseLeave();
    LRESULT OnMouseWheel(WPARAM wParam, LPARAM lParam);
    LRESULT OnSetFocus();
    LRESULT OnKillFocus();

    // Sends WM_NCCALCSIZE, WM_SIZE and lays the children out, after the rectangle changed.
    void AfterRectChanged();
    // The size of the window for a layout area.
    SIZE CalcSize(const RECT& area);
    // Reads "width" and "height" from the element.
    void ReadSizeFromXml(pugi::xml_node node);
    // Paints the window and its subtree (background, content, children, non-client part).
    void PaintSubtree(HDC dc);
    // Walks the tree from the root, painting visible windows that overlap `rect`. Painting
    // starts at `from` (everything before it only sets up DC attributes) and stops before
    // `until`; either may be NULL.
    bool PaintTreeRange(CDxWindow* node, HDC dc, const RECT& rect, CDxWindow* from,
                        CDxWindow* until, bool& painting);

    RECT m_dcRect = {0, 0, 0, 0};
    DWORD m_dcFlags = static_cast<DWORD>(-1);
    int m_dcSaved = 0;
    BOOL m_msgHandled = FALSE;
    int m_handle = 0;
    CDxContainer* m_container = nullptr;
    CDxWindow* m_owner = nullptr;
    CDxWindow* m_parent = nullptr;
    CDxWindow* m_firstChild = nullptr;
    CDxWindow* m_lastChild = nullptr;
    CDxWindow* m_nextSibling = nullptr;
    CDxWindow* m_prevSibling = nullptr;
    int m_childCount = 0;
    const DXMSG* m_currentMsg = nullptr;
    UINT m_id = 0;
    CStringA m_name;
    RECT m_rect = {0, 0, 0, 0};
    DWORD m_layoutFlags = 0;
    CDxStyle m_style;
    CStringW m_text;
    int m_fixedWidth = 0;
    int m_fixedHeight = 0;
    DWORD m_state = 0;
    CStringW m_href;
    BOOL m_msgTransparent = FALSE;
    BOOL m_show = TRUE;
    BOOL m_disabled = FALSE;
    CStringW m_tip;
    int m_sep = 2;
    BOOL m_clipClient = FALSE;
    BOOL m_tabStop = FALSE;
    CDxSkinBase* m_skin = nullptr;
    CDxSkinBase* m_ncSkin = nullptr;
    DXPOSITION m_pos = {};
    int m_pos2Type = DXPOS2_LEFTTOP;
    int m_maxWidth = -1;
    BOOL m_redrawLock = FALSE;
    LONG_PTR m_data = 0;
};

// `after` value of InsertChild that makes the child the first one.
#define DX_INSERT_FIRST (reinterpret_cast<CDxWindow*>(static_cast<intptr_t>(-1)))

// Evaluates one position record between `nearEdge` and `farEdge`.
int DxEvalPosItem(const DXPOSITEM& item, int nearEdge, int farEdge);
// Parses a "pos" value; false for an empty value. A count other than 2 or 4 becomes 0.
bool DxParsePosition(LPCSTR text, DXPOSITION* out);

} // namespace ZeDiruvu
