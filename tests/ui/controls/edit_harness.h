// A multi-line edit in a stand-in host (no real window on screen), for the fuzz target and the
// benchmark: the framework's managers, a back buffer, a root panel and one "richedit" child.
#pragma once

#include "ui/core/test_host.h"

#include <ui/controls/DxControls.h>
#include <ui/controls/DxRichEdit.h>
#include <ui/core/DxPanel.h>

#include <string>

namespace edittest {

using namespace ZeDiruvu;

class EditHarness {
public:
    explicit EditHarness(const char* layout, int width = 640, int height = 480)
        : host(width, height) {
        DxRegisterControls();
        root = new CDxPanel;
        host.Attach(root);
        host.SetRootFrame(root);
        edit = static_cast<CDxRichEdit*>(root->AppendChildrenFromXml(layout));
    }
    ~EditHarness() {
        root->SendMessage(WM_DESTROY);
        root->Release();
    }
    EditHarness(const EditHarness&) = delete;
    EditHarness& operator=(const EditHarness&) = delete;

    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return edit->SendMessage(message, wParam, lParam);
    }
    void Paint() { host.Render(root); }

    dxtest::Managers managers;
    dxtest::TestHost host;
    CDxPanel* root = nullptr;
    CDxRichEdit* edit = nullptr;
};

} // namespace edittest
