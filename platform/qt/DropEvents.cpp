/*
 * Turns Qt's drag events over a window into calls on the IDropTarget registered for it, and the
 * effect the target picks into Qt's answer. HandleDragEvent is the way in: an enter, or a move
 * over a window other than the current one, ends the former drag, copies the mime data into a
 * MimeDataObject and calls DragEnter; later moves call DragOver. The window and its copy are kept
 * between events in the one Drag that Current returns. A drop goes through when its window is the
 * one entered.
 */
#include "DropEvents.h"

#include "InputMessages.h"

#include <platform/dragdrop.h>
#include <platform/user_display.h>

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWindow>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace plat::qt {
namespace {

// A copy of what is dragged, taken when the drag enters: local files (CF_HDROP) and text
// (CF_UNICODETEXT). Each GetData hands out a new block.
class MimeDataObject final : public IDataObject {
public:
    explicit MimeDataObject(const QMimeData* mime) {
        if (!mime)
            return;
        for (const QUrl& url : mime->urls()) {
            if (url.isLocalFile())
                m_files.push_back(ToWide(url.toLocalFile()));
        }
        if (mime->hasText())
            m_text = ToWide(mime->text());
        // Kept apart from the string so that an empty text is still offered; GetData then hands
        // out just the terminator.
        m_hasText = mime->hasText();
    }

    HRESULT QueryGetData(const FORMATETC* format) override {
        if (!format || !(format->tymed & TYMED_HGLOBAL) || format->dwAspect != DVASPECT_CONTENT)
            return DV_E_FORMATETC;
        if (format->cfFormat == CF_HDROP && !m_files.empty())
            return S_OK;
        if (format->cfFormat == CF_UNICODETEXT && m_hasText)
            return S_OK;
        return DV_E_FORMATETC;
    }

    HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) override {
        if (!medium)
            return E_INVALIDARG;
        *medium = STGMEDIUM{};
        // Settles a null format too, and leaves two formats possible, so the else below can only
        // mean text.
        if (QueryGetData(format) != S_OK)
            return DV_E_FORMATETC;
        HGLOBAL block = nullptr;
        if (format->cfFormat == CF_HDROP) {
            std::vector<const wchar_t*> names;
            for (const std::wstring& file : m_files)
                names.push_back(file.c_str());
            block = plat::MakeHDrop(names.data(), names.size());
        } else {
            // The terminator is counted: "ab" takes three wchar_t.
            const size_t bytes = (m_text.size() + 1) * sizeof(wchar_t);
            block = GlobalAlloc(GHND, bytes);
            if (void* p = GlobalLock(block)) {
                std::memcpy(p, m_text.c_str(), bytes);
                GlobalUnlock(block);
            }
        }
        if (!block)
            return E_OUTOFMEMORY;
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = block;
        return S_OK;
    }

private:
    std::vector<std::wstring> m_files;
    std::wstring m_text;
    bool m_hasText = false;
};

// The drag in progress over one of our windows (there is one pointer).
struct Drag {
    HWND hwnd = nullptr;
    // The target holds a bare pointer to this from DragEnter on, so it is released only after
    // DragLeave or Drop has returned.
    std::unique_ptr<MimeDataObject> data;
};
Drag& Current() {
    static Drag drag;
    return drag;
}

DWORD EffectsOf(Qt::DropActions actions) {
    DWORD effects = DROPEFFECT_NONE;
    if (actions & Qt::CopyAction)
        effects |= DROPEFFECT_COPY;
    if (actions & Qt::MoveAction)
        effects |= DROPEFFECT_MOVE;
    if (actions & Qt::LinkAction)
        effects |= DROPEFFECT_LINK;
    return effects;
}

// Of several effects the first match wins, copy before move before link: DROPEFFECT_COPY |
// DROPEFFECT_MOVE gives CopyAction.
Qt::DropAction ActionOf(DWORD effect) {
    if (effect & DROPEFFECT_COPY)
        return Qt::CopyAction;
    if (effect & DROPEFFECT_MOVE)
        return Qt::MoveAction;
    if (effect & DROPEFFECT_LINK)
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

POINTL ScreenPoint(HWND hwnd, const QPointF& local) {
    POINT p{static_cast<LONG>(local.x()), static_cast<LONG>(local.y())};
    ClientToScreen(hwnd, &p);
    return POINTL{p.x, p.y};
}

void Answer(QDropEvent* e, DWORD effect) {
    if (effect == DROPEFFECT_NONE) {
        e->setDropAction(Qt::IgnoreAction);
        e->ignore();
        return;
    }
    e->setDropAction(ActionOf(effect));
    e->accept();
}

// A null window means no drag, so a call when idle does nothing. The state is cleared even when
// the window no longer has a target to tell.
void Leave() {
    Drag& drag = Current();
    if (!drag.hwnd)
        return;
    if (IDropTarget* target = DropTargetOf(drag.hwnd))
        target->DragLeave();
    drag.hwnd = nullptr;
    drag.data.reset();
}

} // namespace

bool HandleDragEvent(HWND hwnd, QEvent* e) {
    Drag& drag = Current();
    switch (e->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* move = static_cast<QDragMoveEvent*>(e);
        IDropTarget* target = DropTargetOf(hwnd);
        if (!target) {
            move->ignore();
            return true;
        }
        const DWORD keys = static_cast<DWORD>(MouseKeyFlags(move->buttons(), move->modifiers()));
        // Goes in as the effects the source allows and comes back as the target's choice.
        DWORD effect = EffectsOf(move->possibleActions());
        const POINTL point = ScreenPoint(hwnd, move->position());
        // A move can be the first event a target hears, for instance when it was registered with
        // the pointer already over the window; it must get DragEnter before any DragOver.
        if (e->type() == QEvent::DragEnter || drag.hwnd != hwnd) {
            Leave();
            drag.hwnd = hwnd;
            drag.data = std::make_unique<MimeDataObject>(move->mimeData());
            target->DragEnter(drag.data.get(), keys, point, &effect);
        } else {
            target->DragOver(keys, point, &effect);
        }
        Answer(move, effect);
        // Moves keep coming while the target refuses, so a change of keys or place is heard.
        if (effect == DROPEFFECT_NONE)
            move->ignore(QRect());
        return true;
    }
    case QEvent::DragLeave:
        // A leave from a window that is no longer the current one must not end the drag begun over
        // another.
        if (drag.hwnd == hwnd)
            Leave();
        e->accept();
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(e);
        IDropTarget* target = DropTargetOf(hwnd);
        if (!target || drag.hwnd != hwnd) {
            drop->ignore();
            return true;
        }
        const DWORD keys = static_cast<DWORD>(MouseKeyFlags(drop->buttons(), drop->modifiers()));
        DWORD effect = EffectsOf(drop->possibleActions());
        MimeDataObject data(drop->mimeData());
        target->Drop(&data, keys, ScreenPoint(hwnd, drop->position()), &effect);
        // Cleared here and not through Leave: Drop already ends the drag for the target, which
        // must not get DragLeave as well.
        drag.hwnd = nullptr;
        drag.data.reset();
        Answer(drop, effect);
        return true;
    }
    default:
        return false;
    }
}

} // namespace plat::qt
