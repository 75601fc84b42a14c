// Edit controls: a line edit, or a plain text edit for ES_MULTILINE (CR LF outside, LF inside).

#include "ControlAdapter.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>

namespace plat::qt {
namespace {

class LineEditControl final : public ControlAdapter {
public:
    LineEditControl(HWND hwnd, DWORD style) : ControlAdapter(hwnd) {
        m_edit.setReadOnly(style & ES_READONLY);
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

private:
    QLineEdit m_edit;
};

class MultilineEditControl final : public ControlAdapter {
public:
    MultilineEditControl(HWND hwnd, DWORD style) : ControlAdapter(hwnd) {
        m_edit.setReadOnly(style & ES_READONLY);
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
