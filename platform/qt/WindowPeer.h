// The Qt window that shows one of our windows: it copies the window's backing store (and the
// last picture of its video target) to the screen, and turns Qt's input into window messages.
// Top-level and popup windows are top-level QWindows; child windows are child QWindows of their
// parent's peer, so a widget can be hosted in one (QtWindowOf).
#pragma once

#include <platform/user.h>

#include <QBackingStore>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QPoint>
#include <QTimer>
#include <QWindow>

namespace plat {
class VideoTarget;
}

namespace plat::qt {

class WindowPeer final : public QWindow {
public:
    WindowPeer(HWND hwnd, QWindow* parent);
    ~WindowPeer() override;

    HWND Hwnd() const { return m_hwnd; }

    // Takes the window's styles, rectangle, show state and visibility.
    void Sync(bool activate);
    // Copies an area (client coordinates) of the backing store to the screen now, with the
    // video picture over it where the area touches the picture.
    void Present(const RECT& area);
    // Shows the video target's last picture now (only its destination is drawn and flushed).
    void PresentVideo();
    void SetLayered(BYTE alpha, bool perPixelAlpha);
    void SetCursorShape(Qt::CursorShape shape);

protected:
    bool event(QEvent* e) override;
    void exposeEvent(QExposeEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    void PrepareMap();
    bool TopLevelOnScreen() const;
    void Paint(QRect drawn, bool video);
    void CopyBackingStore(QImage& image, const QRect& area);
    static bool DrawVideo(const VideoTarget& target, QImage& image, const QRect& where,
                          uint64_t* drawnPresent = nullptr);
    void ReportPlacement();
    void OnStateChanged(Qt::WindowStates states);
    // The window that gets mouse input at `global`, and the point in its client coordinates.
    HWND MouseTarget(const QPoint& local, const QPoint& global, POINT* client) const;
    HWND KeyTarget() const;
    bool IsPopup() const;
    void Key(QKeyEvent* e, bool down);
    void InputMethod(QInputMethodEvent* e);
    void AnswerInputMethodQuery(QInputMethodQueryEvent* e);

    const HWND m_hwnd;
    QBackingStore m_store;
    bool m_syncing = false;
    bool m_perPixelAlpha = false;
    bool m_grabbing = false;
    // The X server shows the picture given for the window's map until the window shows its own.
    bool m_mapPicture = false;
    // Shown or restored by us and not yet exposed since; an activation asked meanwhile waits
    // for the map to show the window.
    bool m_mapping = false;
    bool m_activateWhenShown = false;
    // Where the picture was last drawn.
    QRect m_shownPicture;
    // Another key went down while Alt was held: Alt's release is then WM_KEYUP, not WM_SYSKEYUP.
    bool m_altChord = false;
    // Double clicks are ours to find (CS_DBLCLKS): the last press, its button, place and time.
    Qt::MouseButton m_lastButton = Qt::NoButton;
    QPoint m_lastPress;
    ulong m_lastPressTime = 0;
    QTimer m_hover;
    QPoint m_hoverPoint;
};

} // namespace plat::qt
