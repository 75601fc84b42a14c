// The client's trees in an offscreen host: the shapes built from record lists (as tables), the
// first-wins indexes, lookups after deletes and rebuilds, adds, renames and deletes by record id,
// device-state icons, the record copies, and the context menu of each item kind, from the right
// button and from the keyboard.

#include "ui/controls/listbox_support.h"

#include "manager/trees/CDevCamTree.h"
#include "manager/trees/CUserMgrTree.h"
#include "manager/trees/ClientMenus.h"

#include <platform/text.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ZeDiruvu;

// Builds the device tree and the user tree from small record lists and compares the results as
// text. The fixture creates both controls from this layout, and each test fills them through
// BuildDeviceTree or BuildUserTree before it looks up, changes or clicks items. Shape turns a tree
// into a string, so one comparison covers order, nesting, icons and expansion. Menus are not
// shown: RecordMenu stands in as the menu tracker and writes to two static logs, which must be
// cleared before each step that reads them.
const char kLayout[] = R"(<window width="400" height="600"><body crbg="ffffff">
  <devcamtree id="10301" pos="0,0,200,600" itemheight="20"/>
  <usermgrtree id="10302" pos="200,0,400,600" itemheight="20"/>
</body></window>)";

// The name tests count two bytes for each Chinese character in the result, so they need WideToAnsi
// to use a double-byte code page.
std::string Gbk(const wchar_t* text) {
    return plat::WideToAnsi(text);
}

