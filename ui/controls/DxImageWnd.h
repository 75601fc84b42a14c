// "imagewnd": one image of a skin over the window rectangle (the base of the image button), and
// "animateimage": a skin's images played in turn as a frame animation on window timer 1, paused
// while the window is hidden.
#pragma once

#include <ui/core/DxWindow.h>

namespace ZeDiruvu {

class CDxImageWnd : public CDxWindow {
public:
    CDxImageWnd();
    ~CDxImageWnd() override;

    static LPCSTR GetTagName() { return "imagewnd"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxWindow::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals(GetTagName(), tag) || CDxWindow::IsKindOf(tag);
    }
    int SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) override;
    void CalcContentSize(SIZE* size, const RECT* layoutRect) override;
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    // Shows image `index` of `skin`, holding a reference on it; NULL clears the skin (result 0).
    BOOL SetSkin(CDxSkinBase* skin, int index);
    // 0 without a skin or for an index that names no image of it.
    BOOL SetSubImage(int index);
    CDxSkinBase* GetImageSkin() const { return pSkin; }
    int GetSubImage() const { return nSubImage; }

protected:
    // Gives up the reference this window holds on its skin, if any.
    void DropOwnedSkin();

    BOOL bOwnsSkin = FALSE;
    int nSubImage = 0;
    CDxSkinBase* pSkin = nullptr;
};

class CDxAnimateImgWnd : public CDxWindow {
public:
    CDxAnimateImgWnd();

    static LPCSTR GetTagName() { return "animateimage"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxWindow::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals(GetTagName(), tag) || CDxWindow::IsKindOf(tag);
    }
    int SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) override;
    void CalcContentSize(SIZE* size, const RECT* layoutRect) override;
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    void Start();
    void Stop();
    BOOL IsRunning() const { return bRunning; }
    int GetFrame() const { return nFrame; }

private:
    CDxSkinBase* pSkin = nullptr; // not owned
    int nSpeed = 50;
    int nFrame = 0;
    BOOL bAutoStart = TRUE;
    BOOL bRunning = FALSE;
};

} // namespace ZeDiruvu
