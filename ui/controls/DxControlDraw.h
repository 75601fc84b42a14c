// Small pieces every control of this folder shares: drawing one image of a skin by index (an
// index outside the skin's images draws nothing), the size of one skin image, and the click
// notification.
#pragma once

#include <ui/core/DxWindow.h>
#include <ui/core/resources/DxSkinBase.h>

namespace ZeDiruvu {

// Draws image `index` of `skin` over `rect`; false (nothing drawn) without a skin or when the
// index names no image of it.
inline bool DxDrawSkinImage(CDxSkinBase* skin, HDC dc, const RECT& rect, int index,
                            BYTE alpha = 255) {
    if (!skin || index < 0 || index >= skin->GetStateCount())
        return false;
    skin->Draw(dc, rect, static_cast<UINT>(index), alpha);
    return true;
}

// The size of one image of `skin`; (0, 0) without a skin; negative sizes count 0.
inline SIZE DxSkinImageSize(CDxSkinBase* skin) {
    if (!skin)
        return SIZE{0, 0};
    SIZE size = skin->GetSize();
    if (size.cx < 0)
        size.cx = 0;
    if (size.cy < 0)
        size.cy = 0;
    return size;
}

// Sends DXN_CLICK for `window`: id = its control id, param = its user data.
inline LRESULT DxSendClick(CDxWindow* window) {
    DXNMCOMMON notify{};
    notify.hwndFrom = nullptr;
    notify.idFrom = window->GetID();
    notify.code = DXN_CLICK;
    notify.id = window->GetID();
    notify.param = window->GetData();
    return window->SendNotify(&notify);
}

} // namespace ZeDiruvu
