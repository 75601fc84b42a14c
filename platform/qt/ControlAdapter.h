// A standard control as a Qt widget: the typed operations that the control messages come down to
// (ControlMessages.cpp unpacks each message once and calls one of them). An operation a control
// does not have answers as Win32 answers such a message: failure or nothing.
#pragma once

#include <platform/dialogs.h>

#include <QWidget>

#include <memory>
#include <optional>
#include <string>

namespace plat::qt {

class ControlAdapter {
public:
    explicit ControlAdapter(HWND hwnd) : m_hwnd(hwnd) {}
    virtual ~ControlAdapter() = default;
    ControlAdapter(const ControlAdapter&) = delete;
    ControlAdapter& operator=(const ControlAdapter&) = delete;

    virtual QWidget* Widget() = 0;
    HWND Hwnd() const { return m_hwnd; }

    // ---- Text (WM_SETTEXT/WM_GETTEXT); null: the window's own title ----
    virtual bool SetText(const std::wstring&) { return false; }
    virtual std::optional<std::wstring> Text() const { return std::nullopt; }

    // ---- Edits: read-only or editable (EM_SETREADONLY) ----
    virtual bool SetReadOnly(bool) { return false; }

    // ---- Buttons ----
    virtual int Check() const { return BST_UNCHECKED; }
    virtual void SetCheck(int) {}
    virtual void Click() {}

    // ---- Drop-down lists: -1 (CB_ERR) where an index is wrong ----
    virtual int InsertString(int, const std::wstring&) { return CB_ERR; }
    virtual int DeleteString(int) { return CB_ERR; }
    virtual void ResetContent() {}
    virtual int Count() const { return CB_ERR; }
    virtual int CurSel() const { return CB_ERR; }
    virtual int SetCurSel(int) { return CB_ERR; }
    virtual std::optional<LPARAM> ItemData(int) const { return std::nullopt; }
    virtual bool SetItemData(int, LPARAM) { return false; }
    virtual std::optional<std::wstring> ItemText(int) const { return std::nullopt; }

    // ---- List views ----
    virtual int InsertColumn(int, const std::wstring&, int) { return -1; }
    virtual int InsertItem(int, const std::wstring&, LPARAM) { return -1; }
    virtual bool SetItemText(int, int, const std::wstring&) { return false; }
    virtual std::optional<std::wstring> SubItemText(int, int) const { return std::nullopt; }
    virtual std::optional<LPARAM> ItemParam(int) const { return std::nullopt; }
    virtual bool SetItemParam(int, LPARAM) { return false; }
    virtual bool DeleteItem(int) { return false; }
    virtual bool DeleteAllItems() { return false; }
    virtual int ItemCount() const { return 0; }
    // LVIS_SELECTED and the state image (1 unchecked, 2 checked) in LVIS_STATEIMAGEMASK.
    virtual UINT ItemState(int, UINT) const { return 0; }
    virtual bool SetItemState(int, UINT, UINT) { return false; }
    virtual int NextItem(int, UINT) const { return -1; }
    virtual DWORD SetExtendedStyle(DWORD, DWORD) { return 0; }
    virtual DWORD ExtendedStyle() const { return 0; }

    // ---- Progress bars ----
    virtual std::pair<int, int> Range() const { return {0, 0}; }
    virtual void SetRange(int, int) {}
    virtual int Pos() const { return 0; }
    virtual void SetPos(int) {}
    virtual int Step() const { return 0; }
    virtual void SetStep(int) {}

    // ---- Date and time pickers ----
    virtual std::optional<SYSTEMTIME> Time() const { return std::nullopt; }
    virtual bool SetTime(const SYSTEMTIME&) { return false; }

protected:
    // What the control tells its dialog: WM_COMMAND with a notification code, or WM_NOTIFY.
    void Command(int code) const;
    LRESULT Notify(NMHDR* header) const;

private:
    const HWND m_hwnd;
};

// The adapter of a control window (null for other windows).
ControlAdapter* AdapterOf(HWND hwnd);
// When `hwnd` is a control and its dialog has the window system's focus: its widget takes it.
void FocusControlWidget(HWND hwnd);
// The window system's focus went to `window` (a peer, or a widget's window inside one). The
// focused control's widget has it: that widget becomes the toolkit's active window (the toolkit
// makes none active for a widget hosted in a peer, which is no widget) and its focus widget gets
// the focus. Any other window of a dialog hands it on to the focused control's widget, so that
// keys reach it.
void FollowFocusWindow(QWindow* window);
// Answers a control message through the adapter's typed operations; false for a message that is
// not a control message.
bool HandleControlMessage(ControlAdapter& control, UINT message, WPARAM wParam, LPARAM lParam,
                          LRESULT* result);

// The adapters, made on WM_CREATE from the window's styles.
std::unique_ptr<ControlAdapter> MakeStatic(HWND hwnd, DWORD style);
std::unique_ptr<ControlAdapter> MakeButton(HWND hwnd, DWORD style);
std::unique_ptr<ControlAdapter> MakeEdit(HWND hwnd, DWORD style);
std::unique_ptr<ControlAdapter> MakeComboBox(HWND hwnd, DWORD style);
std::unique_ptr<ControlAdapter> MakeListView(HWND hwnd, DWORD style);
std::unique_ptr<ControlAdapter> MakeProgress(HWND hwnd, DWORD style);
std::unique_ptr<ControlAdapter> MakeDateTime(HWND hwnd, DWORD style);
std::unique_ptr<ControlAdapter> MakeFolderTree(HWND hwnd, DWORD style); // "SysTreeView32"

// Registers the control classes (once; on the GUI thread after the QApplication exists).
void RegisterStandardControls();

// Converts between our text and Qt's.
QString ToQt(const std::wstring& text);
std::wstring FromQt(const QString& text);

} // namespace plat::qt
