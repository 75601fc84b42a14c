// Windowless text services: a plain-text edit engine that draws into our DCs and talks to its
// window only through an ITextHost. Shaped like the Win32 windowless text interfaces (numeric
// values are the Win32 ones) but declared here as plain C++ classes with IUnknown-style
// reference counting.
#pragma once

#include <string>

#include "platform/gdi.h"
#include "platform/types.h"
#include "platform/user.h"

// ---- Result codes ----
#ifndef S_OK
#define S_OK static_cast<HRESULT>(0)
#endif
#ifndef S_FALSE
// A success code like S_OK, so a test for failure lets it pass. Compare with S_OK itself where the
// two must be told apart.
#define S_FALSE static_cast<HRESULT>(1)
#endif
#ifndef E_NOTIMPL
// From here on the top bit is set, which makes the value negative in a 32-bit HRESULT, so failure
// can be tested by the sign. Without the cast the constant would stay unsigned and never compare
// below zero.
#define E_NOTIMPL static_cast<HRESULT>(0x80004001u)
#endif
#ifndef E_NOINTERFACE
#define E_NOINTERFACE static_cast<HRESULT>(0x80004002u)
#endif
#ifndef E_POINTER
#define E_POINTER static_cast<HRESULT>(0x80004003u)
#endif
#ifndef E_FAIL
#define E_FAIL static_cast<HRESULT>(0x80004005u)
#endif
#ifndef E_INVALIDARG
#define E_INVALIDARG static_cast<HRESULT>(0x80070057u)
#endif
#ifndef E_OUTOFMEMORY
#define E_OUTOFMEMORY static_cast<HRESULT>(0x8007000Eu)
#endif

// ---- Window messages the engine answers (Win32 values) ----
#ifndef WM_KEYDOWN
#define WM_SETFONT 0x0030
// The guard tests WM_KEYDOWN alone and stands for the whole group: where another header has
// already defined that one, it must supply the rest of the group too.
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_IME_STARTCOMPOSITION 0x010D
#define WM_IME_ENDCOMPOSITION 0x010E
#define WM_IME_COMPOSITION 0x010F
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_MOUSEWHEEL 0x020A
#define WM_CUT 0x0300
#define WM_COPY 0x0301
#define WM_PASTE 0x0302
#define WM_CLEAR 0x0303
#define WM_UNDO 0x0304
#endif
#ifndef VK_BACK
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#endif
#ifndef SB_HORZ
// The first two are bar numbers and the SB_ names after them are scroll requests. Both series
// start at 0, so SB_HORZ and SB_LINEUP differ only by the parameter they travel in.
#define SB_HORZ 0
#define SB_VERT 1
#define SB_LINEUP 0
#define SB_LINEDOWN 1
#define SB_PAGEUP 2
#define SB_PAGEDOWN 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_BOTTOM 7
#define SB_ENDSCROLL 8
#define ESB_ENABLE_BOTH 0
#define ESB_DISABLE_BOTH 3
#endif
#ifndef MK_LBUTTON
#define MK_LBUTTON 0x0001
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#endif
#ifndef WS_VSCROLL
#define WS_VSCROLL 0x00200000
#define WS_HSCROLL 0x00100000
#endif
#ifndef ES_AUTOVSCROLL
#define ES_MULTILINE 0x0004
#define ES_PASSWORD 0x0020
#define ES_AUTOVSCROLL 0x0040
#define ES_AUTOHSCROLL 0x0080
#define ES_READONLY 0x0800
#define ES_WANTRETURN 0x1000
// Has the same value as ES_DISABLENOSCROLL, so the bit can be read only when the kind of control
// is known. No TXTBIT_ flag carries the number filter either; the engine is told through
// TxSetNumbersOnly.
#define ES_NUMBER 0x2000
#define ES_DISABLENOSCROLL 0x2000
#endif

