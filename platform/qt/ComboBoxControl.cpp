// Drop-down lists: a QComboBox whose items carry the caller's item data. A choice the user makes
// is CBN_SELCHANGE to the dialog; CB_SETCURSEL sends nothing, as in Win32.

#include "ControlAdapter.h"

#include <QComboBox>

namespace plat::qt {
namespace {

// The role under which QComboBox::insertItem stores its user data, so the 0 given at insertion is
// what ItemData reads until SetItemData replaces it.
constexpr int kDataRole = Qt::UserRole;

class ComboBoxControl final : public ControlAdapter {
public:
    ComboBoxControl(HWND hwnd, DWORD style) : ControlAdapter(hwnd) {
        // CBS_DROPDOWNLIST (3) contains the bit of CBS_DROPDOWN (2), so testing that bit alone
        // would make plain lists editable too. Masked with 3, only an exact 2 passes.
        m_combo.setEditable((style & CBS_DROPDOWNLIST) == CBS_DROPDOWN);
        // `activated` comes only from the user's choice; currentIndexChanged would also fire for
        // SetCurSel and for insertions.
        QObject::connect(&m_combo, &QComboBox::activated, [this](int) { Command(CBN_SELCHANGE); });
    }
    QWidget* Widget() override { return &m_combo; }
    bool SetText(const std::wstring& text) override {
        if (m_combo.isEditable())
            m_combo.setEditText(ToQt(text));
        // True even when the list is not editable and the text was ignored.
        return true;
    }
    std::optional<std::wstring> Text() const override { return FromQt(m_combo.currentText()); }

    int InsertString(int index, const std::wstring& text) override {
        // With three items, -1 and 3 both append at index 3, while 4 is refused.
        if (index < -1 || index > m_combo.count())
            return CB_ERR;
        const int at = index == -1 ? m_combo.count() : index;
        m_combo.insertItem(at, ToQt(text), QVariant::fromValue<qlonglong>(0));
        // Qt selects the first item put into an empty list. This undoes it, also after
        // ResetContent; later insertions leave the selection to Qt.
        if (m_combo.currentIndex() != -1 && m_combo.count() == 1)
            m_combo.setCurrentIndex(-1); // a new list has no selection
        return at;
    }
    int DeleteString(int index) override {
        if (!Valid(index))
            return CB_ERR;
        m_combo.removeItem(index);
        // The number of items left, so 0 after the last one went is a success.
        return m_combo.count();
    }
    void ResetContent() override { m_combo.clear(); }
    int Count() const override { return m_combo.count(); }
    int CurSel() const override { return m_combo.currentIndex(); }
    int SetCurSel(int index) override {
        if (!Valid(index)) {
            // A wrong index clears the selection as well as failing, so -1 is the way to select
            // nothing although it returns CB_ERR.
            m_combo.setCurrentIndex(-1);
            return CB_ERR;
        }
        m_combo.setCurrentIndex(index);
        return index;
    }
    // An empty result keeps a wrong index apart from stored data that happens to equal CB_ERR.
    std::optional<LPARAM> ItemData(int index) const override {
        if (!Valid(index))
            return std::nullopt;
        return static_cast<LPARAM>(m_combo.itemData(index, kDataRole).toLongLong());
    }
    bool SetItemData(int index, LPARAM data) override {
        if (!Valid(index))
            return false;
        // Stored as 64 bits, so a pointer passed as item data comes back whole.
        m_combo.setItemData(index, QVariant::fromValue<qlonglong>(data), kDataRole);
        return true;
    }
    std::optional<std::wstring> ItemText(int index) const override {
        if (!Valid(index))
            return std::nullopt;
        return FromQt(m_combo.itemText(index));
    }

private:
    bool Valid(int index) const { return index >= 0 && index < m_combo.count(); }

    QComboBox m_combo;
};

} // namespace

std::unique_ptr<ControlAdapter> MakeComboBox(HWND hwnd, DWORD style) {
    return std::make_unique<ComboBoxControl>(hwnd, style);
}

} // namespace plat::qt
