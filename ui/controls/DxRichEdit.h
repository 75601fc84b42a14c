// "richedit": the framework's text-entry control. A panel whose editing (text, caret, selection,
// undo, clipboard, scrolling of the text) is done by windowless text services hosted through
// CDxTextHost; the edit forwards its emulated messages to them, paints them and passes their
// notifications on as DXN_EDIT.
#pragma once

#include <ui/controls/DxTextHost.h>
#include <ui/core/DxPanelEx.h>

#include <ui/host/DxDropTarget.h>

namespace ZeDiruvu {

// The record of DXN_EDIT: the text-services notification code and its data (NULL for
// notifications without data).
struct DXNMEDIT : DXNMHDR {
    UINT_PTR notifyCode;
    void* data;
};

// Property flags of the edit.
enum : DWORD {
    DXRE_AUTOWORDSEL = 0x001,
    DXRE_WORDWRAP = 0x002,
    DXRE_RICHTEXT = 0x004,
    DXRE_SAVESELECTION = 0x008,
    DXRE_TRANSPARENT = 0x010,
    DXRE_VERTICAL = 0x020,
    DXRE_ALLOWBEEP = 0x040,
    DXRE_VCENTER = 0x100,
    DXRE_SCROLLSYNC = 0x200, // a scroll synchronisation is running
};

#ifndef ES_CENTER
#define ES_CENTER 0x0001
#define ES_RIGHT 0x0002
#endif
#ifndef ES_NOHIDESEL
#define ES_NOHIDESEL 0x0100
#endif
// The edit's dialog codes: arrows and characters, plus every key with ES_WANTRETURN.
constexpr UINT DXDLGC_EDIT = 9;
constexpr UINT DXDLGC_EDIT_WANTRETURN = 9 | 4;

class CDxRichEdit : public CDxPanelEx {
    friend class CDxTextHost;

public:
    CDxRichEdit();
    ~CDxRichEdit() override;

    static constexpr UINT kDefaultLimit = 0x7FFF;
    static constexpr UINT kScrollRepaintTimer = 6;

    static LPCSTR GetTagName() { return "richedit"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxPanelEx::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals(GetTagName(), tag) || CDxPanelEx::IsKindOf(tag);
    }
    int SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) override;
    int OnUnknownAttribute(const CStringA& name, const CStringA& value, BOOL loading) override;
    BOOL OnSetCursor() override;
    UINT GetDlgCode() override;
    BOOL DefProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnScrollTimer(UINT id) override;
    BOOL OnScroll(BOOL vertical, int code, int position) override;

    // ---- Operations
    void SetWindowText(LPCWSTR text);
    // The whole text, however long.
    CStringW GetWindowText();
    void GetWindowText(CStringW& out) { out = GetWindowText(); }
    BOOL SetReadOnly(BOOL readOnly);
    BOOL IsReadOnly() const { return (m_editStyle & ES_READONLY) != 0; }
    UINT GetLimitText() const { return m_limit; }
    void SetLimitText(UINT limit);
    BOOL GetWordWrap() const { return (m_flags & DXRE_WORDWRAP) != 0; }
    void SetWordWrap(BOOL on);
    BOOL GetRichText() const { return (m_flags & DXRE_RICHTEXT) != 0; }
    void SetRichText(BOOL on);
    BOOL SetSaveSelection(BOOL on);
    WORD GetParaAlignment() const { return m_paraFormat.wAlignment; }
    void SetParaAlignment(WORD alignment);
    LONG GetParaOffset() const { return m_paraFormat.dxOffset; }
    void SetParaOffset(LONG offset);
    COLORREF SetTextColor(COLORREF color);
    void GetSel(int* start, int* end);
    // The low word is the start, the high word the end.
    void SetSel(DWORD selection, BOOL noScroll);
    void SetSel() { SetSel(0, FALSE); }
    void ReplaceSel(LPCWSTR text, BOOL canUndo);