// Zeroes the whole field and copies at most N - 1 bytes, so the field always ends in a zero. The
// cut goes by bytes and could split a double-byte character, so texts that matter must fit.
template <size_t N> void Put(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// A parent of 0 puts the department directly under the root; the other fields stay zero.
DepartItem Depart(int id, int parent, const std::string& name) {
    DepartItem d{};
    d.ID = id;
    d.ParentID = parent;
    Put(d.Name, name);
    return d;
}

// Master = 1 is what sets a device record apart from a channel record in the same list; Channel
// leaves it 0.
DevCamItem Device(int id, int dep, const char* number, const std::string& name, int online = 0) {
    DevCamItem d{};
    d.ID = id;
    d.DepID = dep;
    d.Master = 1;
    d.Online = static_cast<uint8_t>(online);
    Put(d.DevID, number);
    Put(d.Name, name);
    return d;
}

// No department is set: a channel finds its place through the device number alone, and its port
// tells it from the other channels of that device.
DevCamItem Channel(int id, const char* number, int port, const std::string& name, int online = 0) {
    DevCamItem c{};
    c.ID = id;
    c.Port = static_cast<uint8_t>(port);
    c.Online = static_cast<uint8_t>(online);
    Put(c.DevID, number);
    Put(c.Name, name);
    return c;
}

// The admin value decides the icon in the expected shapes: nonzero (7 or 1) gives image 1, zero
// gives image 2.
RoleItem Role(int id, int dep, const std::string& name, int admin) {
    RoleItem r{};
    r.ID = id;
    r.DepID = dep;
    r.AdminRights = admin;
    Put(r.Name, name);
    return r;
}

// The role decides where a user hangs. The department only has to be nonzero: UserShapes has a
// user of department 2 shown under a role of department 1.
UserItem User(int id, int dep, int role, const char* code, const std::string& name) {
    UserItem u{};
    u.ID = id;
    u.DepID = dep;
    u.RoleID = role;
    Put(u.Code, code);
    Put(u.Name, name);
    return u;
}

// The tree as text: "text[image]" per item, children in parentheses, '+' after an expanded item.
std::string Shape(CIndexTree& tree, HTREEITEM parent = TVI_ROOT) {
    std::string out;
    // Walks the siblings in order and recurses into each item that has children, whether it is
    // expanded or not, so collapsed branches are part of the text too. Given another parent, it
    // prints what lies below that item but not the item itself.
    for (HTREEITEM item = tree.GetChildItem(parent); item; item = tree.GetNextSiblingItem(item)) {
        if (!out.empty())
            out += ",";
        CStringW text;
        tree.GetItemText(item, text);
        int image = -1, selected = -1;
        // Only the normal image goes into the text; the selected one is read because the call
        // returns both.
        tree.GetItemImage(item, image, selected);
        out += plat::WideToUtf8(text.GetString()) + "[" + std::to_string(image) + "]";
        if (tree.ItemHasChildren(item))
            out += std::string(tree.IsExpanded(item) ? "+" : "") + "(" + Shape(tree, item) + ")";
    }
    return out;
}

// Static because the menu tracker is a plain function pointer with no room for a test object. The
// log therefore outlives each test and has to be cleared.
std::vector<UINT>& MenuLog() {
    static std::vector<UINT> log;
    return log;
}

// Where each menu was shown, in screen coordinates.
std::vector<POINT>& MenuPoints() {
    static std::vector<POINT> points;
    return points;
}

// Records the commands of the menu shown and chooses nothing.
UINT RecordMenu(HMENU menu, POINT point, HWND) {
    MenuPoints().push_back(point);
    // Each menu starts with a 0, so a menu without items still differs from no menu at all, and a
    // second menu would show up as a second 0.
    MenuLog().push_back(0);
    for (const plat::MenuItemView& item : plat::MenuItems(menu))
        MenuLog().push_back(item.id);
    return 0;
}

class TreesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tree classes must be registered before the layout is opened, since the layout names
        // them by tag and the controls are created from it.
        m_framework.managers.factories->RegisterFactory(CTplDxWindowFactory<CDevCamTree>(), TRUE);
        m_framework.managers.factories->RegisterFactory(CTplDxWindowFactory<CUserMgrTree>(), TRUE);
        listtest::Open(m_host, kLayout);
        devices = static_cast<CDevCamTree*>(m_host.FindChildById(10301));
        users = static_cast<CUserMgrTree*>(m_host.FindChildById(10302));
        // A missing control ends the set-up here, and the test body is then not run with a null
        // tree.
        ASSERT_TRUE(devices && users);
        ASSERT_TRUE(devices->IsKindOf("departtreewnd"));
        ASSERT_TRUE(devices->IsKindOf("indextreectrl"));
        ASSERT_TRUE(users->IsKindOf("treectrl"));
        // Set before any click, so that no real popup opens and waits for a choice.
        plat::SetMenuTracker(&RecordMenu);
        MenuLog().clear();
        MenuPoints().clear();
    }
    // Handles what is still queued while the host and its controls exist; the members are
    // destroyed only after this.
    void TearDown() override { qttest::PumpPending(); }

    // The row counts visible items from the top of an unscrolled tree, and the click goes to its
    // middle: with 20-pixel rows and the top at 0, row 2 is hit at y = 50. The pump afterwards
    // lets queued work finish before the caller reads the log.
    void RightClick(CIndexTree* tree, int row) {
        RECT rc;
        tree->GetWindowRect(&rc);
        int x = rc.left + 30;
        int y = rc.top + row * tree->GetItemHeight() + tree->GetItemHeight() / 2;
        SendMessageW(m_host.m_hWnd, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(x, y));
        SendMessageW(m_host.m_hWnd, WM_RBUTTONUP, 0, MAKELPARAM(x, y));
        qttest::PumpPending();
    }

    // A row of a tree and the menu its item shows: the commands after the title, or none.
    struct MenuCase {
        CIndexTree* tree;
        int row;
        std::vector<UINT> commands; // empty: no menu

        // Gives the log as RecordMenu would write it: {0, commands...} for one menu, and nothing
        // at all when no menu is expected.
        std::vector<UINT> Logged() const {
            if (commands.empty())
                return {};
            std::vector<UINT> logged{0};
            logged.insert(logged.end(), commands.begin(), commands.end());
            return logged;
        }
    };

    // Both trees with an item of every kind, expanded; the menu of each row.
    std::vector<MenuCase> BuildMenuTrees() {
        devices->BuildDeviceTree(
            std::vector<DepartItem>{Depart(1, 0, "A")},
            std::vector<DevCamItem>{Device(10, 1, "T1", "d"), Channel(100, "T1", 1, "c")});
        // A build leaves departments and devices collapsed. Rows are counted over visible items,
        // so both must be opened for the device to be row 2 and the channel row 3. The root is
        // already open.
        devices->Expand(devices->FindDepart(1), TVE_EXPAND);
        devices->Expand(devices->FindDevice("T1"), TVE_EXPAND);
        // No expanding is needed here: the build opens a department that has roles and a role that
        // has users, so all four rows are visible at once.
        users->BuildUserTree(std::vector<DepartItem>{Depart(1, 0, "A")},
                             std::vector<RoleItem>{Role(5, 1, "r", 0)},
                             std::vector<UserItem>{User(20, 1, 5, "u", "U")});
        return {
            {devices, 0, {ID_DEPART_ADD, ID_DEPART_DELETE}},
            {devices, 1, {ID_DEPART_ADD, ID_DEPART_DELETE, ID_DEVICE_ADD}},
            {devices, 2, {ID_DEVICE_DELETE, ID_DEVICE_REFRESH}},
            {devices, 3, {}},
            {users, 0, {}},
            {users, 1, {ID_ROLE_ADD_ADMIN, ID_ROLE_ADD_VIDEO}},
            {users, 2, {ID_USER_ADD, ID_ROLE_DELETE}},
            {users, 3, {ID_USER_DELETE}},
        };
    }

    // Declared before the host and so destroyed after it: the controls go while the framework that
    // made them still exists.
    listtest::ControlsFramework m_framework;
    listtest::ListHost m_host;
    CDevCamTree* devices = nullptr;
    CUserMgrTree* users = nullptr;
};

