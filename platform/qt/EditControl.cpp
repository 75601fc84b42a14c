// Edit controls: a line edit, or a plain text edit for ES_MULTILINE (CR LF outside, LF inside).
// A read-only edit shows the dialog's face colour behind its text, an editable one the window
// colour, as the window system draws them; EM_SETREADONLY changes both at run time.

#include "ControlAdapter.h"

#include <platform/gdi.h>

#include <QColor>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>

namespace plat::qt {
namespace {

QColor SystemColour(int index) {
    const COLORREF c = GetSysColor(index);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// Read-only (or disabled) text stands on the face colour, editable text on the window colour.
template <typename Edit> void ShowReadOnly(Edit& edit, bool readOnly) {
    edit.setReadOnly(readOnly);
    QPalette palette = edit.palette();
    const QColor face = SystemColour(COLOR_3DFACE);
    const QColor ground = readOnly ? face : SystemColour(COLOR_WINDOW);
    palette.setColor(QPalette::Active, QPalette::Base, ground);
    palette.setColor(QPalette::Inactive, QPalette::Base, ground);
    palette.setColor(QPalette::Disabled, QPalette::Base, face);
    edit.setPalette(palette);
}

class LineEditControl final : public ControlAdapter {
public:
    LineEditControl(HWND hwnd, DWORD style) : ControlAdapter(hwnd) {
        ShowReadOnly(m_edit, style & ES_READONLY);
        if (style & ES_PASSWORD)
            m_edit.setEchoMode(QLineEdit::Password);
        if (style & ES_NUMBER)
            m_edit.setValidator(
                new QRegularExpressionValidator(QRegularExpression("[0-9]*"), &m_edit));
        QObject::connect(&m_edit, &QLineEdit::textChanged, [this] { Command(EN_CHANGE); });
    }
    QWidget* Widget() override { return &m_edit; }
    bool SetText(const std::wstring& text) override {
        m_edit.setText(ToQt(text));
        return true;
    }
    std::optional<std::wstring> Text() const override { return FromQt(m_edit.text()); }
    bool SetReadOnly(bool readOnly) override {
        ShowReadOnly(m_edit, readOnly);
        return true;
    }

private:
    QLineEdit m_edit;
};

class MultilineEditControl final : public ControlAdapter {
public:
    MultilineEditControl(HWND hwnd, DWORD style) : ControlAdapter(hwnd) {
        ShowReadOnly(m_edit, style & ES_READONLY);
        QObject::connect(&m_edit, &QPlainTextEdit::textChanged, [this] { Command(EN_CHANGE); });
    }
    QWidget* Widget() override { return &m_edit; }
    bool SetText(const std::wstring& text) override {
        QString t = ToQt(text);
        t.replace("\r\n", "\n");
        m_edit.setPlainText(t);
        return true;
    }
    std::optional<std::wstring> Text() const override {
        QString t = m_edit.toPlainText();
        t.replace("\n", "\r\n");
        return FromQt(t);
    }
    bool SetReadOnly(bool readOnly) override {
        ShowReadOnly(m_edit, readOnly);
        return true;
    }

private:
    QPlainTextEdit m_edit;
};

} // namespace

std::unique_ptr<ControlAdapter> MakeEdit(HWND hwnd, DWORD style) {
    if (style & ES_MULTILINE)
        return std::make_unique<MultilineEditControl>(hwnd, style);
    return std::make_unique<LineEditControl>(hwnd, style);
}

} // namespace plat::qt