    // ---- State, for the derived edits and tests
    DWORD GetEditStyle() const { return m_editStyle; }
    DWORD GetPropertyFlags() const { return m_flags; }
    WCHAR GetPasswordChar() const { return m_passwordChar; }
    const RECT& GetInset() const { return m_inset; }
    const RECT& GetViewInset() const { return m_viewInset; }
    const SIZE& GetExtent() const { return m_extent; }
    const CHARFORMAT2W& GetDefaultCharFormat() const { return m_charFormat; }
    const TEXTMETRICW& GetTextMetrics() const { return m_textMetrics; }
    CDxTextHost* GetTextHost() const { return m_host; }
    ITextServices* GetTextServices() const { return m_host ? m_host->GetTextServices() : nullptr; }
    BOOL IsDropTargetRegistered() const { return m_dropRegistered; }
    // The property bits that TxGetPropertyBits reports (before masking).
    DWORD BuildPropertyBits() const;

protected:
    int InitCharFormat(CHARFORMAT2W* format, HFONT font);
    void InitParaFormat(PARAFORMAT2* format);
    LRESULT OnTxNotify(DWORD code, void* data);
    // The message being dispatched, as it came, to the text services.
    void ForwardCurrent();
    LRESULT Forward(UINT message, WPARAM wParam, LPARAM lParam);
    void PropertyBitsChange(DWORD mask, DWORD bits);
    // "align": center and right set their style bit; any other value changes nothing.
    void SetAlignStyle(const CStringA& value);

    LRESULT OnEditCreate();
    LRESULT OnEditDestroy();
    LRESULT OnEditPaint(HDC dc);
    LRESULT OnEditNcCalcSize();
    LRESULT OnEditSetFocus();
    LRESULT OnEditKillFocus();
    // The Enter rule; the other keys are forwarded.
    LRESULT OnKeyDown(UINT key);
    // The character filter; the other characters are forwarded.
    LRESULT OnChar(WCHAR ch);
    LRESULT OnSetText(LPCWSTR text);
    static bool CtrlDown();

    // Text dropped on the edit, the caret already at the drop point: the characters typing
    // would take go in as one undo step, within the length limit. A masked edit lays the text
    // out through its mask instead.
    virtual void InsertDroppedText(const CStringW& text);
    // The selection spans the whole text (an empty text counts as covered).
    BOOL SelectionCoversText();
    // Puts the caret at a point of the host's client area.
    void SetCaretAt(POINT client);

    // The edit's drop target: takes plain text while the edit is editable.
    class CDropTarget : public IDxDropTarget {
    public:
        explicit CDropTarget(CDxRichEdit* edit) : m_edit(edit) {}
        void DragEnter(IDxDataObject* data, DWORD keys, POINT point, DWORD* effect) override;
        void DragOver(DWORD keys, POINT point, DWORD* effect) override;
        void DragLeave() override { m_accepts = FALSE; }
        void Drop(IDxDataObject* data, DWORD keys, POINT point, DWORD* effect) override;

    private:
        static BOOL ReadDroppedText(IDxDataObject* data, CStringW* text);
        CDxRichEdit* m_edit;
        BOOL m_accepts = FALSE;
    };

    CHARFORMAT2W m_charFormat{};
    PARAFORMAT2 m_paraFormat{};
    UINT m_limit = kDefaultLimit;
    WCHAR m_passwordChar = L'*';
    LONG m_acceleratorPos = -1;
    SIZE m_extent{0, 0};
    RECT m_viewInset{0, 0, 0, 0};
    RECT m_inset{2, 2, 2, 2};
    TEXTMETRICW m_textMetrics{};
    DWORD m_editStyle = ES_AUTOHSCROLL;
    DWORD m_flags = DXRE_AUTOWORDSEL | DXRE_RICHTEXT | DXRE_SAVESELECTION | DXRE_VCENTER;
    CDxTextHost* m_host = nullptr;
    CDropTarget m_dropTarget{this};
    BOOL m_dropRegistered = FALSE;
};

} // namespace ZeDiruvu