TEST_F(TreesTest, DepartmentShapes) {
    struct Case {
        const char* name;
        std::vector<DepartItem> departs;
        const char* shape;
    };
    // A parent is looked up among the departments already placed, so the record order matters: for
    // ids 2 (parent 1) and 1, department 1 is not there yet when 2 arrives, and 2 goes under the
    // root. With a repeated id the first item keeps the index entry, so C, whose parent is 1,
    // hangs under A and not under A'.
    const Case cases[] = {
        {"empty", {}, "所有设备[0]"},
        {"flat", {Depart(1, 0, "A"), Depart(2, 0, "B")}, "所有设备[0]+(A[0],B[0])"},
        {"nested, collapsed",
         {Depart(1, 0, "A"), Depart(2, 1, "A1"), Depart(3, 2, "A11")},
         "所有设备[0]+(A[0](A1[0](A11[0])))"},
        {"child before its parent: under the root",
         {Depart(2, 1, "A1"), Depart(1, 0, "A")},
         "所有设备[0]+(A1[0],A[0])"},
        {"unknown parent: under the root", {Depart(5, 99, "X")}, "所有设备[0]+(X[0])"},
        {"duplicate id: the second hangs under the first's parent, children under the first",
         {Depart(1, 0, "A"), Depart(1, 0, "A'"), Depart(3, 1, "C")},
         "所有设备[0]+(A[0](C[0]),A'[0])"},
    };
    for (const Case& c : cases) {
        // The same control is filled again for each case, so every case after the first also
        // checks that the previous items are gone.
        devices->BuildDeviceTree(c.departs, std::vector<DevCamItem>{});
        EXPECT_EQ(Shape(*devices), c.shape) << c.name;
        EXPECT_EQ(devices->GetSelectedItem(), devices->GetRootItem()) << c.name;
    }
}

TEST_F(TreesTest, DeviceShapes) {
    const std::vector<DepartItem> departs = {Depart(1, 0, "A"), Depart(2, 1, "B")};
    struct Case {
        const char* name;
        std::vector<DevCamItem> devcams;
        const char* shape;
    };
    // Images follow kind and state: a device is 1 online and 2 offline, a channel 3 online and 4
    // offline. Subdepartments come before the devices of a department, so B precedes d1 within A.
    // A channel needs its device already in the tree; one that comes earlier in the list is
    // dropped, not held back until the device arrives.
    const Case cases[] = {
        {"devices and channels",
         {Device(10, 1, "T1", "d1", 1), Channel(100, "T1", 1, "c1", 1), Channel(101, "T1", 2, "c2"),
          Device(11, 2, "T2", "d2")},
         "所有设备[0]+(A[0](B[0](d2[2]),d1[1](c1[3],c2[4])))"},
        {"channel before its device: not shown",
         {Channel(100, "T1", 1, "c1"), Device(10, 1, "T1", "d1")},
         "所有设备[0]+(A[0](B[0],d1[2]))"},
        {"unknown department: the device and its channels are not shown",
         {Device(10, 7, "T1", "d1"), Channel(100, "T1", 1, "c1")},
         "所有设备[0]+(A[0](B[0]))"},
        {"duplicate numbers: channels go to the first",
         {Device(10, 1, "T1", "first"), Device(11, 2, "T1", "second"), Channel(100, "T1", 1, "c")},
         "所有设备[0]+(A[0](B[0](second[2]),first[2](c[4])))"},
    };
    for (const Case& c : cases) {
        devices->BuildDeviceTree(departs, c.devcams);
        EXPECT_EQ(Shape(*devices), c.shape) << c.name;
    }
    // The first device with a number keeps the index.
    HTREEITEM found = devices->FindDevice("T1");
    ASSERT_TRUE(found);
    CStringW text;
    devices->GetItemText(found, text);
    EXPECT_EQ(text, L"first");
}

