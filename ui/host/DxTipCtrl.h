// The tooltip of a host: one popup that shows the "tip" text of the window under the mouse half
// a second after the mouse rests on it, 24 pixels below the cursor, for five seconds. The host
// relays the mouse messages to it and tells it the current tool.
#pragma once

#include <ui/host/DxSimpleWnd.h>

#include <platform/cstring.h>
#include <platform/gdi.h>

namespace ZeDiruvu {

class CDxTipCtrl : public CDxSimpleWnd {
public:
    enum : UINT_PTR {
        TIMER_WAIT = 1,
        TIMER_SHOW = 2,
    };

    CDxTipCtrl() = default;
    ~CDxTipCtrl() override;

    BOOL Create(HWND host);
    void RelayEvent(const MSG* msg);
    void SetToolInfo(int left, int top, int right, int bottom, const CStringW& text, BOOL flag);
    void Show(BOOL show);
    void OnTimer(UINT_PTR id);

    int GetCurrentTool() const { return m_tool; }
    void SetCurrentTool(int tool) { m_tool = tool; }
    const CStringW& GetText() const { return m_text; }
    const RECT& GetToolRect() const { return m_toolRect; }
    BOOL IsShown() const { return m_hWnd && IsWindowVisible(m_hWnd); }

    BOOL ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

private:
    void OnPaint();

    int m_tool = 0;
    int m_initialDelay = 500;
    int m_displayTime = 5000;
    CStringW m_text;
    RECT m_toolRect = {0, 0, 0, 0};
    HFONT m_font = nullptr;
};

} // namespace ZeDiruvu
