// The view: scroll position and scroll bars follow the caret, the caret goes to the host, the
// mouse selects (a word on double click), and drawing goes into our DCs.
#include <string>

#include "engine_fixture.h"

namespace {

// Checks what the engine does to its view: what it tells the host about scroll bars and caret, how
// mouse points become selections, and what it paints. Tests lay out text in the host's client
// rectangle of 200 by 100, send input, and compare the host's recorded calls with the engine's own
// answers. Font widths aren't fixed here, so expectations are relations, or points well clear of
// the text, rather than exact pixels. Mouse messages carry their position packed, x in the low
// word and y in the high one.
LPARAM Point(int x, int y) {
    return static_cast<LPARAM>((static_cast<DWORD>(static_cast<WORD>(y)) << 16) |
                               static_cast<WORD>(x));
}

} // namespace

TEST_F(EngineTest, ScrollFollowsTheCaretDownALongText) {
    std::wstring text;
    for (int i = 0; i < 50; ++i) {
        text += L"line " + std::to_wstring(i) + L"\r\n";
    }
    SetText(text);
    int verticalRange = -1;
    int verticalShown = -1;
    // Runs through all the calls without stopping, so the last value for the vertical bar counts;
    // the engine may set it several times while it lays out the text.
    for (const HostCall& call : host.calls) {
        if (call.name == "SetScrollRange" && call.a == SB_VERT) {
            verticalRange = call.b;
        }
        if (call.name == "ShowScrollBar" && call.a == SB_VERT) {
            verticalShown = call.b;
        }
    }
    EXPECT_GT(verticalRange, 0);
    EXPECT_EQ(verticalShown, TRUE);
    host.Clear();
    Chord(VK_CONTROL, VK_END);
    const HostCall* pos = host.Last("SetScrollPos");
    ASSERT_NE(pos, nullptr);
    EXPECT_EQ(pos->a, SB_VERT);
    LONG min = 0, max = 0, current = 0, page = 0;
    BOOL enabled = FALSE;
    services->TxGetVScroll(&min, &max, &current, &page, &enabled);
    EXPECT_EQ(pos->b, current);
    // A position is the top of the view, so the lowest one is the range less one page.
    EXPECT_EQ(current + page, max); // the last line is at the bottom
    EXPECT_TRUE(enabled);
    EXPECT_GT(Send(EM_GETFIRSTVISIBLELINE), 40);
    host.Clear();
    Chord(VK_CONTROL, VK_HOME);
    EXPECT_EQ(host.Last("SetScrollPos")->b, 0);
}

TEST_F(EngineTest, ScrollBarMessagesMoveTheViewWithoutEchoLoops) {
    std::wstring text;
    for (int i = 0; i < 50; ++i) {
        text += L"x\r\n";
    }
    SetText(text);
    host.Clear();
    // The thumb position travels in the high word of wParam, the scroll code in the low one.
    Send(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 40));
    EXPECT_EQ(host.Count("SetScrollPos"), 1);
    EXPECT_EQ(host.Last("SetScrollPos")->b, 40);
    host.Clear();
    Send(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 40)); // the same position again: no call
    EXPECT_EQ(host.Count("SetScrollPos"), 0);
    Send(WM_VSCROLL, SB_TOP);
    EXPECT_EQ(host.Last("SetScrollPos")->b, 0);
}

TEST_F(EngineTest, ScrollFollowsTheCaretAlongALongLine) {
    host.bits = 0; // single line, no wrap
    host.scrollBars = WS_HSCROLL | ES_AUTOHSCROLL;
    Make();
    // 300 wide letters on one unwrapped line are far wider than the 200 pixels of the view, so End
    // has to scroll.
    SetText(std::wstring(300, L'w'));
    host.Clear();
    Key(VK_END);
    LONG min = 0, max = 0, pos = 0, page = 0;
    BOOL enabled = FALSE;
    services->TxGetHScroll(&min, &max, &pos, &page, &enabled);
    EXPECT_GT(pos, 0);
    // The 1 leaves room for the caret's own width behind the last letter.
    EXPECT_LE(pos + page, max + 1);
    ASSERT_NE(host.Last("SetScrollPos"), nullptr);
    EXPECT_EQ(host.Last("SetScrollPos")->a, SB_HORZ);
    EXPECT_EQ(host.Last("SetScrollPos")->b, pos);
    Key(VK_HOME);
    EXPECT_EQ(host.Last("SetScrollPos")->b, 0);
}

TEST_F(EngineTest, WordWrapBreaksAtSpaces) {
    SetText(L"alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu");
    const LRESULT lines = Send(EM_GETLINECOUNT);
    EXPECT_GT(lines, 1);
    for (LRESULT line = 1; line < lines; ++line) {
        const LRESULT start = Send(EM_LINEINDEX, static_cast<WPARAM>(line));
        // The text has no hard breaks, so each later line starts at a wrap. The character before
        // that start must be a space: the break comes after it, and the space stays on the upper
        // line.
        EXPECT_EQ(Text()[static_cast<size_t>(start) - 1], L' ') << line;
    }
}

TEST_F(EngineTest, CaretGoesToTheHostWhenFocused) {
    Send(WM_SETFOCUS);
    EXPECT_EQ(host.Count("CreateCaret"), 1);
    Type(L"abc");
    const HostCall* caret = host.Last("SetCaretPos");
    ASSERT_NE(caret, nullptr);
    EXPECT_GT(caret->a, 0);
    EXPECT_EQ(caret->b, 0);
    // Typing leaves a bare caret, so it must be shown; the selection below hides it, although the
    // focus is still here.
    EXPECT_EQ(host.Last("ShowCaret")->a, TRUE);
    Select(0, 2);
    EXPECT_EQ(host.Last("ShowCaret")->a, FALSE); // a selection hides the caret
    Send(WM_KILLFOCUS);
    EXPECT_EQ(host.Last("ShowCaret")->a, FALSE);
}