TEST_F(TreesTest, UserShapes) {
    const std::vector<DepartItem> departs = {Depart(1, 0, "A"), Depart(2, 0, "B")};
    struct Case {
        const char* name;
        std::vector<RoleItem> roles;
        std::vector<UserItem> users;
        const char* shape;
    };
    // A user is placed by role: U2 has department 2 but appears under role 6 in department 1.
    // Roles need a known department other than 0. Users are left out when the role is 0 or
    // unknown, and also when their own department is 0, even though role 5 exists in that case.
    const Case cases[] = {
        {"roles and users",
         {Role(5, 1, "admins", 7), Role(6, 1, "viewers", 0)},
         {User(20, 1, 5, "u1", "U1"), User(21, 2, 6, "u2", "U2")},
         "所有用户[0]+(A[0]+(admins[1]+(U1[3]),viewers[2]+(U2[3])),B[0])"},
        {"role of department 0 and of an unknown department",
         {Role(5, 0, "r0", 0), Role(6, 9, "r9", 0)},
         {},
         "所有用户[0]+(A[0],B[0])"},
        {"user of role 0, of department 0, of an unknown role",
         {Role(5, 1, "r", 0)},
         {User(20, 1, 0, "a", "a"), User(21, 0, 5, "b", "b"), User(22, 1, 8, "c", "c")},
         "所有用户[0]+(A[0]+(r[2]),B[0])"},
    };
    for (const Case& c : cases) {
        users->BuildUserTree(departs, c.roles, c.users);
        EXPECT_EQ(Shape(*users), c.shape) << c.name;
    }
}

TEST_F(TreesTest, ListsOfPointersBuildTheSameTree) {
    std::vector<std::unique_ptr<DepartItem>> departs;
    departs.push_back(std::make_unique<DepartItem>(Depart(1, 0, "A")));
    std::vector<const DevCamItem*> devcams;
    DevCamItem device = Device(10, 1, "T1", "d");
    devcams.push_back(&device);
    // One list holds owning pointers and the other raw ones; the build must take both kinds in one
    // call, as well as the plain records used elsewhere.
    devices->BuildDeviceTree(departs, devcams);
    EXPECT_EQ(Shape(*devices), "所有设备[0]+(A[0](d[2]))");
}

TEST_F(TreesTest, LookupsAfterDeletesAndRebuildsAreNull) {
    devices->BuildDeviceTree(
        std::vector<DepartItem>{Depart(1, 0, "A"), Depart(2, 1, "B"), Depart(3, 0, "C")},
        std::vector<DevCamItem>{Device(10, 2, "T1", "d1"), Channel(100, "T1", 1, "c"),
                                Device(11, 3, "T2", "d2")});
    ASSERT_TRUE(devices->FindDevice("T1"));
    ASSERT_TRUE(devices->FindChannel("T1", 1));
    EXPECT_FALSE(devices->FindChannel("T1", 2));

    // Deleting A takes B, T1 and its channel along.
    EXPECT_TRUE(devices->DeleteDepartItem(1));
    EXPECT_FALSE(devices->FindDepart(1));
    EXPECT_FALSE(devices->FindDepart(2));
    EXPECT_FALSE(devices->FindDevice("T1"));
    EXPECT_FALSE(devices->FindChannel("T1", 1));
    EXPECT_TRUE(devices->FindDevice("T2"));
    // A second delete finds no index entry and reports false instead of touching an item that no
    // longer exists.
    EXPECT_FALSE(devices->DeleteDepartItem(1));
    // A state notice for a deleted device reaches nothing.
    EXPECT_FALSE(devices->SetDeviceImage("T1", kIconDeviceOnline));

    EXPECT_TRUE(devices->DeleteDeviceItem("T2"));
    EXPECT_FALSE(devices->FindDevice("T2"));
    EXPECT_EQ(Shape(*devices), "所有设备[0]+(C[0])");

    // A rebuild leaves nothing of the old tree in the indexes.
    devices->BuildDeviceTree(std::vector<DepartItem>{Depart(7, 0, "N")}, std::vector<DevCamItem>{});
    // Department 3 was still in the tree when the rebuild began, so finding it now would mean an
    // entry that points to a destroyed item.
    EXPECT_FALSE(devices->FindDepart(3));
    EXPECT_TRUE(devices->FindDepart(7));
    // Only department 7 counts; the root has no index entry.
    EXPECT_EQ(devices->GetIndexedCount(), 1u);

    // A duplicate's deletion leaves the first item's entry alone.
    devices->BuildDeviceTree(
        std::vector<DepartItem>{Depart(1, 0, "A")},
        std::vector<DevCamItem>{Device(10, 1, "T1", "first"), Device(11, 1, "T1", "second")});
    HTREEITEM first = devices->FindDevice("T1");
    // Relies on siblings keeping the order of the records: the item after the first T1 is its
    // duplicate.
    HTREEITEM second = devices->GetNextSiblingItem(first);
    ASSERT_TRUE(second);
    // Deleted by handle, because the number T1 leads to the first item and could not name the
    // duplicate.
    devices->DeleteItem(second);
    EXPECT_EQ(devices->FindDevice("T1"), first);

    users->BuildUserTree(std::vector<DepartItem>{Depart(1, 0, "A")},
                         std::vector<RoleItem>{Role(5, 1, "r", 0)},
                         std::vector<UserItem>{User(20, 1, 5, "u", "U")});
    // Deleting the role takes its user along, so both index entries must go, and the rename by id
    // below has to fail.
    EXPECT_TRUE(users->DeleteRoleItem(5));
    EXPECT_FALSE(users->FindRole(5));
    EXPECT_FALSE(users->FindUser(20));
    EXPECT_FALSE(users->SetUserText(20, L"x"));
}