// ---- Edit messages ----
#define EM_GETSEL 0x00B0
#define EM_SETSEL 0x00B1
#define EM_SCROLLCARET 0x00B7
#define EM_GETLINECOUNT 0x00BA
#define EM_LINEINDEX 0x00BB
#define EM_LINELENGTH 0x00C1
#define EM_REPLACESEL 0x00C2
#define EM_LIMITTEXT 0x00C5
// Only a second name for EM_LIMITTEXT: a switch that lists both has a duplicate case and does not
// compile.
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_CANUNDO 0x00C6
// A different number from WM_UNDO (0x0304), so a handler that answers both needs a case for each.
#define EM_UNDO 0x00C7
#define EM_LINEFROMCHAR 0x00C9
#define EM_SETPASSWORDCHAR 0x00CC
#define EM_EMPTYUNDOBUFFER 0x00CD
#define EM_GETFIRSTVISIBLELINE 0x00CE
#define EM_SETREADONLY 0x00CF
#define EM_GETPASSWORDCHAR 0x00D2
#define EM_GETLIMITTEXT 0x00D5
#define EM_CANPASTE 0x0432
// The EX forms carry the selection in a CHARRANGE, so positions above 65535 fit, unlike in the two
// 16-bit halves of the EM_GETSEL result.
#define EM_EXGETSEL 0x0434
#define EM_EXLIMITTEXT 0x0435
#define EM_EXLINEFROMCHAR 0x0436
#define EM_EXSETSEL 0x0437
#define EM_GETCHARFORMAT 0x043A
#define EM_GETEVENTMASK 0x043B
#define EM_GETPARAFORMAT 0x043D
#define EM_SETCHARFORMAT 0x0444
#define EM_SETEVENTMASK 0x0445
#define EM_SETPARAFORMAT 0x0447
#define EM_REDO 0x0454
#define EM_CANREDO 0x0455
#define EM_SETLANGOPTIONS 0x0478
#define EM_GETLANGOPTIONS 0x0479

// ---- Notifications and the event mask ----
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#define EN_MAXTEXT 0x0501
#define EN_HSCROLL 0x0601
#define EN_VSCROLL 0x0602
#define EN_REQUESTRESIZE 0x0701
#define EN_SELCHANGE 0x0702
// Mask bits are a separate series from the EN_ codes: EN_CHANGE is 0x0300 but its bit is
// 0x00000001, so a code cannot be tested against the mask directly.
#define ENM_NONE 0x00000000
#define ENM_CHANGE 0x00000001
#define ENM_UPDATE 0x00000002
#define ENM_SCROLL 0x00000004
#define ENM_REQUESTRESIZE 0x00040000
#define ENM_SELCHANGE 0x00080000
// Zero, so it cannot be found with a bit test; compare for equality. A selection of several
// characters is SEL_TEXT | SEL_MULTICHAR, 0x0005.
#define SEL_EMPTY 0x0000
#define SEL_TEXT 0x0001
#define SEL_MULTICHAR 0x0004

// ---- Formats ----
#define SCF_DEFAULT 0x0000
#define SCF_SELECTION 0x0001
#define SCF_WORD 0x0002
#define SCF_ALL 0x0004
// CFM_ bits go in dwMask and say which fields count; CFE_ bits go in dwEffects and give the state.
// CFM_BOLD with no CFE_BOLD turns bold off, while leaving out CFM_BOLD leaves bold as it was.
#define CFM_BOLD 0x00000001
#define CFM_ITALIC 0x00000002
#define CFM_UNDERLINE 0x00000004
#define CFM_STRIKEOUT 0x00000008
#define CFM_PROTECTED 0x00000010
#define CFM_SIZE 0x80000000
#define CFM_COLOR 0x40000000
#define CFM_FACE 0x20000000
#define CFM_OFFSET 0x10000000
#define CFM_CHARSET 0x08000000
#define CFM_WEIGHT 0x00400000
#define CFE_BOLD 0x00000001
#define CFE_ITALIC 0x00000002
#define CFE_UNDERLINE 0x00000004
#define CFE_STRIKEOUT 0x00000008
// The same bit as CFM_COLOR: in dwMask it says that colour is being set, in dwEffects that the
// automatic colour replaces crTextColor.
#define CFE_AUTOCOLOR 0x40000000
#define PFM_ALIGNMENT 0x00000008
#define PFM_OFFSET 0x00000004
#define PFM_STARTINDENT 0x00000001
#define PFM_RIGHTINDENT 0x00000002
#define PFA_LEFT 1
#define PFA_RIGHT 2
#define PFA_CENTER 3
#define MAX_TAB_STOPS 32
#define IMF_AUTOKEYBOARD 0x0001
#define IMF_AUTOFONT 0x0002
#define IMF_DUALFONT 0x0080

