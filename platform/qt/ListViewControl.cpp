// Report-style list views: a QTreeWidget without a tree, with columns, item parameters, the
// selection and, with LVS_EX_CHECKBOXES, a check box per item (state image 1 unchecked, 2
// checked). A change of an item's check or selection is LVN_ITEMCHANGED to the dialog.

#include "ControlAdapter.h"

#include <QHeaderView>
#include <QTreeWidget>

namespace plat::qt {
namespace {

constexpr int kParamRole = Qt::UserRole;
constexpr int kStateRole = Qt::UserRole + 1; // the state last reported

// State image indexes sit in bits 12 to 15, so unchecked is 0x1000 and checked is 0x2000.
constexpr UINT kUnchecked = INDEXTOSTATEIMAGEMASK(1);
constexpr UINT kChecked = INDEXTOSTATEIMAGEMASK(2);

// Item parameters and the last reported state live in the data of column 0, so they go with the
// item when rows shift or are deleted. Changes by the user and by the methods here both arrive
// through the tree's signals at Report, which decides whether the dialog hears of them.
class ListViewControl final : public ControlAdapter {
public:
    ListViewControl(HWND hwnd, DWORD style) : ControlAdapter(hwnd) {
        m_tree.setRootIsDecorated(false);
        m_tree.setColumnCount(0);
        m_tree.setSelectionMode((style & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                                        : QAbstractItemView::ExtendedSelection);
        m_tree.setSelectionBehavior(QAbstractItemView::SelectRows);
        // This signal also comes for new text and for the roles stored here; Report drops those
        // because the state has not changed.
        QObject::connect(&m_tree, &QTreeWidget::itemChanged,
                         [this](QTreeWidgetItem* item, int) { Report(item); });
        // The signal does not say which rows changed, so each one is compared with its last
        // reported state.
        QObject::connect(&m_tree, &QTreeWidget::itemSelectionChanged, [this] {
            for (int i = 0; i < m_tree.topLevelItemCount(); ++i)
                Report(m_tree.topLevelItem(i));
        });
    }
    QWidget* Widget() override { return &m_tree; }

    // An index past the end appends: 9 with two columns present gives 2. A negative width leaves
    // the section's size alone.
    int InsertColumn(int index, const std::wstring& text, int width) override {
        if (index < 0)
            return -1;
        const int at = std::min(index, static_cast<int>(m_columns.size()));
        m_columns.insert(m_columns.begin() + at, ToQt(text));
        m_tree.setColumnCount(static_cast<int>(m_columns.size()));
        m_tree.setHeaderLabels(m_columns);
        if (width >= 0)
            m_tree.header()->resizeSection(at, width);
        return at;
    }
    // A negative index or one past the end appends: with three rows, -1 and 7 both give 3.
    int InsertItem(int index, const std::wstring& text, LPARAM param) override {
        const int count = m_tree.topLevelItemCount();
        const int at = index < 0 || index > count ? count : index;
        auto* item = new QTreeWidgetItem;
        m_quiet = true;
        item->setText(0, ToQt(text));
        item->setData(0, kParamRole, QVariant::fromValue<qlonglong>(param));
        if (m_exStyle & LVS_EX_CHECKBOXES)
            item->setCheckState(0, Qt::Unchecked);
        // The tree owns the item from here on.
        m_tree.insertTopLevelItem(at, item);
        // Without this starting value the first Report would read 0 and, with check boxes on,
        // announce a change to 0x1000 that nobody made.
        item->setData(0, kStateRole, QVariant::fromValue<uint>(State(item)));
        m_quiet = false;
        return at;
    }
    // Column 0 is accepted even while the list has no columns.
    bool SetItemText(int index, int sub, const std::wstring& text) override {
        QTreeWidgetItem* item = Item(index);
        if (!item || sub < 0 || sub >= std::max(1, m_tree.columnCount()))
            return false;
        item->setText(sub, ToQt(text));
        return true;
    }
    // A column without text gives an empty string; only a missing item or a negative column gives
    // nullopt.
    std::optional<std::wstring> SubItemText(int index, int sub) const override {
        const QTreeWidgetItem* item = Item(index);
        if (!item || sub < 0)
            return std::nullopt;
        return FromQt(item->text(sub));
    }
    std::optional<LPARAM> ItemParam(int index) const override {
        const QTreeWidgetItem* item = Item(index);
        if (!item)
            return std::nullopt;
        return static_cast<LPARAM>(item->data(0, kParamRole).toLongLong());
    }
    bool SetItemParam(int index, LPARAM param) override {
        QTreeWidgetItem* item = Item(index);
        if (item)
            item->setData(0, kParamRole, QVariant::fromValue<qlonglong>(param));
        return item != nullptr;
    }
    bool DeleteItem(int index) override {
        if (!Item(index))
            return false;
        // takeTopLevelItem gives ownership to the caller, hence the delete.
        delete m_tree.takeTopLevelItem(index);
        return true;
    }
    bool DeleteAllItems() override {
        m_tree.clear();
        return true;
    }
    int ItemCount() const override { return m_tree.topLevelItemCount(); }
    UINT ItemState(int index, UINT mask) const override {
        const QTreeWidgetItem* item = Item(index);
        return item ? State(item) & mask : 0;
    }
    // Only the parts named in `mask` change. m_quiet is not set, so a real change is reported just
    // as one by the user is. A state image other than 2 unchecks the box.
    bool SetItemState(int index, UINT state, UINT mask) override {
        QTreeWidgetItem* item = Item(index);
        if (!item)
            return false;
        if (mask & LVIS_SELECTED)
            item->setSelected(state & LVIS_SELECTED);
        if ((mask & LVIS_STATEIMAGEMASK) && (m_exStyle & LVS_EX_CHECKBOXES))
            item->setCheckState(0, (state & LVIS_STATEIMAGEMASK) == kChecked ? Qt::Checked
                                                                             : Qt::Unchecked);
        return true;
    }
    // The search begins after `start`, so -1 includes row 0. LVNI_SELECTED is the one flag heeded;
    // without it the next row is returned.
    int NextItem(int start, UINT flags) const override {
        for (int i = std::max(start + 1, 0); i < m_tree.topLevelItemCount(); ++i) {
            if (!(flags & LVNI_SELECTED) || m_tree.topLevelItem(i)->isSelected())
                return i;
        }
        return -1;
    }
    DWORD SetExtendedStyle(DWORD mask, DWORD style) override {
        const DWORD old = m_exStyle;
        // Bits outside `mask` stay: 0x21 with mask and style 0x04 becomes 0x25.
        m_exStyle = (m_exStyle & ~mask) | (style & mask);
        m_tree.setAllColumnsShowFocus(m_exStyle & LVS_EX_FULLROWSELECT);
        // Runs only when the check box bit flips, since it resets each item to unchecked; earlier
        // checks are not remembered.
        if ((m_exStyle ^ old) & LVS_EX_CHECKBOXES) {
            m_quiet = true;
            for (int i = 0; i < m_tree.topLevelItemCount(); ++i) {
                QTreeWidgetItem* item = m_tree.topLevelItem(i);
                if (m_exStyle & LVS_EX_CHECKBOXES)
                    item->setCheckState(0, Qt::Unchecked);
                else
                    item->setData(0, Qt::CheckStateRole, QVariant());
                // The state image bits come or go with the style, so the reported state is
                // renewed: a selected row goes from 0x0002 to 0x1002 without a notification.
                item->setData(0, kStateRole, QVariant::fromValue<uint>(State(item)));
            }
            m_quiet = false;
        }
        return old;
    }
    DWORD ExtendedStyle() const override { return m_exStyle; }

private:
    QTreeWidgetItem* Item(int index) const {
        return index >= 0 && index < m_tree.topLevelItemCount() ? m_tree.topLevelItem(index)
                                                                : nullptr;
    }
    // Builds the Win32 state from what Qt holds: a selected, checked row is 0x2002. With check
    // boxes off the state image bits stay 0.
    UINT State(const QTreeWidgetItem* item) const {
        UINT state = item->isSelected() ? LVIS_SELECTED : 0;
        if (m_exStyle & LVS_EX_CHECKBOXES)
            state |= item->checkState(0) == Qt::Checked ? kChecked : kUnchecked;
        return state;
    }
    // LVN_ITEMCHANGED when the item's state differs from the one last reported.
    void Report(QTreeWidgetItem* item) {
        if (m_quiet || !item)
            return;
        const UINT now = State(item);
        const UINT before = item->data(0, kStateRole).toUInt();
        if (now == before)
            return;
        // Stored before Notify, so that a change the dialog makes while handling the message is
        // compared with this state and not with the old one.
        item->setData(0, kStateRole, QVariant::fromValue<uint>(now)); // re-enters quietly
        NMLISTVIEW nm{};
        nm.hdr.code = LVN_ITEMCHANGED;
        nm.iItem = m_tree.indexOfTopLevelItem(item);
        // Both fields carry the whole state, not just the changed bits: checking a selected row
        // gives 0x1002 as old and 0x2002 as new.
        nm.uNewState = now;
        nm.uOldState = before;
        nm.uChanged = LVIF_STATE;
        nm.lParam = static_cast<LPARAM>(item->data(0, kParamRole).toLongLong());
        Notify(&nm.hdr);
    }

    QTreeWidget m_tree;
    // Kept here because the header labels are set again as a whole on each insertion.
    QStringList m_columns;
    DWORD m_exStyle = 0;
    // Holds Report back while items are set up. It is a flag and not a count: a nested section
    // would lift it for the outer one too.
    bool m_quiet = false;
};

} // namespace

std::unique_ptr<ControlAdapter> MakeListView(HWND hwnd, DWORD style) {
    return std::make_unique<ListViewControl>(hwnd, style);
}

} // namespace plat::qt
