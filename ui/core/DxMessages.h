// Win32 numbers that the windowless framework uses as plain values: messages it emulates, hit
// codes, scroll codes, animation flags and cursor ids. Guarded, so that the platform headers may
// define them first.
#pragma once

#include <platform/types.h>
#include <platform/user.h>

#ifndef WM_WINDOWPOSCHANGED
#define WM_WINDOWPOSCHANGED 0x0047
#endif
#ifndef WM_SETCURSOR
#define WM_SETCURSOR 0x0020
#endif
#ifndef WM_NOTIFY
#define WM_NOTIFY 0x004E
#endif
#ifndef WM_NCCALCSIZE
// CDxPanelEx handles it by recomputing the client rectangle it keeps and does not read the
// parameters.
#define WM_NCCALCSIZE 0x0083
#endif
#ifndef WM_NCPAINT
#define WM_NCPAINT 0x0085
#endif
#ifndef WM_NCMOUSEMOVE
// CDxPanelEx tests the coordinates of these non-client messages against rectangles in container
// coordinates, whereas Win32 sends screen coordinates.
#define WM_NCMOUSEMOVE 0x00A0
#endif
#ifndef WM_NCLBUTTONDOWN
#define WM_NCLBUTTONDOWN 0x00A1
#endif
#ifndef WM_NCLBUTTONUP
#define WM_NCLBUTTONUP 0x00A2
#endif
#ifndef WM_MOUSEMOVE
#define WM_MOUSEMOVE 0x0200
#endif
#ifndef WM_LBUTTONDOWN
#define WM_LBUTTONDOWN 0x0201
#endif
#ifndef WM_LBUTTONUP
#define WM_LBUTTONUP 0x0202
#endif
#ifndef WM_MOUSEWHEEL
#define WM_MOUSEWHEEL 0x020A
#endif
#ifndef WM_MOUSEHOVER
#define WM_MOUSEHOVER 0x02A1
#endif
#ifndef WM_NCMOUSELEAVE
#define WM_NCMOUSELEAVE 0x02A2
#endif
#ifndef WM_MOUSELEAVE
#define WM_MOUSELEAVE 0x02A3
#endif

#ifndef HTCLIENT
#define HTCLIENT 1
#endif
#ifndef WHEEL_DELTA
// One wheel notch. CDxPanelEx divides by it, so a delta of 240 gives two line steps and 60 gives
// none.
#define WHEEL_DELTA 120
#endif
#ifndef SW_SHOWNORMAL
#define SW_SHOWNORMAL 1
#endif

#ifndef SB_HORZ
// These are plain numbers, not bits to combine: DXSB_HORZ and DXSB_VERT are the masks for showing
// bars.
#define SB_HORZ 0
#define SB_VERT 1
#define SB_BOTH 3
#endif
#ifndef SB_LINEUP
// CDxPanelEx uses 0 to 3 as part codes too and passes them on unchanged as scroll codes.
#define SB_LINEUP 0
#define SB_LINEDOWN 1
#define SB_PAGEUP 2
#define SB_PAGEDOWN 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_BOTTOM 7
#define SB_ENDSCROLL 8
#endif

#ifndef SIF_RANGE
#define SIF_RANGE 0x0001
#define SIF_PAGE 0x0002
#define SIF_POS 0x0004
#define SIF_DISABLENOSCROLL 0x0008
#define SIF_TRACKPOS 0x0010
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)
// nMax is inclusive: with a range of 0 to 99 and a page of 20, the last reachable position is 80.
struct SCROLLINFO {
    UINT cbSize;
    UINT fMask;
    int nMin;
    int nMax;
    UINT nPage;
    int nPos;
    int nTrackPos;
};
using LPSCROLLINFO = SCROLLINFO*;
#endif

#ifndef AW_HOR_POSITIVE
// The flags are distinct bits, so a direction can be or-ed with a mode.
#define AW_HOR_POSITIVE 0x00000001
#define AW_HOR_NEGATIVE 0x00000002
#define AW_VER_POSITIVE 0x00000004
#define AW_VER_NEGATIVE 0x00000008
#define AW_CENTER 0x00000010
#define AW_HIDE 0x00010000
#define AW_ACTIVATE 0x00020000
#define AW_SLIDE 0x00040000
#define AW_BLEND 0x00080000
#endif

#ifndef IDC_ARROW
#define IDC_ARROW 32512
#define IDC_HAND 32649
#endif
