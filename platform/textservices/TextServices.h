// The engine behind ITextServices: plain text in one font, edited by messages, drawn through
// our DCs, talking to its window only through the ITextHost. It keeps no reference on the host
// (the host owns the engine).
#pragma once

#include <string>

#include "KeyCommands.h"
#include "TextBuffer.h"
#include "TextLayout.h"
#include "UndoStack.h"
#include "platform/textserv.h"

namespace plat::text {

// Runs a text editor without a window of its own: messages come in through TxSendMessage,
// FindHandler turns a message number into a member function, and that handler works on the shared
// buffer, layout, undo stack and selection. Input-method calls arrive through a second interface
// but act on the same state. Changes are recorded in per-message members so that the host can be
// notified at the end, and the values last sent to the host are kept to suppress repeats. The host
// pointer must stay valid for as long as the engine can still be called.
class TextServices final : public ITextServices, public ITextInputMethod {
public:
    explicit TextServices(ITextHost* host);
    ~TextServices() override;

    // ITextUnknown (shared by both interfaces)
    HRESULT QueryInterface(TextInterface id, void** object) override;
    ULONG AddRef() override;
    // The count starts at 1, so whoever constructs the object already holds a reference and owes
    // one Release without a matching AddRef.
    ULONG Release() override;

    // ITextServices
    HRESULT TxSendMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* result) override;
    HRESULT TxDraw(DWORD aspect, LONG index, void* aspectInfo, void* targetDevice, HDC draw,
                   HDC target, LPCRECT bounds, LPCRECT metafileBounds, LPRECT update,
                   BOOL (*cont)(DWORD), DWORD continueParam, LONG view) override;
    HRESULT TxGetHScroll(LONG* minPos, LONG* maxPos, LONG* pos, LONG* page, BOOL* enabled) override;
    HRESULT TxGetVScroll(LONG* minPos, LONG* maxPos, LONG* pos, LONG* page, BOOL* enabled) override;
    HRESULT OnTxSetCursor(DWORD aspect, LONG index, void* aspectInfo, void* targetDevice, HDC draw,
                          HDC target, LPCRECT client, INT x, INT y) override;
    HRESULT TxQueryHitPoint(DWORD aspect, LONG index, void* aspectInfo, void* targetDevice,
                            HDC draw, HDC target, LPCRECT client, INT x, INT y,
                            DWORD* hit) override;
    HRESULT OnTxInPlaceActivate(LPCRECT client) override;
    HRESULT OnTxInPlaceDeactivate() override;
    HRESULT OnTxUIActivate() override;
    HRESULT OnTxUIDeactivate() override;
    // The result goes into a string the caller owns, so there is no separate buffer to free.
    HRESULT TxGetText(std::wstring* text) override;
    HRESULT TxSetText(LPCWSTR text) override;
    HRESULT TxGetCurTargetX(LONG* x) override;
    HRESULT TxGetBaseLinePos(LONG* pos) override;
    HRESULT TxGetNaturalSize(DWORD aspect, HDC draw, HDC target, void* targetDevice, DWORD mode,
                             const SIZE* extent, LONG* width, LONG* height) override;
    HRESULT TxGetDropTarget(void** target) override;
    HRESULT OnTxPropertyBitsChange(DWORD mask, DWORD bits) override;
    HRESULT TxGetCachedSize(DWORD* width, DWORD* height) override;
    void TxSetNumbersOnly(BOOL numbersOnly) override;

    // ITextInputMethod
    HRESULT SetComposition(LPCWSTR text, LONG cursor) override;
    HRESULT CommitComposition(LPCWSTR text) override;
    HRESULT CancelComposition() override;
    HRESULT GetCaretRect(LPRECT rect) override;

    using Handler = LRESULT (TextServices::*)(WPARAM, LPARAM);

private:
    // Every handler must keep the Handler signature, two message parameters in and an LRESULT out,
    // or it cannot be returned from here.
    static Handler FindHandler(UINT msg);

