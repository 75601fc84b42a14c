// Drops from other programs onto our windows, in the shape of OLE drag and drop with our own
// small interfaces (no COM): a window registers one IDropTarget (RegisterDragDrop); the display
// backend turns the desktop's drag events over that window into its DragEnter, DragOver,
// DragLeave and Drop, with an IDataObject over the dragged data ("text/uri-list" of local files
// as CF_HDROP, plain text as CF_UNICODETEXT, both in HGLOBAL blocks).
#pragma once

#include <platform/stream.h>
#include <platform/types.h>

#ifndef DROPEFFECT_NONE
#define DROPEFFECT_NONE 0u
#define DROPEFFECT_COPY 1u
#define DROPEFFECT_MOVE 2u
#define DROPEFFECT_LINK 4u
#endif
#ifndef CF_UNICODETEXT
#define CF_UNICODETEXT 13u
#endif
#ifndef CF_HDROP
#define CF_HDROP 15u
#endif

#ifndef DVASPECT_CONTENT
#define DVASPECT_CONTENT 1
#endif
#define TYMED_NULL 0u
#define TYMED_HGLOBAL 1u

#ifndef E_POINTER
#define E_POINTER static_cast<HRESULT>(0x80004003u)
#endif
#ifndef E_NOINTERFACE
#define E_NOINTERFACE static_cast<HRESULT>(0x80004002u)
#endif
#define DV_E_FORMATETC static_cast<HRESULT>(0x80040064u)
#define DRAGDROP_E_ALREADYREGISTERED static_cast<HRESULT>(0x80040101u)
#define DRAGDROP_E_NOTREGISTERED static_cast<HRESULT>(0x80040100u)
#define DRAGDROP_E_INVALIDHWND static_cast<HRESULT>(0x80040102u)

using CLIPFORMAT = WORD;
using HDROP = HANDLE;

struct POINTL {
    LONG x;
    LONG y;
};

// What a consumer asks for. The target device is not used here and stays null.
struct FORMATETC {
    CLIPFORMAT cfFormat;
    void* ptd;
    DWORD dwAspect;
    LONG lindex;
    DWORD tymed;
};

// The data handed out: an HGLOBAL block the receiver frees with ReleaseStgMedium.
struct STGMEDIUM {
    DWORD tymed;
    HGLOBAL hGlobal;
    void* pUnkForRelease;
};

// The header of a CF_HDROP block; the file names (wide, each NUL-terminated, the list ending in
// an extra NUL) follow at pFiles.
#pragma pack(push, 1)
struct DROPFILES {
    DWORD pFiles;
    POINT pt;
    BOOL fNC;
    BOOL fWide;
};
#pragma pack(pop)
static_assert(sizeof(DROPFILES) == 20);

// The object being dragged.
class IDataObject {
public:
    // S_OK and a new block in `medium` when the format is offered; DV_E_FORMATETC otherwise.
    virtual HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) = 0;
    // S_OK when the format is offered.
    virtual HRESULT QueryGetData(const FORMATETC* format) = 0;

protected:
    ~IDataObject() = default;
};

// A window's drop target. `keys` are MK_ bits, points are in screen coordinates, `effect` holds
// the effects the source allows on entry and the one chosen on return.
class IDropTarget {
public:
    virtual HRESULT DragEnter(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) = 0;
    virtual HRESULT DragOver(DWORD keys, POINTL point, DWORD* effect) = 0;
    virtual HRESULT DragLeave() = 0;
    virtual HRESULT Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) = 0;

protected:
    ~IDropTarget() = default;
};

// One target per window; it must stay alive until revoked (a destroyed window's registration
// goes with it).
HRESULT RegisterDragDrop(HWND hwnd, IDropTarget* target);
HRESULT RevokeDragDrop(HWND hwnd);
// Frees the medium's block (and clears the medium).
void ReleaseStgMedium(STGMEDIUM* medium);
// With index 0xFFFFFFFF: the number of files. Otherwise copies name `index` into `file` of `size`
// characters (cut and terminated) and answers its length without the NUL; with a null buffer,
// only the length. 0 for a bad index.
UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR file, UINT size);

namespace plat {

// The target registered for a window, or null.
IDropTarget* DropTargetOf(HWND hwnd);
// An HGLOBAL CF_HDROP block for the given wide file names; null when out of memory.
HGLOBAL MakeHDrop(const wchar_t* const* names, size_t count);

} // namespace plat