TEST_F(EngineTest, MouseSelectsAndDoubleClickSelectsAWord) {
    SetText(L"hello big world");
    Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(0, 5));
    EXPECT_EQ(host.Last("SetCapture")->a, TRUE);
    EXPECT_EQ(host.Count("SetFocus"), 1);
    // 190 lies past the end of the text but inside the client rectangle, so the drag reaches the
    // last position, 15. The button must be down in wParam for the move to count as a drag.
    Send(WM_MOUSEMOVE, MK_LBUTTON, Point(190, 5));
    Send(WM_LBUTTONUP, 0, Point(190, 5));
    EXPECT_EQ(host.Last("SetCapture")->a, FALSE);
    EXPECT_EQ(Sel().cpMin, 0);
    EXPECT_EQ(Sel().cpMax, 15);

    // Find x inside "big" from the caret position the engine reports.
    Send(WM_SETFOCUS);
    // Position 7 is between b and i, since "big" starts at 6. With the focus set, moving the caret
    // there makes the engine report its x, which avoids guessing letter widths.
    Select(7, 7);
    const int x = host.Last("SetCaretPos")->a;
    Send(WM_LBUTTONDBLCLK, MK_LBUTTON, Point(x, 5));
    Send(WM_LBUTTONUP, 0, Point(x, 5));
    EXPECT_EQ(Sel().cpMin, 6);
    EXPECT_EQ(Sel().cpMax, 10); // the word and its trailing blank
}

TEST_F(EngineTest, ShiftClickExtendsTheSelection) {
    SetText(L"abcdef");
    Select(1, 1);
    // The position of the caret, 1, serves as the anchor; the click past the end moves only the
    // other end, to 6.
    Send(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, Point(190, 5));
    Send(WM_LBUTTONUP, 0, Point(190, 5));
    EXPECT_EQ(Sel().cpMin, 1);
    EXPECT_EQ(Sel().cpMax, 6);
}

TEST_F(EngineTest, UpAndDownKeepTheColumn) {
    // The lines start at 0, 8 and 12. Column 5 doesn't exist on "ab", so the caret stops at 8 + 2
    // = 10, but the wanted column is remembered and the next Down gives 12 + 5 = 17.
    SetText(L"abcdef\r\nab\r\nabcdef");
    Select(5, 5);
    Key(VK_DOWN);
    EXPECT_EQ(Sel().cpMin, 10); // end of the short line
    Key(VK_DOWN);
    EXPECT_EQ(Sel().cpMin, 17); // back to the column
    Key(VK_UP);
    Key(VK_UP);
    EXPECT_EQ(Sel().cpMin, 5);
}

TEST_F(EngineTest, DrawsTextThroughOurDc) {
    SetText(L"Hello");
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made from the screen DC, not the memory DC: a new memory DC holds a one-pixel monochrome
    // bitmap, and a bitmap compatible with it would have no colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 100);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT bounds{0, 0, 200, 100};
    ASSERT_EQ(services->TxDraw(DVASPECT_CONTENT, 0, nullptr, nullptr, dc, nullptr, &bounds, nullptr,
                               nullptr, nullptr, 0, TXTVIEW_ACTIVE),
              S_OK);
    // Counts pixels with a low red value in the top left corner, where the text starts. A
    // threshold is used because smoothed letters have many shades.
    int dark = 0;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 60; ++x) {
            const COLORREF pixel = GetPixel(dc, x, y);
            dark += GetRValue(pixel) < 128 ? 1 : 0;
        }
    }
    EXPECT_GT(dark, 10);
    // A point far from the short word must show the plain window background; the mask drops the
    // high byte, which holds no colour.
    EXPECT_EQ(GetPixel(dc, 150, 80) & 0xFFFFFF, GetSysColor(COLOR_WINDOW) & 0xFFFFFF);

    // A password edit draws its character, not the text: a different picture.
    Send(EM_SETPASSWORDCHAR, L'*');
    // Draws over the first picture without clearing it, so the count is right only if the engine
    // paints its opaque background first.
    services->TxDraw(DVASPECT_CONTENT, 0, nullptr, nullptr, dc, nullptr, &bounds, nullptr, nullptr,
                     nullptr, 0, TXTVIEW_ACTIVE);
    int darkMasked = 0;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 60; ++x) {
            darkMasked += GetRValue(GetPixel(dc, x, y)) < 128 ? 1 : 0;
        }
    }
    EXPECT_NE(darkMasked, dark);
    // The bitmap has to leave the DC before it can be deleted, so the old one is selected back
    // first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
}

TEST_F(EngineTest, NaturalSizeAndHitPoint) {
    SetText(L"one\r\ntwo");
    LONG width = 0;
    LONG height = 0;
    SIZE extent{200, 100};
    ASSERT_EQ(services->TxGetNaturalSize(DVASPECT_CONTENT, nullptr, nullptr, nullptr,
                                         TXTNS_FITTOCONTENT, &extent, &width, &height),
              S_OK);
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
    DWORD hit = 0;
    services->TxQueryHitPoint(DVASPECT_CONTENT, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 10,
                              10, &hit);
    EXPECT_EQ(hit, static_cast<DWORD>(TXTHITRESULT_HIT));
    // Starts as a non-null value, so the null found afterwards proves that the call cleared it
    // even though it failed.
    void* target = reinterpret_cast<void*>(1);
    EXPECT_EQ(services->TxGetDropTarget(&target), E_NOTIMPL);
    EXPECT_EQ(target, nullptr);
}