    // Message handlers (the table in TextServices.cpp maps messages to them).
    LRESULT OnKeyDown(WPARAM, LPARAM);
    LRESULT OnKeyUp(WPARAM, LPARAM);
    LRESULT OnChar(WPARAM, LPARAM);
    LRESULT OnButtonDown(WPARAM, LPARAM);
    LRESULT OnMouseMove(WPARAM, LPARAM);
    LRESULT OnButtonUp(WPARAM, LPARAM);
    LRESULT OnDoubleClick(WPARAM, LPARAM);
    LRESULT OnSetFocus(WPARAM, LPARAM);
    LRESULT OnKillFocus(WPARAM, LPARAM);
    LRESULT OnTimer(WPARAM, LPARAM);
    LRESULT OnVScroll(WPARAM, LPARAM);
    LRESULT OnHScroll(WPARAM, LPARAM);
    LRESULT OnMouseWheel(WPARAM, LPARAM);
    LRESULT OnSetText(WPARAM, LPARAM);
    LRESULT OnGetText(WPARAM, LPARAM);
    LRESULT OnGetTextLength(WPARAM, LPARAM);
    LRESULT OnCut(WPARAM, LPARAM);
    LRESULT OnCopy(WPARAM, LPARAM);
    LRESULT OnPaste(WPARAM, LPARAM);
    LRESULT OnClear(WPARAM, LPARAM);
    LRESULT OnUndo(WPARAM, LPARAM);
    LRESULT OnRedo(WPARAM, LPARAM);
    LRESULT OnCanUndo(WPARAM, LPARAM);
    LRESULT OnCanRedo(WPARAM, LPARAM);
    LRESULT OnEmptyUndo(WPARAM, LPARAM);
    LRESULT OnGetSel(WPARAM, LPARAM);
    LRESULT OnSetSel(WPARAM, LPARAM);
    LRESULT OnExGetSel(WPARAM, LPARAM);
    LRESULT OnExSetSel(WPARAM, LPARAM);
    LRESULT OnReplaceSel(WPARAM, LPARAM);
    LRESULT OnLimitText(WPARAM, LPARAM);
    LRESULT OnExLimitText(WPARAM, LPARAM);
    LRESULT OnGetLimitText(WPARAM, LPARAM);
    LRESULT OnSetReadOnly(WPARAM, LPARAM);
    LRESULT OnSetPasswordChar(WPARAM, LPARAM);
    LRESULT OnGetPasswordChar(WPARAM, LPARAM);
    LRESULT OnSetEventMask(WPARAM, LPARAM);
    LRESULT OnGetEventMask(WPARAM, LPARAM);
    LRESULT OnGetLineCount(WPARAM, LPARAM);
    LRESULT OnLineIndex(WPARAM, LPARAM);
    LRESULT OnLineLength(WPARAM, LPARAM);
    LRESULT OnLineFromChar(WPARAM, LPARAM);
    LRESULT OnExLineFromChar(WPARAM, LPARAM);
    LRESULT OnFirstVisibleLine(WPARAM, LPARAM);
    LRESULT OnScrollCaret(WPARAM, LPARAM);
    LRESULT OnSetCharFormat(WPARAM, LPARAM);
    LRESULT OnGetCharFormat(WPARAM, LPARAM);
    LRESULT OnSetParaFormat(WPARAM, LPARAM);
    LRESULT OnGetParaFormat(WPARAM, LPARAM);
    LRESULT OnSetLangOptions(WPARAM, LPARAM);
    LRESULT OnGetLangOptions(WPARAM, LPARAM);
    LRESULT OnCanPaste(WPARAM, LPARAM);

    // State from the host.
    void LoadProperties(DWORD mask);
    void LoadCharFormat();
    void ApplyFont();
    // Answers from the cached property bits without asking the host, so it is only as fresh as
    // props_. Before any bits are loaded it returns false, meaning single line.
    bool Multiline() const { return (props_ & TXTBIT_MULTILINE) != 0; }
    bool ReadOnly() const { return (props_ & TXTBIT_READONLY) != 0; }
    // Password mode hangs on the mask character alone, not on a bit in props_; a zero character
    // means the text is not masked.
    bool Password() const { return passwordChar_ != 0; }
    RECT ViewRect() const;