TEST_F(TreesTest, ViewStateFollowsRecordKeysIntoANewTree) {
    const std::vector<DepartItem> departs{Depart(1, 0, "A"), Depart(2, 1, "B"), Depart(3, 0, "C")};
    const std::vector<DevCamItem> devcams{Device(10, 2, "T1", "d1"), Channel(100, "T1", 1, "c1"),
                                          Channel(101, "T1", 2, "c2"), Device(11, 3, "T2", "d2"),
                                          Channel(110, "T2", 1, "c")};
    devices->BuildDeviceTree(departs, devcams);
    for (int id : {1, 2})
        devices->Expand(devices->FindDepart(id), TVE_EXPAND);
    devices->Expand(devices->FindDevice("T1"), TVE_EXPAND);
    // The root is closed last, over branches that are open, so the saved state must also cover
    // items that cannot be seen at the moment.
    devices->Expand(devices->GetRootItem(), TVE_COLLAPSE);
    devices->SelectItem(devices->FindChannel("T1", 2));
    // The state must hold record keys, not item handles: the rebuilds below destroy every item it
    // was taken from.
    const TreeViewState state = devices->GetViewState();

    // Built anew with one department more: open and closed as before, the channel selected.
    std::vector<DepartItem> more = departs;
    more.push_back(Depart(4, 1, "D"));
    devices->BuildDeviceTree(more, devcams);
    EXPECT_TRUE(devices->RestoreViewState(state));
    // The new department D follows B and is collapsed, as it has no saved state. The root stays
    // closed although the selected channel lies below it.
    EXPECT_EQ(Shape(*devices),
              "所有设备[0](A[0]+(B[0]+(d1[2]+(c1[4],c2[4])),D[0]),C[0](d2[2](c[4])))");
    EXPECT_EQ(devices->GetSelectedItem(), devices->FindChannel("T1", 2));

    // Without T1 the selection is the new tree's; the rest is kept.
    devices->BuildDeviceTree(departs, std::vector<DevCamItem>{devcams.begin() + 3, devcams.end()});
    // False reports that the saved selection could not be found. The expansion is still applied,
    // so A is open; B shows no '+' because it has no children left.
    EXPECT_FALSE(devices->RestoreViewState(state));
    EXPECT_EQ(devices->GetSelectedItem(), devices->GetRootItem());
    EXPECT_EQ(Shape(*devices), "所有设备[0](A[0]+(B[0]),C[0](d2[2](c[4])))");

    // The user tree's keys: a role opened, a user selected.
    const std::vector<RoleItem> roles{Role(5, 1, "r", 0)};
    const std::vector<UserItem> people{User(20, 1, 5, "u", "U"), User(21, 1, 5, "v", "V")};
    users->BuildUserTree(departs, roles, people);
    users->Expand(users->FindDepart(1), TVE_EXPAND);
    users->Expand(users->FindRole(5), TVE_EXPAND);
    users->SelectItem(users->FindUser(21));
    const TreeViewState userState = users->GetViewState();
    users->BuildUserTree(departs, roles, people);
    EXPECT_TRUE(users->RestoreViewState(userState));
    EXPECT_TRUE(users->IsExpanded(users->FindRole(5)));
    EXPECT_EQ(users->GetSelectedItem(), users->FindUser(21));
}