// ---- Property bits ----
#define TXTBIT_RICHTEXT 0x00000001
#define TXTBIT_MULTILINE 0x00000002
#define TXTBIT_READONLY 0x00000004
#define TXTBIT_SHOWACCELERATOR 0x00000008
#define TXTBIT_USEPASSWORD 0x00000010
#define TXTBIT_HIDESELECTION 0x00000020
#define TXTBIT_SAVESELECTION 0x00000040
#define TXTBIT_AUTOWORDSEL 0x00000080
#define TXTBIT_VERTICAL 0x00000100
#define TXTBIT_SELBARCHANGE 0x00000200
#define TXTBIT_WORDWRAP 0x00000400
#define TXTBIT_ALLOWBEEP 0x00000800
#define TXTBIT_DISABLEDRAG 0x00001000
// This bit and the others named CHANGE carry no state of their own. As in the Win32 interfaces,
// they tell the engine that a host property has to be fetched again.
#define TXTBIT_VIEWINSETCHANGE 0x00002000
#define TXTBIT_BACKSTYLECHANGE 0x00004000
#define TXTBIT_MAXLENGTHCHANGE 0x00008000
#define TXTBIT_SCROLLBARCHANGE 0x00010000
#define TXTBIT_CHARFORMATCHANGE 0x00020000
#define TXTBIT_PARAFORMATCHANGE 0x00040000
#define TXTBIT_EXTENTCHANGE 0x00080000
#define TXTBIT_CLIENTRECTCHANGE 0x00100000
#define TXTBIT_USECURRENTBKG 0x00200000

#define TXTVIEW_ACTIVE 0
#define TXTVIEW_INACTIVE (-1)
#define DVASPECT_CONTENT 1
#define TXTNS_FITTOCONTENT 1
#define TXTNS_ROUNDTOLINE 2
#define TXTHITRESULT_NOHIT 0
#define TXTHITRESULT_TRANSPARENT 1
#define TXTHITRESULT_CLOSE 2
#define TXTHITRESULT_HIT 3

enum TXTBACKSTYLE { TXTBACK_TRANSPARENT = 0, TXTBACK_OPAQUE = 1 };

// ---- Records. WCHAR is wchar_t here, so the face names are twice as wide as on Windows. ----
struct CHARRANGE {
    // The range is half open, cpMax being one past the last character. In "ab\r\ncd" the CR and LF
    // take 2 and 3, so the c is 4 to 5; equal ends are a bare caret.
    LONG cpMin;
    LONG cpMax;
};

#ifndef QEL_NMHDR_DEFINED
#define QEL_NMHDR_DEFINED
struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};
#endif

struct SELCHANGE {
    // Has to stay the first member, so that a receiver holding an NMHDR pointer can look at the
    // code and then cast to SELCHANGE.
    NMHDR nmhdr;
    CHARRANGE chrg;
    WORD seltyp;
};

struct CHARFORMAT2W {
    // Fill this with sizeof, not with the Windows number: the wider face name makes the record
    // larger here.
    UINT cbSize;
    DWORD dwMask;
    DWORD dwEffects;
    // A twip is a twentieth of a point, so 12 points are 240.
    LONG yHeight; // twips
    LONG yOffset;
    COLORREF crTextColor;
    BYTE bCharSet;
    BYTE bPitchAndFamily;
    WCHAR szFaceName[LF_FACESIZE];
    WORD wWeight;
    SHORT sSpacing;
    COLORREF crBackColor;
    DWORD lcid;
    DWORD dwReserved;
    SHORT sStyle;
    WORD wKerning;
    BYTE bUnderlineType;
    BYTE bAnimation;
    BYTE bRevAuthor;
    BYTE bUnderlineColor;
};
// With 32 characters of face name and a 4-byte WCHAR this is 116 + 32 * 2 = 180. The check also
// fails if LONG or DWORD is not 4 bytes wide, or if a field is added without adjusting the sum.
static_assert(sizeof(CHARFORMAT2W) == 116 + LF_FACESIZE * (sizeof(WCHAR) - 2));

struct PARAFORMAT2 {
    UINT cbSize;
    DWORD dwMask;
    WORD wNumbering;
    WORD wEffects;
    LONG dxStartIndent;
    LONG dxRightIndent;
    LONG dxOffset;
    WORD wAlignment;
    // Says how many entries of rgxTabs count, so it must not exceed MAX_TAB_STOPS.
    SHORT cTabCount;
    LONG rgxTabs[MAX_TAB_STOPS];
    LONG dySpaceBefore;
    LONG dySpaceAfter;
    LONG dyLineSpacing;
    SHORT sStyle;
    BYTE bLineSpacingRule;
    BYTE bOutlineLevel;
    WORD wShadingWeight;
    WORD wShadingStyle;
    WORD wNumberingStart;
    WORD wNumberingStyle;
    WORD wNumberingTab;
    WORD wBorderSpace;
    WORD wBorderWidth;
    WORD wBorders;
};
// There is no text in this record, so its size does not depend on WCHAR: 28 bytes up to the tabs,
// 128 of tabs and 32 after them.
static_assert(sizeof(PARAFORMAT2) == 188);