    // Editing.
    int SelMin() const { return std::min(anchor_, active_); }
    // With anchor_ 7 and active_ 3, SelMin gives 3 and SelMax gives 7, so range code need not care
    // which way the user selected. Equal values mean an empty selection, just a caret.
    int SelMax() const { return std::max(anchor_, active_); }
    void SetSelection(int anchor, int active);
    // Replaces the selection with `text` (normalised here), checking the limit when asked.
    bool ReplaceSelection(std::wstring_view text, bool typing, bool undoable, bool checkLimit);
    // Takes an explicit range and has no typing, undo or limit flags; a caller that needs those
    // choices made has to go through ReplaceSelection.
    void ReplaceRaw(int pos, int count, std::wstring_view text);
    void SetAllText(LPCWSTR text);
    void Type(wchar_t ch);
    void DeleteBackward(bool word);
    void DeleteForward(bool word);
    // The same step serves both directions, and the flag picks whether it is reversed or applied
    // again.
    void ApplyStep(const EditStep& step, bool undo);
    void RunCommand(KeyCommand command, bool shift);
    // Maps one text position to another and leaves setting the selection to the caller. Unlike
    // WordStart and WordEnd it is not const, so do not assume it leaves the engine's state
    // untouched.
    int Move(KeyCommand command, int pos);
    int WordStart(int pos) const;
    int WordEnd(int pos) const;
    bool CopySelection();
    bool PasteClipboard();
    void DiscardComposition();

    // View.
    void Relayout();
    int LineX(const LineRef& line) const;
    int HitTest(int x, int y);
    POINT CaretPoint();
    void ScrollToCaret();
    void ScrollTo(int x, int y);
    void SyncScrollBars();
    void SyncCaret();
    void Finish();
    void Notify(DWORD code, void* data);

    ITextHost* host_;
    ULONG refs_ = 1;
    TextBuffer buffer_;
    TextLayout layout_;
    UndoStack undo_;
    // The fixed end of the selection; it may lie after active_, so use SelMin and SelMax wherever
    // an ordered range is needed.
    int anchor_ = 0;
    int active_ = 0;
    // Starts at -1 to mean that no target is held, because 0 is a usable horizontal position.
    int targetX_ = -1;
    DWORD props_ = 0;
    DWORD scrollBars_ = 0;
    // Applies where ReplaceSelection is called with checkLimit set; a call without it is not held
    // to this number.
    DWORD maxLength_ = 32767;
    wchar_t passwordChar_ = 0;
    DWORD eventMask_ = 0;
    DWORD langOptions_ = 0;
    bool numbersOnly_ = false;
    // Zeroed at the start, including its size field, so it describes no real font until it has
    // been filled.
    CHARFORMAT2W charFormat_{};
    PARAFORMAT2 paraFormat_{};
    bool focused_ = false;
    bool captured_ = false;
    // A key message carries the key but not the state of Shift, so the modifier has to be
    // remembered from one message to the next.
    bool shift_ = false;
    bool ctrl_ = false;
    int xScroll_ = 0;
    int yScroll_ = 0;
    // What the host was last told, so that it is told only of changes.
    int sentVMax_ = -1;
    // No real scroll position is -1, so the first comparison always differs. Had it started at 0,
    // an initial position of 0 would look already sent.
    int sentVPos_ = -1;
    int sentHMax_ = -1;
    int sentHPos_ = -1;
    // An int rather than a bool because it needs three states: -1 for not yet told, then hidden or
    // shown.
    int shownV_ = -1;
    int shownH_ = -1;
    // A point far outside any normal view stands for "nothing sent", since (0, 0) is a valid caret
    // place.
    POINT sentCaret_{-100000, -100000};
    bool caretShown_ = false;
    // Per message: what changed, for the notifications at its end.
    bool textChanged_ = false;
    bool wantCaretVisible_ = false;
    // A count, not a flag, because the host may send another message while one is being handled.
    // With an inner message running the depth is 2, and only the return to 0 marks the end of the
    // outer one.
    int depth_ = 0;
    // Compared with the current selection to tell whether it moved. Both pairs start at 0, so an
    // untouched selection does not count as a change.
    int notifiedAnchor_ = 0;
    int notifiedActive_ = 0;
    // The input-method composition shown in place of the selection.
    bool composing_ = false;
    int compStart_ = 0;
    // Counted from compStart_: a start of 5 and a length of 3 cover positions 5, 6 and 7. Any edit
    // that shifts the text around the composition makes this pair stale.
    int compLength_ = 0;
    // Holds the selected text that the composition displaced, so that cancelling can put it back.
    std::wstring compReplaced_;
};

} // namespace plat::text