TEST_F(TreesTest, DeviceStateChangesTheDeviceIconOnly) {
    devices->BuildDeviceTree(
        std::vector<DepartItem>{Depart(1, 0, "A")},
        std::vector<DevCamItem>{Device(10, 1, "T1", "d", 0), Channel(100, "T1", 1, "c", 0)});
    // The device starts with image 2 and its channel with image 4.
    const std::string before = Shape(*devices);
    devices->OnDeviceState("NOPE", 1);
    EXPECT_EQ(Shape(*devices), before);
    devices->OnDeviceState("T1", 1);
    // Only the device goes from 2 to 1; the channel keeps image 4, since the notice concerns the
    // device alone.
    EXPECT_EQ(Shape(*devices), "所有设备[0]+(A[0](d[1](c[4])))");
    devices->OnDeviceState("T1", 0);
    EXPECT_EQ(Shape(*devices), before);
    // A notice without a device number must be ignored, not looked up.
    devices->OnDeviceState(nullptr, 1);
    EXPECT_EQ(Shape(*devices), before);
}

TEST_F(TreesTest, AddsGoByRecordKeyNotBySelection) {
    devices->BuildDeviceTree(std::vector<DepartItem>{Depart(1, 0, "A"), Depart(2, 0, "B")},
                             std::vector<DevCamItem>{Device(10, 1, "T1", "d")});
    // Whatever is selected, the record's department decides.
    devices->SelectItem(devices->FindDevice("T1"));
    DepartRecord depart{};
    depart.ID = 3;
    depart.ParentID = 2;
    Put(depart.Name, "B1");
    HTREEITEM b1 = devices->AddDepartItem(depart);
    ASSERT_TRUE(b1);
    EXPECT_EQ(devices->GetParentItem(b1), devices->FindDepart(2));
    EXPECT_EQ(devices->GetSelectedItem(), b1);
    // The descriptor marks an item that was added singly.
    EXPECT_EQ(devices->GetItemDescriptor(b1)->added, 1);
    depart.ID = 4;
    depart.ParentID = 0;
    Put(depart.Name, "top");
    // Parent 0 means the root, although a department is selected at this point.
    EXPECT_EQ(devices->GetParentItem(devices->AddDepartItem(depart)), devices->GetRootItem());

    DeviceRecord record{};
    record.ID = 77;
    record.DepID = 3;
    Put(record.DevID, "NEW1");
    Put(record.Name, "new device");
    auto channels = std::make_unique<DevCamList>();
    std::memset(channels.get(), 0, sizeof *channels);
    channels->DevCnt = 2;
    // The channel records carry an empty device number. The tree has to take it from the device
    // record, or the lookup by NEW1 and port 2 below would find nothing.
    channels->Items[0] = Channel(500, "", 1, "CH1");
    channels->Items[1] = Channel(501, "", 2, "CH2");
    HTREEITEM added = devices->AddDeviceItem(record, channels.get());
    ASSERT_TRUE(added);
    EXPECT_EQ(devices->GetParentItem(added), b1);
    EXPECT_EQ(devices->GetSelectedItem(), added);
    EXPECT_TRUE(devices->IsExpanded(added));
    EXPECT_EQ(devices->FindDevice("NEW1"), added);
    HTREEITEM ch2 = devices->FindChannel("NEW1", 2);
    ASSERT_TRUE(ch2);
    const DevCamCopy* copy = devices->GetItemDescriptor(ch2)->DevCam();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->id, 501);
    EXPECT_STREQ(copy->devNum, "NEW1");
    int image = 0, selected = 0;
    devices->GetItemImage(added, image, selected);
    // A newly added device starts out offline.
    EXPECT_EQ(image, kIconDeviceOffline);

    // No channels: collapsed. Unknown department: nothing is added.
    record.ID = 78;
    record.DepID = 1;
    Put(record.DevID, "NEW2");
    HTREEITEM bare = devices->AddDeviceItem(record, nullptr);
    ASSERT_TRUE(bare);
    EXPECT_FALSE(devices->ItemHasChildren(bare));
    record.DepID = 99;
    Put(record.DevID, "NEW3");
    // The call must leave no trace: neither an item nor an index entry for NEW3.
    EXPECT_EQ(devices->AddDeviceItem(record, nullptr), nullptr);
    EXPECT_FALSE(devices->FindDevice("NEW3"));

    // Renames by key.
    EXPECT_TRUE(devices->SetDepartText(3, L"B-one"));
    EXPECT_TRUE(devices->SetDeviceText("NEW1", L"renamed"));
    EXPECT_TRUE(devices->SetChannelText("NEW1", 1, L"front"));
    EXPECT_FALSE(devices->SetChannelText("NEW1", 9, L"none"));
    // Starts at department 2, so the text begins with its child. CH2 keeps its name, which shows
    // that the failed rename of port 9 changed nothing.
    EXPECT_EQ(Shape(*devices, devices->FindDepart(2)), "B-one[0]+(renamed[2]+(front[4],CH2[4]))");
}