#ifndef QEL_HIMC_DEFINED
#define QEL_HIMC_DEFINED
QEL_DECLARE_HANDLE(HIMC);
#endif

// ---- Interface identities ----
enum class TextInterface { Unknown, TextServices, TextHost, TextInputMethod };

// The interfaces below derive from this without virtual inheritance. A class that implements two
// of them therefore has two ITextUnknown bases, and going from one interface to the other takes
// QueryInterface, not a cast.
class ITextUnknown {
public:
    // void* drops the type, so the implementation must convert to the interface named by id before
    // storing the pointer, and the caller must cast back to exactly that interface.
    virtual HRESULT QueryInterface(TextInterface id, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    // Protected, so deleting through an interface pointer does not compile; a holder gives up its
    // reference with Release.
    virtual ~ITextUnknown() = default;
};

// What the engine asks of its window. Rectangles and points are client pixels; the view inset
// and the extent are HIMETRIC, as on Windows.
class ITextHost : public ITextUnknown {
public:
    // Each DC obtained here goes back through TxReleaseDC, on the early returns as well.
    virtual HDC TxGetDC() = 0;
    virtual INT TxReleaseDC(HDC dc) = 0;
    virtual BOOL TxShowScrollBar(INT bar, BOOL show) = 0;
    virtual BOOL TxEnableScrollBar(INT bars, INT arrows) = 0;
    virtual BOOL TxSetScrollRange(INT bar, LONG minPos, INT maxPos, BOOL redraw) = 0;
    virtual BOOL TxSetScrollPos(INT bar, INT pos, BOOL redraw) = 0;
    virtual void TxInvalidateRect(LPCRECT rect, BOOL erase) = 0;
    virtual void TxViewChange(BOOL update) = 0;
    virtual BOOL TxCreateCaret(HBITMAP bitmap, INT width, INT height) = 0;
    virtual BOOL TxShowCaret(BOOL show) = 0;
    virtual BOOL TxSetCaretPos(INT x, INT y) = 0;
    virtual BOOL TxSetTimer(UINT id, UINT timeout) = 0;
    virtual void TxKillTimer(UINT id) = 0;
    virtual void TxScrollWindowEx(INT dx, INT dy, LPCRECT scroll, LPCRECT clip, HRGN update,
                                  LPRECT updateRect, UINT flags) = 0;
    virtual void TxSetCapture(BOOL capture) = 0;
    virtual void TxSetFocus() = 0;
    virtual void TxSetCursor(HCURSOR cursor, BOOL text) = 0;
    virtual BOOL TxScreenToClient(LPPOINT point) = 0;
    virtual BOOL TxClientToScreen(LPPOINT point) = 0;
    virtual HRESULT TxActivate(LONG* oldState) = 0;
    virtual HRESULT TxDeactivate(LONG newState) = 0;
    virtual HRESULT TxGetClientRect(LPRECT rect) = 0;
    // HIMETRIC is hundredths of a millimetre, 2540 to the inch. At 96 dpi an inset of 265 is 265 *
    // 96 / 2540, about 10 pixels, so it must be converted before it is combined with the client
    // rectangle.
    virtual HRESULT TxGetViewInset(LPRECT inset) = 0;
    // Hands out a pointer to a const record instead of filling one in, so the record must outlive
    // the call and the engine may only read it.
    virtual HRESULT TxGetCharFormat(const CHARFORMAT2W** format) = 0;
    virtual HRESULT TxGetParaFormat(const PARAFORMAT2** format) = 0;
    virtual COLORREF TxGetSysColor(int index) = 0;
    virtual HRESULT TxGetBackStyle(TXTBACKSTYLE* style) = 0;
    virtual HRESULT TxGetMaxLength(DWORD* length) = 0;
    virtual HRESULT TxGetScrollBars(DWORD* scrollBars) = 0;
    virtual HRESULT TxGetPasswordChar(WCHAR* ch) = 0;
    virtual HRESULT TxGetAcceleratorPos(LONG* pos) = 0;
    virtual HRESULT TxGetExtent(SIZE* extent) = 0;
    virtual HRESULT OnTxCharFormatChange(const CHARFORMAT2W* format) = 0;
    virtual HRESULT OnTxParaFormatChange(const PARAFORMAT2* format) = 0;
    // The answer covers just the bits in mask; a clear bit outside it does not mean that the
    // property is off.
    virtual HRESULT TxGetPropertyBits(DWORD mask, DWORD* bits) = 0;
    // The type behind data depends on the notify code, so the host must look at the code before it
    // casts: SELCHANGE belongs to EN_SELCHANGE.
    virtual HRESULT TxNotify(DWORD notify, void* data) = 0;
    virtual HIMC TxImmGetContext() = 0;
    virtual void TxImmReleaseContext(HIMC context) = 0;
    virtual HRESULT TxGetSelectionBarWidth(LONG* width) = 0;
};

// The engine. Messages and their results are the edit control's; positions count characters,
// a CR LF pair counting two.
class ITextServices : public ITextUnknown {
public:
    // There are two answers: the HRESULT is about the call, while the value a window procedure
    // would return comes through result.
    virtual HRESULT TxSendMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* result) = 0;
    // cont is a plain function pointer and cannot hold state, so whatever it needs has to come
    // through continueParam.
    virtual HRESULT TxDraw(DWORD aspect, LONG index, void* aspectInfo, void* targetDevice, HDC draw,
                           HDC target, LPCRECT bounds, LPCRECT metafileBounds, LPRECT update,
                           BOOL (*cont)(DWORD), DWORD continueParam, LONG view) = 0;
    virtual HRESULT TxGetHScroll(LONG* minPos, LONG* maxPos, LONG* pos, LONG* page,
                                 BOOL* enabled) = 0;
    virtual HRESULT TxGetVScroll(LONG* minPos, LONG* maxPos, LONG* pos, LONG* page,
                                 BOOL* enabled) = 0;
    virtual HRESULT OnTxSetCursor(DWORD aspect, LONG index, void* aspectInfo, void* targetDevice,
                                  HDC draw, HDC target, LPCRECT client, INT x, INT y) = 0;
    virtual HRESULT TxQueryHitPoint(DWORD aspect, LONG index, void* aspectInfo, void* targetDevice,
                                    HDC draw, HDC target, LPCRECT client, INT x, INT y,
                                    DWORD* hit) = 0;
    virtual HRESULT OnTxInPlaceActivate(LPCRECT client) = 0;
    virtual HRESULT OnTxInPlaceDeactivate() = 0;
    virtual HRESULT OnTxUIActivate() = 0;
    virtual HRESULT OnTxUIDeactivate() = 0;
    virtual HRESULT TxGetText(std::wstring* text) = 0;
    // The text ends at its first null character, as no length is passed.
    virtual HRESULT TxSetText(LPCWSTR text) = 0;
    virtual HRESULT TxGetCurTargetX(LONG* x) = 0;
    virtual HRESULT TxGetBaseLinePos(LONG* pos) = 0;
    virtual HRESULT TxGetNaturalSize(DWORD aspect, HDC draw, HDC target, void* targetDevice,
                                     DWORD mode, const SIZE* extent, LONG* width, LONG* height) = 0;
    // There is no OLE drag and drop here: answers E_NOTIMPL with a null target.
    virtual HRESULT TxGetDropTarget(void** target) = 0;
    // mask names the properties concerned and bits gives their new state. A mask of 0x0404
    // (read-only and word wrap) with bits 0x0400 ends read-only and turns wrapping on.
    virtual HRESULT OnTxPropertyBitsChange(DWORD mask, DWORD bits) = 0;
    virtual HRESULT TxGetCachedSize(DWORD* width, DWORD* height) = 0;
    // Typing filter of an ES_NUMBER edit: only digits and , - . are typed (pasting is not
    // filtered).
    virtual void TxSetNumbersOnly(BOOL numbersOnly) = 0;
};

// Input-method composition, fed by the display backend from its input-method events. The
// composition is shown in place of the selection; committing types the text as one edit.
class ITextInputMethod : public ITextUnknown {
public:
    // Provisional text, which may be replaced by further calls until CommitComposition or
    // CancelComposition ends the composition.
    virtual HRESULT SetComposition(LPCWSTR text, LONG cursor) = 0;
    virtual HRESULT CommitComposition(LPCWSTR text) = 0;
    virtual HRESULT CancelComposition() = 0;
    // The caret rectangle in client pixels, for the input method's candidate window.
    virtual HRESULT GetCaretRect(LPRECT rect) = 0;
};

// Makes the engine for `host` (the engine takes a reference on it) with one reference of its
// own, returned as its ITextUnknown.
HRESULT CreateTextServices(ITextUnknown* outer, ITextHost* host, ITextUnknown** result);
