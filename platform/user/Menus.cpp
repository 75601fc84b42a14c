// Menus as a table of handles to item lists; submenus are menus of their own, destroyed with
// the menu that holds them.

#include <platform/menus.h>

#include <atomic>
#include <map>
#include <mutex>
#include <unordered_map>

namespace {

// Menus are built item by item or from registered templates, then read back, edited or shown
// through handles that are only keys into one shared table. A single non-recursive mutex guards
// that table: the public calls take it, while the lookup and destroy helpers expect it to be held
// already. Building from a template therefore runs without the lock and goes through the public
// append call. Showing a menu is left to a tracker callback, whose chosen id is either returned or
// posted to the owner window.
struct Item {
    UINT flags;
    UINT id;
    std::wstring text;
    HMENU submenu;
};

struct Menus {
    std::mutex lock;
    // Only counts up, so a destroyed menu's handle is not given out again and a stale one fails
    // the lookup.
    uintptr_t next = 0x5000;
    std::unordered_map<HMENU, std::vector<Item>> menus;
    std::map<UINT, std::vector<plat::MenuTemplateItem>> resources;
};

// Allocated once and not deleted, so menu calls made during static destruction still find a live
// table.
Menus& Table() {
    static Menus* table = new Menus;
    return *table;
}

std::atomic<plat::MenuTracker> g_tracker{nullptr};

HMENU NewMenu() {
    Menus& t = Table();
    std::lock_guard lock(t.lock);
    auto menu = reinterpret_cast<HMENU>(t.next++);
    // Indexing inserts an empty list; without it the new handle would count as unknown.
    t.menus[menu];
    return menu;
}

// Call without the lock, since NewMenu and AppendMenuW each take it. A child is built before it is
// appended, because AppendMenuW refuses a submenu that is not yet in the table.
HMENU Build(const std::vector<plat::MenuTemplateItem>& items) {
    HMENU menu = NewMenu();
    for (const auto& item : items) {
        if (!item.children.empty())
            AppendMenuW(menu, item.flags | MF_POPUP,
                        reinterpret_cast<UINT_PTR>(Build(item.children)), item.text.c_str());
        else
            AppendMenuW(menu, item.flags, item.id, item.text.c_str());
    }
    return menu;
}

// The index of an item by command id (searching submenus) or position; the menu that holds it.
bool Locate(HMENU menu, UINT item, UINT flags, HMENU* holder, size_t* index) {
    // The caller holds the lock, also through the recursion.
    auto& menus = Table().menus;
    auto it = menus.find(menu);
    if (it == menus.end())
        return false;
    auto& items = it->second;
    if (flags & MF_BYPOSITION) {
        if (item >= items.size())
            return false;
        *holder = menu;
        *index = item;
        return true;
    }
    // Depth-first by command id, so the first match wins when ids repeat. A popup item is not
    // matched itself, only searched.
    for (size_t i = 0; i < items.size(); ++i) {
        if (!(items[i].flags & MF_POPUP) && items[i].id == item) {
            *holder = menu;
            *index = i;
            return true;
        }
        if ((items[i].flags & MF_POPUP) && Locate(items[i].submenu, item, flags, holder, index))
            return true;
    }
    return false;
}

void DestroyLocked(HMENU menu) {
    auto& menus = Table().menus;
    auto it = menus.find(menu);
    if (it == menus.end())
        return;
    // The entry leaves the table before its submenus are visited, so a menu that contains itself
    // ends the recursion.
    std::vector<Item> items = std::move(it->second);
    menus.erase(it);
    for (const auto& item : items)
        if (item.submenu)
            DestroyLocked(item.submenu);
}

} // namespace

namespace plat {

void RegisterMenuResource(UINT id, std::vector<MenuTemplateItem> items) {
    Menus& t = Table();
    std::lock_guard lock(t.lock);
    t.resources[id] = std::move(items);
}

// Returns a copy, so callers can walk the items without the lock; an unknown menu gives an empty
// list.
std::vector<MenuItemView> MenuItems(HMENU menu) {
    Menus& t = Table();
    std::lock_guard lock(t.lock);
    std::vector<MenuItemView> out;
    auto it = t.menus.find(menu);
    if (it != t.menus.end())
        for (const auto& item : it->second)
            out.push_back(MenuItemView{item.flags, item.id, item.text, item.submenu});
    return out;
}

void SetMenuTracker(MenuTracker tracker) {
    g_tracker.store(tracker);
}

} // namespace plat