TEST_F(TreesTest, RolesAndUsersAddedByTheirRecordsParent) {
    users->BuildUserTree(std::vector<DepartItem>{Depart(1, 0, "A"), Depart(2, 0, "B")},
                         std::vector<RoleItem>{Role(5, 1, "r", 0)}, std::vector<UserItem>{});
    // Department 1 is selected on purpose: the role belongs to department 2 and must land there
    // all the same.
    users->SelectItem(users->FindDepart(1));
    RoleRecord role{};
    role.ID = 9;
    role.DepID = 2;
    role.AdminRights = 1;
    Put(role.Name, "boss");
    HTREEITEM r = users->AddRoleItem(role);
    ASSERT_TRUE(r);
    EXPECT_EQ(users->GetParentItem(r), users->FindDepart(2));
    EXPECT_EQ(users->GetSelectedItem(), r);
    // Department 0 does not stand for the root here, as it does for departments: a role without a
    // department is refused.
    role.DepID = 0;
    role.ID = 10;
    EXPECT_EQ(users->AddRoleItem(role), nullptr);

    UserRecord user{};
    user.ID = 30;
    user.DepID = 2;
    user.RoleID = 9;
    Put(user.Code, "c30");
    Put(user.Name, "Thirty");
    HTREEITEM u = users->AddUserItem(user);
    ASSERT_TRUE(u);
    EXPECT_EQ(users->GetParentItem(u), r);
    const UserCopy* copy = users->GetItemDescriptor(u)->User();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->roleId, 9);
    EXPECT_STREQ(copy->code, "c30");
    user.RoleID = 123;
    // A fresh id, so that the refusal can only come from the unknown role.
    user.ID = 31;
    EXPECT_EQ(users->AddUserItem(user), nullptr);

    EXPECT_TRUE(users->SetRoleText(9, L"chiefs"));
    EXPECT_TRUE(users->SetUserText(30, L"30"));
    // The role has image 1 because its record carries admin rights; the renames change the text
    // and leave the icons alone.
    EXPECT_EQ(Shape(*users, users->FindDepart(2)), "chiefs[1]+(30[3])");
    EXPECT_TRUE(users->DeleteUserItem(30));
    EXPECT_FALSE(users->FindUser(30));
}

TEST_F(TreesTest, ChineseNamesAndTheirCopies) {
    // A 100-byte name whose 50th character would straddle the copy's last byte.
    const std::string longName = "ab" + Gbk(std::wstring(49, L'\u5317').c_str());
    ASSERT_EQ(longName.size(), 100u);
    devices->BuildDeviceTree(
        std::vector<DepartItem>{Depart(1, 0, Gbk(L"北京分公司")), Depart(2, 0, longName)},
        std::vector<DevCamItem>{Device(10, 1, "T1", Gbk(L"京A12345"))});
    EXPECT_EQ(Shape(*devices), "所有设备[0]+(北京分公司[0](京A12345[2]),ab" +
                                   plat::WideToUtf8(std::wstring(49, L'\u5317')) + "[0])");
    const DepartCopy* copy = devices->GetItemDescriptor(devices->FindDepart(2))->Depart();
    ASSERT_TRUE(copy);
    // The text has 2 + 49 * 2 = 100 bytes and the copy has room for 99. The last character would
    // need bytes 99 and 100, so it is dropped whole and 2 + 48 * 2 = 98 remain.
    EXPECT_EQ(std::strlen(copy->name), 98u); // "ab" and 48 whole characters
    std::wstring back;
    // The strict conversion fails on half a character, so success shows that the cut fell between
    // two.
    EXPECT_TRUE(plat::AnsiToWideStrict(copy->name, back));
    // The item shows the whole name.
    CStringW text;
    devices->GetItemText(devices->FindDepart(2), text);
    // 2 letters and 49 Chinese characters: the item's text comes from the full record, not from
    // the shortened copy.
    EXPECT_EQ(text.GetLength(), 51);
}

