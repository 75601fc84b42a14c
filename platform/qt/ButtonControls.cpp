// Static texts, push buttons, check boxes, radio buttons and group boxes.

#include "ControlAdapter.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace plat::qt {

// Unchecks the other automatic radio buttons of `hwnd`'s group (ControlClasses.cpp).
void UncheckGroupRadios(HWND hwnd);
bool IsAutoRadio(HWND hwnd);

namespace {

class StaticControl final : public ControlAdapter {
public:
    StaticControl(HWND hwnd, DWORD style) : ControlAdapter(hwnd) {
        // Only the two alignment bits count. SS_CENTER is 1 and SS_RIGHT is 2; both 0 and 3 fall
        // through to left.
        const DWORD align = style & (SS_CENTER | SS_RIGHT);
        m_label.setAlignment((align == SS_CENTER  ? Qt::AlignHCenter
                              : align == SS_RIGHT ? Qt::AlignRight
                                                  : Qt::AlignLeft) |
                             Qt::AlignTop);
        m_label.setWordWrap(true);
    }
    QWidget* Widget() override { return &m_label; }
    bool SetText(const std::wstring& text) override {
        m_label.setText(ToQt(text));
        return true;
    }

private:
    QLabel m_label;
};

// Created for a Button window too, but it overrides only the widget and its text: checks and
// clicks keep the base class's empty answers, and it sends no BN_CLICKED.
class GroupBoxControl final : public ControlAdapter {
public:
    using ControlAdapter::ControlAdapter;
    QWidget* Widget() override { return &m_box; }
    bool SetText(const std::wstring& text) override {
        m_box.setTitle(ToQt(text));
        return true;
    }

private:
    QGroupBox m_box;
};

// Push buttons, check boxes and radio buttons: a click is BN_CLICKED to the dialog.
class ButtonControl final : public ControlAdapter {
public:
    // Types other than the four check box and radio button ones become push buttons.
    ButtonControl(HWND hwnd, DWORD type) : ControlAdapter(hwnd) {
        const bool automatic = type == BS_AUTOCHECKBOX || type == BS_AUTORADIOBUTTON;
        if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX)
            m_button = std::make_unique<QCheckBox>();
        else if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON)
            m_button = std::make_unique<QRadioButton>();
        else
            m_button = std::make_unique<QPushButton>();
        m_button->setAutoExclusive(false); // groups are the dialog's (WS_GROUP), not Qt's
        if (auto* push = qobject_cast<QPushButton*>(m_button.get()))
            push->setDefault(type == BS_DEFPUSHBUTTON);
        // Qt has already toggled a checkable button when this runs. Clicking an unchecked
        // BS_CHECKBOX makes it checked, the handler puts back the false in m_manualState, and the
        // dialog then decides on BN_CLICKED whether to check it. An automatic button keeps Qt's
        // toggle.
        QObject::connect(m_button.get(), &QAbstractButton::clicked, [this, automatic](bool) {
            if (!automatic && m_button->isCheckable())
                m_button->setChecked(m_manualState); // only BM_SETCHECK changes a manual button
            if (m_button->isChecked() && IsAutoRadio(Hwnd()))
                UncheckGroupRadios(Hwnd());
            // Sent last and synchronously, so a dialog that reads the buttons in its handler sees
            // this one and its group already settled.
            Command(BN_CLICKED);
        });
    }
    QWidget* Widget() override { return m_button.get(); }
    bool SetText(const std::wstring& text) override {
        m_button->setText(ToQt(text));
        return true;
    }
    int Check() const override {
        return m_button->isCheckable() && m_button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
    }
    // States other than BST_CHECKED, the indeterminate one included, count as unchecked.
    // setChecked does not emit `clicked`, so the dialog gets no BN_CLICKED for a change it made
    // itself.
    void SetCheck(int state) override {
        m_manualState = state == BST_CHECKED;
        if (m_button->isCheckable())
            m_button->setChecked(m_manualState);
    }
    // Takes the same path as the user's click, BN_CLICKED included; Qt ignores it while the button
    // is disabled.
    void Click() override { m_button->click(); }

private:
    std::unique_ptr<QAbstractButton> m_button;
    // The state last given to SetCheck, to which a manual button returns after a click. Clicks
    // never change it.
    bool m_manualState = false;
};

} // namespace

std::unique_ptr<ControlAdapter> MakeStatic(HWND hwnd, DWORD style) {
    return std::make_unique<StaticControl>(hwnd, style);
}

std::unique_ptr<ControlAdapter> MakeButton(HWND hwnd, DWORD style) {
    // The type is a number in the low bits, not a set of flags, so the other style bits must go
    // before it is compared.
    const DWORD type = style & BS_TYPEMASK;
    if (type == BS_GROUPBOX)
        return std::make_unique<GroupBoxControl>(hwnd);
    return std::make_unique<ButtonControl>(hwnd, type);
}

} // namespace plat::qt