HMENU CreatePopupMenu() {
    return NewMenu();
}

HMENU CreateMenu() {
    return NewMenu();
}

BOOL DestroyMenu(HMENU menu) {
    Menus& t = Table();
    std::lock_guard lock(t.lock);
    if (!t.menus.count(menu))
        return FALSE;
    DestroyLocked(menu);
    return TRUE;
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text) {
    Menus& t = Table();
    std::lock_guard lock(t.lock);
    auto it = t.menus.find(menu);
    if (it == t.menus.end())
        return FALSE;
    // With MF_POPUP the id argument carries the submenu's handle, and the stored id becomes 0.
    HMENU submenu = (flags & MF_POPUP) ? reinterpret_cast<HMENU>(id) : nullptr;
    if (submenu && !t.menus.count(submenu))
        return FALSE;
    it->second.push_back(Item{static_cast<UINT>(flags), submenu ? 0u : static_cast<UINT>(id),
                              (flags & MF_SEPARATOR) || !text ? std::wstring() : text, submenu});
    return TRUE;
}

HMENU LoadMenuW(HINSTANCE, LPCWSTR name) {
    auto id = static_cast<UINT>(reinterpret_cast<uintptr_t>(name));
    std::vector<plat::MenuTemplateItem> items;
    {
        Menus& t = Table();
        std::lock_guard lock(t.lock);
        auto it = t.resources.find(id);
        // The whole pointer value is tested, as a string pointer cut to 32 bits could equal a
        // registered id.
        if (reinterpret_cast<uintptr_t>(name) > 0xFFFF || it == t.resources.end()) {
            SetLastError(1814); // ERROR_RESOURCE_NAME_NOT_FOUND
            return nullptr;
        }
        items = it->second;
    }
    // A menu resource is a menu bar: its popups are what GetSubMenu hands out.
    return Build(items);
}

HMENU GetSubMenu(HMENU menu, int position) {
    auto items = plat::MenuItems(menu);
    if (position < 0 || static_cast<size_t>(position) >= items.size())
        return nullptr;
    return items[size_t(position)].submenu;
}

BOOL DeleteMenu(HMENU menu, UINT item, UINT flags) {
    Menus& t = Table();
    std::lock_guard lock(t.lock);
    HMENU holder = nullptr;
    size_t index = 0;
    if (!Locate(menu, item, flags, &holder, &index))
        return FALSE;
    // By command id the holder may be a nested submenu rather than the menu passed in.
    auto& items = t.menus[holder];
    HMENU submenu = items[index].submenu;
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(index));
    if (submenu)
        DestroyLocked(submenu);
    return TRUE;
}

int GetMenuItemCount(HMENU menu) {
    Menus& t = Table();
    std::lock_guard lock(t.lock);
    auto it = t.menus.find(menu);
    // Gives -1 for an unknown menu and 0 for an empty one; TrackPopupMenu relies on the
    // difference.
    return it == t.menus.end() ? -1 : static_cast<int>(it->second.size());
}

UINT GetMenuItemID(HMENU menu, int position) {
    auto items = plat::MenuItems(menu);
    if (position < 0 || static_cast<size_t>(position) >= items.size() ||
        items[size_t(position)].submenu)
        return static_cast<UINT>(-1);
    return items[size_t(position)].id;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    if (GetMenuItemCount(menu) < 0)
        return FALSE;
    plat::MenuTracker tracker = g_tracker.load();
    // Runs without the table lock, so the tracker can call MenuItems. With no tracker the result
    // is 0, as if nothing was chosen.
    UINT chosen = tracker ? tracker(menu, POINT{x, y}, owner) : 0;
    // Choosing id 42 returns 42 here and posts nothing; without this flag 42 is posted as
    // WM_COMMAND and the call returns TRUE.
    if (flags & TPM_RETURNCMD)
        return static_cast<BOOL>(chosen);
    if (chosen && !(flags & TPM_NONOTIFY))
        PostMessageW(owner, WM_COMMAND, chosen, 0);
    return TRUE;
}