TEST_F(TreesTest, ContextMenusByKind) {
    std::vector<MenuCase> cases = BuildMenuTrees();
    // The device tree has only four visible rows, so this click lands on empty space inside the
    // control.
    cases.push_back({devices, 9, {}}); // below the last row
    for (const MenuCase& c : cases) {
        MenuLog().clear();
        // The host collects the notifications it gets; they are cleared here so that the check
        // after the click sees only its own.
        m_host.codes.clear();
        RightClick(c.tree, c.row);
        EXPECT_EQ(MenuLog(), c.Logged()) << c.tree->GetClassName() << " row " << c.row;
        // The click selects the row's item without telling the window.
        EXPECT_TRUE(m_host.codes.empty()) << c.row;
        // The click below the last row has no item to select, so its selection is not checked.
        if (c.row < c.tree->GetVisibleCount()) {
            EXPECT_EQ(c.tree->GetVisibleIndex(c.tree->GetSelectedItem()), c.row);
        }
    }
}

// The keyboard's menu keys (Shift+F10, the menu key) on the item a click selected: the menu of
// that item's kind, at its row, as the right button shows it; nothing where a click shows none.
TEST_F(TreesTest, MenuKeysOpenTheMenuOfTheSelectedItemAtItsRow) {
    const std::vector<MenuCase> cases = BuildMenuTrees();
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{"Shift+F10", Qt::Key_F10, Qt::ShiftModifier},
                {"menu key", Qt::Key_Menu, Qt::NoModifier}};
    for (const MenuCase& c : cases) {
        RECT rc;
        c.tree->GetWindowRect(&rc);
        const int height = c.tree->GetItemHeight();
        const int top = rc.top + c.row * height;
        // A left click selects the item and also gives its tree the keyboard focus, which the key
        // events sent to the host depend on.
        listtest::Press(m_host, rc.left + 30, top + height / 2);
        listtest::Release(m_host, rc.left + 30, top + height / 2);
        ASSERT_EQ(c.tree->GetVisibleIndex(c.tree->GetSelectedItem()), c.row);
        for (const auto& key : keys) {
            MenuLog().clear();
            MenuPoints().clear();
            QTest::keyClick(listtest::Qt(m_host), key.key, key.modifiers);
            qttest::PumpPending();
            EXPECT_EQ(MenuLog(), c.Logged())
                << key.name << " " << c.tree->GetClassName() << " row " << c.row;
            // Rows without a menu have no point to check; a wrong number of menus has already
            // failed the log comparison above.
            if (MenuPoints().size() != 1)
                continue;
            POINT at = MenuPoints()[0];
            // The menu point is in screen coordinates, the tree's rectangle in those of the host
            // window.
            ScreenToClient(m_host.m_hWnd, &at);
            // The menu must open within the item's own row: for row 2 of 20 pixels in a tree at
            // the top, y lies above 40 and at most at 60.
            EXPECT_GT(at.y, top) << key.name << " row " << c.row;
            EXPECT_LE(at.y, top + height) << key.name << " row " << c.row;
            EXPECT_GE(at.x, rc.left) << key.name << " row " << c.row;
            EXPECT_LT(at.x, rc.right) << key.name << " row " << c.row;
        }
    }

    // A selected item hidden in a collapsed branch is shown again and gets its menu there.
    HTREEITEM device = devices->FindDevice("T1");
    devices->SelectItem(device);
    devices->Expand(devices->FindDepart(1), TVE_COLLAPSE);
    // A negative index means that the item is not among the visible rows, which the rest of the
    // test needs as its starting point.
    ASSERT_LT(devices->GetVisibleIndex(device), 0);
    MenuLog().clear();
    MenuPoints().clear();
    // The loop ended with a click in the user tree, so the device tree needs a click to get the
    // keys back.
    listtest::Press(m_host, 30, 5); // the root row: the device tree has the keys
    listtest::Release(m_host, 30, 5);
    // Selected again because the click on the root row moved the selection there.
    devices->SelectItem(device);
    QTest::keyClick(listtest::Qt(m_host), Qt::Key_F10, Qt::ShiftModifier);
    qttest::PumpPending();
    EXPECT_EQ(MenuLog(), (std::vector<UINT>{0, ID_DEVICE_DELETE, ID_DEVICE_REFRESH}));
    // Row 2 comes after the root and A, so the key must have opened A again to show the device.
    EXPECT_EQ(devices->GetVisibleIndex(device), 2);
}

} // namespace
