// Fuzz target for layout files: arbitrary XML built into a window tree under a host stand-in,
// laid out, painted whole, painted in a small region, and torn down. No crash, no hang.
#include "ui/core/test_host.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dxtest::Managers managers;
    dxtest::TestHost host(320, 240);
    std::string xml(reinterpret_cast<const char*>(data), size);
    ZeDiruvu::CDxWindow* root = managers.factories->CreateWindow("div");
    host.Attach(root);
    root->AppendChildrenFromXml(xml.c_str());
    host.Render(root);
    RECT part{10, 10, 50, 50};
    host.Render(root, &part);
    root->SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(20, 20));
    root->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
    root->SendMessage(WM_DESTROY);
    root->Release();
    return 0;
}
