// The record pages against the fleet-server stand-in, through the SDK client object and the
// client library: each page's add, modify and delete sends exactly the record its table gives
// (checked byte for byte against bodies written here), the server's conflict codes give their
// messages, refusals and "No" send nothing, an unchanged device or role saves without changing
// the server's record, and a record that cannot be read leaves nothing to save.
#include "manager/pages/pages_support.h"

#include "foundations/StringTable.h"
#include "manager/core/ClientUtility.h"
#include "manager/pages/PageMessages.h"
#include "manager/pages/PageTables.h"
#include "ui/controls/controls_support.h"

#include <ui/controls/DxRichEdit.h>
#include <ui/controls/DxTabCtrl.h>

#include <platform/files.h>

#include <pugixml.hpp>

#include <memory>

namespace {

using namespace ZeDiruvu;
using namespace pagetest;

// Host window of the fixture: two tab controls side by side, each 740 wide with a gap of 10 and
// one placeholder tab. SetUp looks them up as kDevicePagesTab and kUserPagesTab, so the ids here
// must stay equal to those constants, or its assertion on the two pointers ends every test.
const char kLayout[] = R"(<window width="1500" height="480"><body crbg="ffffff">
  <tabctrl id="10223" pos="0,0,740,470"><tab title="-"/></tabctrl>
  <tabctrl id="10224" pos="750,0,1490,470"><tab title="-"/></tabctrl>
</body></window>)";

// The local date as one decimal number, year, month and day from left to right: 5 March 2024 gives
// 20240000 + 300 + 5 = 20240305. The CreateDate of a new record is expected in this form.
int Today() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return now.wYear * 10000 + now.wMonth * 100 + now.wDay;
}

// Expected messages are looked up in the string table by id, so a test names the message it wants
// and stays independent of its wording.
std::wstring Text(UINT id) {
    std::wstring text;
    FindTableString(id, text);
    return text;
}

// Builds the item a tree would hand to a page. What `number` holds depends on the kind: the device
// number for devices and channels, the login name for users. For a user, `owner` is the id of the
// role.
PageItem Item(int kind, int id, const char* name = "", const char* number = "", int owner = 0,
              bool children = false) {
    PageItem item;
    item.kind = kind;
    item.id = id;
    item.name = name;
    item.number = number;
    item.owner = owner;
    item.hasChildren = children;
    return item;
}

class RecordPagesTest : public ::testing::Test {
protected:
    // One server serves the whole suite. The reset at the start of SetUp is what keeps a test from
    // seeing the records of the one before it.
    static void SetUpTestSuite() { s_standIn = std::make_unique<PagesStandIn>(); }
    static void TearDownTestSuite() { s_standIn.reset(); }

    // The order matters: the store is reset before the login, the session is read after it, and
    // the pages come last because they are given the tabs, the records object and both trees.
    void SetUp() override {
        ASSERT_TRUE(StandIn().Server().Running());
        StandIn().Command(R"({"cmd":"reset","drop":true})");
        ASSERT_EQ(QELNET_Client_Init(), 1);
        clientlib::ResetForTesting();
        CUserInfo::CreateInstance();
        m_info = CUserInfo::GetInstance();
        ASSERT_TRUE(m_info->Create());
        ASSERT_EQ(m_info->Login("127.0.0.1", StandIn().Server().Port(), "admin", "admin123"), 0);
        // Token and user id open every request body, and both exist only once the login is done,
        // so they are read from the server's session list. If several sessions were logged in, the
        // last one listed would win.
        for (const QJsonValue& s :
             StandIn().Command(R"({"cmd":"sessions"})").value("sessions").toArray()) {
            QJsonObject session = s.toObject();
            if (session.value("logged_in").toBool()) {
                m_token = session.value("token").toString().toStdString();
                m_usrId = session.value("usr_id").toString().toStdString();
            }
        }
        // Stops here when no logged-in session was found; otherwise each body comparison would
        // fail later on its Token entry, far from the cause.
        ASSERT_FALSE(m_token.empty());
        StandIn().Command(R"({"cmd":"reset"})"); // the received log starts here

        ctltest::Open(m_host, kLayout);
        // From here on message boxes land in m_shell and are answered by it. The shell replaced is
        // kept because m_shell is a member of this fixture and must not stay installed after the
        // test.
        m_previousShell = plat::SetShellUi(&m_shell);
        m_deviceTab = static_cast<CDxTabCtrl*>(m_host.FindChildById(kDevicePagesTab));
        m_userTab = static_cast<CDxTabCtrl*>(m_host.FindChildById(kUserPagesTab));
        ASSERT_TRUE(m_deviceTab && m_userTab);
        // The counts are the pages each layout file must yield: department, device and channel on
        // one side, user and role on the other. The layouts go in before CRecordPages is built,
        // since its pages work on the controls they create.
        ASSERT_EQ(InsertLayout(m_deviceTab, "devicepages.xml"), 3);
        ASSERT_EQ(InsertLayout(m_userTab, "userpages.xml"), 2);
        m_records = std::make_unique<CUserInfoRecords>(m_info);
        PageContext context;
        context.records = m_records.get();
        context.owner = m_host.m_hWnd;
        // The pages receive plain pointers to objects the fixture owns. The tabs, m_records and
        // the trees therefore have to outlive m_pages.
        m_pages = std::make_unique<CRecordPages>(m_deviceTab, m_userTab, context, &m_deviceTree,
                                                 &m_userTree);
        m_pages->InitFields();
    }

    // Googletest calls this even when an assertion ended SetUp early, which is why the window and
    // m_info are tested first. The pages go before the window whose controls they use, and the
    // client logs out before it is destroyed.
    void TearDown() override {
        m_pages.reset();
        plat::SetShellUi(m_previousShell);
        if (m_host.m_hWnd)
            DestroyWindow(m_host.m_hWnd);
        // Lets events still queued for the destroyed window run now, while the framework and the
        // client object exist.
        qttest::PumpPending();
        if (m_info) {
            m_info->Logout();
            m_info->Destroy();
        }
        CUserInfo::DestroyInstance();
        clientlib::ResetForTesting();
    }

    // Loads a layout from the client's own resources in the source tree, so the control ids used
    // in the tests are those of the real skin files. The function returns a value, and ASSERT
    // macros work only in void functions; hence EXPECT here and the check of the returned count in
    // SetUp.
    static int InsertLayout(CDxTabCtrl* tab, const char* file) {
        pugi::xml_document document;
        std::string path = std::string(QEL_SOURCE_DIR) + "/resources/skins/client/layout/" + file;
        EXPECT_TRUE(document.load_file(path.c_str())) << path;
        return InsertPageLayout(tab, document.document_element());
    }

    static PagesStandIn& StandIn() { return *s_standIn; }
    // The two entries in front of every request of a logged-in client.
    std::vector<Entry> Head() const { return {Str("Token", m_token), Str("UsrID", m_usrId)}; }
    // Puts the session entries before the fields of one request. They must be included because
    // ExpectOneBody compares the number of keys and the total length, and both count Token and
    // UsrID.
    std::vector<Entry> Body(std::vector<Entry> fields) const {
        std::vector<Entry> body = Head();
        body.insert(body.end(), fields.begin(), fields.end());
        return body;
    }
    // Replaces the whole text of a field rather than adding to it. A missing control fails the
    // test, but the assertion leaves only this helper, so the test itself runs on.
    void Type(CRecordPage& page, UINT id, const wchar_t* text) {
        ASSERT_TRUE(page.Control(id)) << id;
        SetFieldText(page.Control(id), text);
    }
    // The ids of the messages shown, in order.
    std::vector<std::wstring> Shown() const {
        // Collects the texts of the boxes since m_shell.boxes was last cleared. Compared with
        // Messages(), this checks the number and order of the boxes as well as their wording, so
        // an extra box fails a test too.
        std::vector<std::wstring> out;
        for (const auto& box : m_shell.boxes)
            out.push_back(box.text);
        return out;
    }
    // The counterpart of Shown(): turns the expected ids into their texts, in the order given.
    std::vector<std::wstring> Messages(std::initializer_list<UINT> ids) const {
        std::vector<std::wstring> out;
        for (UINT id : ids)
            out.push_back(Text(id));
        return out;
    }
    // Counts from the last reset of the server, not from the last step of the test, so an earlier
    // request of the same code would make it fail.
    void ExpectNone(const char* code) { EXPECT_EQ(StandIn().Received(code).size(), 0) << code; }

    // Declared first so that it is constructed before the window and the pages and destroyed after
    // them; members are destroyed in reverse order.
    ctltest::Framework m_framework;
    ctltest::NoteHost m_host;
    ScriptedShell m_shell;
    plat::IShellUi* m_previousShell = nullptr;
    LogDeviceTree m_deviceTree;
    LogUserTree m_userTree;
    CUserInfo* m_info = nullptr;
    std::unique_ptr<CUserInfoRecords> m_records;
    std::unique_ptr<CRecordPages> m_pages;
    CDxTabCtrl* m_deviceTab = nullptr;
    CDxTabCtrl* m_userTab = nullptr;
    std::string m_token, m_usrId;

    // Static because googletest creates a new fixture object for each test, while the server has
    // to last for the suite.
    static inline std::unique_ptr<PagesStandIn> s_standIn;
};

// Follows one department through its life, so each part builds on the one before: the id 5 the
// server gives in the add is the one later renamed and deleted.
TEST_F(RecordPagesTest, DepartmentAddModifyDelete) {
    CDepartPage& page = m_pages->Depart();
    page.ShowNew(Item(PageItem::kDepart, 2, "North depot"));
    EXPECT_EQ(m_deviceTab->GetCurSel(), kDepartPage);
    // The item passed to ShowNew becomes the parent: its name is shown here and its id 2 goes out
    // as ParentID. The creator in 20104 is the name the fixture logged in with.
    EXPECT_EQ(page.Text(20102), CStringW(L"North depot"));
    EXPECT_EQ(page.Text(20104), CStringW(L"admin"));
    Type(page, 20101, L"夜班车队");
    Type(page, 20103, L"备注 memo");
    page.Save();
    // A new record is sent with ID 0, and the server chooses the real one. The tree must then be
    // given that id, 5, and not the 0 of the request.
    ExpectOneBody(
        StandIn(), "0x2033",
        Body({I32("ID", 0), I32("ParentID", 2), Str("Name", "夜班车队"), Str("Memo", "备注 memo"),
              I32("CreateDate", Today()), Str("Creator", "admin")}));
    // Asserted rather than expected, because the next line reads element 0.
    ASSERT_EQ(m_deviceTree.calls.size(), 1u);
    EXPECT_EQ(m_deviceTree.calls[0], "AddDepart 5 夜班车队 under 2");
    EXPECT_EQ(Shown(), Messages({kMsgDepartAdded}));
    EXPECT_EQ(m_shell.captions.at(0), L"ZORClient");

    // The new department shown and renamed: a modification of that id.
    page.Show(L"North depot", Item(PageItem::kDepart, 5));
    EXPECT_EQ(page.Text(20101), CStringW(L"夜班车队"));
    EXPECT_EQ(page.Text(20105), DateIntToText(Today()));
    Type(page, 20101, L"夜班车队二");
    page.Save();
    // The item shown carried only the id 5. Parent, memo, date and creator in this body come from
    // the record the page read from the server, which shows that a rename sends them back
    // unaltered.
    ExpectOneBody(
        StandIn(), "0x2035",
        Body({I32("ID", 5), I32("ParentID", 2), Str("Name", "夜班车队二"), Str("Memo", "备注 memo"),
              I32("CreateDate", Today()), Str("Creator", "admin")}));
    EXPECT_EQ(m_deviceTree.calls.back(), "RenameDepart 5 夜班车队二");

    // The recording tree never selects anything by itself, so the test places the selection that
    // DeleteSelected asks for.
    m_deviceTree.selection = Item(PageItem::kDepart, 5, "夜班车队二");
    m_deviceTree.hasSelection = true;
    page.DeleteSelected();
    // The last box is the question, answered Yes by default in ScriptedShell. A deletion that
    // succeeds shows no further message.
    EXPECT_EQ(m_shell.boxes.back().type, static_cast<UINT>(MB_YESNO | MB_ICONWARNING));
    // The deletion carries a single field beside the session entries. It takes 2 + 5 + 2 + 4 = 13
    // bytes: name length, "DepID", value length and the integer.
    ExpectOneBody(StandIn(), "0x2037", Body({I32("DepID", 5)}));
    EXPECT_EQ(m_deviceTree.calls.back(), "DeleteDepart 5");
    // TryCommand is used because the lookup is meant to fail; Command would report the answer
    // without "ok" as a test failure.
    EXPECT_FALSE(
        StandIn().TryCommand(R"({"cmd":"get","table":"departs","id":5})").value("ok").toBool());
}

// The root item has id 0 and no name, so the parent field stays blank and ParentID goes out as 0,
// which the tree call repeats as "under 0".
TEST_F(RecordPagesTest, NewDepartmentWithoutSelectionGoesUnderTheRoot) {
    CDepartPage& page = m_pages->Depart();
    page.ShowNew(Item(PageItem::kRoot, 0));
    EXPECT_EQ(page.Text(20102), CStringW());
    Type(page, 20101, L"Top");
    page.Save();
    ExpectOneBody(StandIn(), "0x2033",
                  Body({I32("ID", 0), I32("ParentID", 0), Str("Name", "Top"), Str("Memo", ""),
                        I32("CreateDate", Today()), Str("Creator", "admin")}));
    EXPECT_EQ(m_deviceTree.calls.at(0), "AddDepart 5 Top under 0");
}

// The refusal rests on the item's hasChildren flag, the last argument here, so it is decided in
// the client before the user is asked anything.
TEST_F(RecordPagesTest, DepartmentWithChildrenIsRefusedWithoutARequest) {
    m_deviceTree.selection = Item(PageItem::kDepart, 2, "North depot", "", 0, true);
    m_deviceTree.hasSelection = true;
    m_pages->Depart().DeleteSelected();
    EXPECT_EQ(Shown(), Messages({kMsgDepartHasChildren})); // no question asked
    ExpectNone("0x2037");
    EXPECT_TRUE(m_deviceTree.calls.empty());
}

// Runs the four deletions of the pages with the answer set to No. Each has its own request code,
// so the server's log needs no reset between the cases.
TEST_F(RecordPagesTest, NoToAConfirmationSendsNothing) {
    m_shell.answer = IDNO;
    struct Case {
        const char* code;
        int kind;
        PageItem item;
        std::function<void()> remove;
        UINT question;
    };
    const Case cases[] = {
        {"0x2037", PageItem::kDepart, Item(PageItem::kDepart, 4, "North night shift"),
         [&] { m_pages->Depart().DeleteSelected(); }, kMsgConfirmDeleteDepart},
        {"0x2047", PageItem::kDevice, Item(PageItem::kDevice, 2, "Bus 102", "T0002"),
         [&] { m_pages->Device().DeleteSelected(); }, kMsgConfirmDeleteDevice},
        {"0x2057", PageItem::kUser, Item(PageItem::kUser, 2, "North dispatcher", "north"),
         [&] { m_pages->User().DeleteSelected(); }, kMsgConfirmDeleteUser},
        {"0x2077", PageItem::kRole, Item(PageItem::kRole, 3, "Viewers"),
         [&] { m_pages->Role().DeleteSelected(); }, kMsgConfirmDeleteRole},
    };
    for (const Case& c : cases) {
        m_shell.boxes.clear();
        // Both trees get the same item, so a case need not say which of them its page asks.
        m_deviceTree.selection = m_userTree.selection = c.item;
        m_deviceTree.hasSelection = m_userTree.hasSelection = true;
        c.remove();
        // Exactly one box, the question itself: after No there is neither a success nor a failure
        // message.
        EXPECT_EQ(Shown(), Messages({c.question})) << c.code;
        ExpectNone(c.code);
    }
    EXPECT_TRUE(m_deviceTree.calls.empty());
    EXPECT_TRUE(m_userTree.calls.empty());
}

// A page may depend on a record other than the one it shows: a channel on its device, a new device
// or department on the department above it, a user on the role. Deleting any of these must close
// the page, because a later Save would send a record that refers to something gone.
TEST_F(RecordPagesTest, APageWhoseRecordIsDeletedClosesAndSendsNothing) {
    struct Case {
        const char* what;
        std::function<void()> show;
        PageItem deleted;
        std::function<void()> remove;
        CDxTabCtrl* tab;
        CRecordPage* page;
        const char* saveCode;
    };
    // Each row opens a page, names the item to delete and the call that deletes it, and gives the
    // request code that a Save of the stale page would have used.
    const Case cases[] = {
        {"the channel page of a deleted device",
         [&] {
             m_pages->Channel().Show(L"Bus 102", Item(PageItem::kChannel, 21, "Front", "T0002"));
         },
         Item(PageItem::kDevice, 2, "Bus 102", "T0002"), [&] { m_pages->DeleteDevice(); },
         m_deviceTab, &m_pages->Channel(), "0x204B"},
        {"a new device of a deleted department",
         [&] { m_pages->Device().ShowNew(Item(PageItem::kDepart, 4, "North night shift")); },
         Item(PageItem::kDepart, 4, "North night shift"), [&] { m_pages->DeleteDepart(); },
         m_deviceTab, &m_pages->Device(), "0x2043"},
        {"a new department under a deleted department",
         [&] { m_pages->Depart().ShowNew(Item(PageItem::kDepart, 4, "North night shift")); },
         Item(PageItem::kDepart, 4, "North night shift"), [&] { m_pages->DeleteDepart(); },
         m_deviceTab, &m_pages->Depart(), "0x2033"},
        {"the user page of a user whose role is deleted",
         [&] { m_pages->User().Show(L"Viewers", Item(PageItem::kUser, 3, "Single", "single", 3)); },
         Item(PageItem::kRole, 3, "Viewers"), [&] { m_pages->DeleteRole(); }, m_userTab,
         &m_pages->User(), "0x2055"},
        {"the user page of a deleted user",
         [&] { m_pages->User().Show(L"Viewers", Item(PageItem::kUser, 3, "Single", "single", 3)); },
         Item(PageItem::kUser, 3, "Single", "single", 3), [&] { m_pages->DeleteUser(); }, m_userTab,
         &m_pages->User(), "0x2055"},
        {"the role page of a deleted role",
         [&] { m_pages->Role().Show(L"South depot", Item(PageItem::kRole, 3, "Viewers", "", 3)); },
         Item(PageItem::kRole, 3, "Viewers"), [&] { m_pages->DeleteRole(); }, m_userTab,
         &m_pages->Role(), "0x2075"},
        // The server gives the next free id, 4, to the user added here.
        {"the user page that added the deleted user",
         [&] {
             // The page is left as it stands after its own successful add. It then shows the user
             // it created, so deleting that user has to close it like a page opened with Show.
             m_pages->User().ShowNew(Item(PageItem::kRole, 3, "Viewers", "", 3));
             for (UINT id : {20401u, 20402u, 20403u, 20404u})
                 Type(m_pages->User(), id, L"owl");
             m_pages->User().Save();
         },
         Item(PageItem::kUser, 4, "owl", "owl", 3), [&] { m_pages->DeleteUser(); }, m_userTab,
         &m_pages->User(), "0x2053"},
    };
    for (const Case& c : cases) {
        // Brings back what earlier cases deleted, such as role 3, which several rows use. With
        // drop set to false the client's session goes on, so no new login is needed.
        StandIn().Command(R"({"cmd":"reset","drop":false})");
        c.show();
        // Makes sure the page was really open; without this the check for kNoPage after the
        // deletion would prove nothing.
        ASSERT_NE(c.tab->GetCurSel(), kNoPage) << c.what;
        // A baseline instead of zero, because the last case already sends one 0x2053 while it sets
        // up its page. There the count must stay at 1, in the other cases at 0.
        const auto saves = StandIn().Received(c.saveCode).size();
        // The item to delete is selected by a right-click, which leaves the page as it is.
        m_deviceTree.selection = m_userTree.selection = c.deleted;
        m_deviceTree.hasSelection = m_userTree.hasSelection = true;
        c.remove();
        EXPECT_EQ(c.tab->GetCurSel(), kNoPage) << c.what;
        // Mode None is the state in which Save does nothing; closing the tab alone would not stop
        // the Save called below.
        EXPECT_EQ(c.page->GetMode(), CRecordPage::Mode::None) << c.what;
        // Removes the confirmation and any message from the setup, so the final check sees only
        // what Save shows, which must be nothing.
        m_shell.boxes.clear();
        // The page is recognised by its address so that Save is called on its concrete class; the
        // user page is what remains at the end.
        if (c.page == &m_pages->Channel())
            m_pages->Channel().Save();
        else if (c.page == &m_pages->Device())
            m_pages->Device().Save();
        else if (c.page == &m_pages->Depart())
            m_pages->Depart().Save();
        else if (c.page == &m_pages->Role())
            m_pages->Role().Save();
        else
            m_pages->User().Save();
        // Compared with the count taken before the deletion, so only a request sent by the stale
        // page makes a difference.
        EXPECT_EQ(StandIn().Received(c.saveCode).size(), saves) << c.what;
        EXPECT_TRUE(m_shell.boxes.empty()) << c.what;
    }
}

// Pages hidden behind another on the same tab control keep their contents, among them names of
// other records. Each part below fills one page, renames the record it mentions on another page,
// and looks at the first again.
TEST_F(RecordPagesTest, NamesOfOtherRecordsOnAPageFollowARename) {
    // A new device of department 2 is being typed when department 2 is renamed.
    m_pages->Device().ShowNew(Item(PageItem::kDepart, 2, "North depot"));
    m_pages->Depart().Show(L"Head office", Item(PageItem::kDepart, 2));
    Type(m_pages->Depart(), 20101, L"北区车场");
    // Saves through CRecordPages, as a click on the button does, and not through the page's own
    // Save. The object that holds all the pages is thus part of what is tested.
    m_pages->OnClick(kDepartSaveButton);
    EXPECT_EQ(m_pages->Device().Text(20210), CStringW(L"北区车场"));

    // A channel of device T0002 is shown when the device is renamed.
    m_pages->Channel().Show(L"Bus 102", Item(PageItem::kChannel, 22, "Rear", "T0002"));
    // The department name given here is the new one from the step above; the steps share one store
    // and run on from each other.
    m_pages->Device().Show(L"北区车场", Item(PageItem::kDevice, 2, "Bus 102", "T0002"));
    Type(m_pages->Device(), 20202, L"二号车");
    m_pages->OnClick(kDeviceSaveButton);
    EXPECT_EQ(m_pages->Channel().Text(20303), CStringW(L"二号车"));

    // A user of role 2 is shown when the role is renamed.
    m_pages->User().Show(L"Dispatchers", Item(PageItem::kUser, 2, "North dispatcher", "north", 2));
    m_pages->Role().Show(L"North depot", Item(PageItem::kRole, 2, "Dispatchers"));
    Type(m_pages->Role(), 20501, L"调度员");
    m_pages->OnClick(kRoleSaveButton);
    EXPECT_EQ(m_pages->User().Text(20411), CStringW(L"调度员"));
    // One message for each of the three saves; carrying the names over to the other pages is
    // silent and asks the server for nothing that could fail aloud.
    EXPECT_EQ(Shown(), Messages({kMsgDepartModified, kMsgDeviceModified, kMsgRoleModified}));
}

// Checks the defaults of a new device as well as its record: the 1 and 4 shown in 20205 and 20206
// go out untouched as SCam and TCam, one byte each.
TEST_F(RecordPagesTest, DeviceAddSendsANewRecordAndNumbersItsChannels) {
    CDevicePage& page = m_pages->Device();
    page.ShowNew(Item(PageItem::kDepart, 3, "South depot"));
    EXPECT_EQ(page.Text(20205), CStringW(L"1"));
    EXPECT_EQ(page.Text(20206), CStringW(L"4"));
    // The device number can be typed only while the device is new.
    // DeviceModifyChangesOnlyWhatThePageEdits expects the opposite for one that is shown.
    EXPECT_FALSE(static_cast<CDxRichEdit*>(page.Control(20201))->IsReadOnly());
    Type(page, 20201, L"S0300099");
    Type(page, 20202, L"冷藏车 9");
    Type(page, 20207, L"Sam");
    Type(page, 20214, L"114.0500");
    page.Save();
    // Fields left alone still travel: empty texts with length zero, the versions and NetType as 0,
    // and Valid as 1.
    ExpectOneBody(
        StandIn(), "0x2043",
        Body({I32("ID", 0), I32("DepID", 3), Str("DevID", "S0300099"), Str("Name", "冷藏车 9"),
              I8("SCam", 1), I8("TCam", 4), I8("Valid", 1), Str("Admin", "Sam"),
              Str("AdminTel", ""), Str("Owner", ""), Str("Memo", ""), I32("CreateDate", Today()),
              Str("Creator", "admin"), I32("HardVer", 0), I32("SoftVer", 0),
              Str("GpsLng", "114.0500"), Str("GpsLat", ""), I32("NetType", 0)}));
    // The server made cameras 32..35 named CH1..CH4; each was read back for its number.
    ASSERT_EQ(m_deviceTree.calls.size(), 1u);
    // Each bracket is one channel as camera id, channel number and name. The camera ids go on from
    // the store, while the numbers start at 1 for the device.
    EXPECT_EQ(m_deviceTree.calls[0],
              "AddDevice 4 S0300099 dep 3 [32 1 CH1] [33 2 CH2] [34 3 CH3] [35 4 CH4]");
    // One camera query for each of the four channels; the number of a channel is known only after
    // its record has been read.
    EXPECT_EQ(StandIn().Received("0x2049").size(), 4);
    EXPECT_EQ(Shown(), Messages({kMsgDeviceAdded}));
}

TEST_F(RecordPagesTest, DeviceModifyChangesOnlyWhatThePageEdits) {
    // A disabled device with versions, a network type and another creator.
    StandIn().Command(
        R"({"cmd":"put","table":"devices","record":{"ID":3,"DepID":3,"DevID":"S0300001",
        "Name":"Truck 7","Valid":0,"SCam":1,"TCam":1,"Admin":"Sam","AdminTel":"555-0300",
        "Owner":"South depot","Memo":"refrigerated","CreateDate":20230305,"Creator":"founder",
        "HardVer":257,"SoftVer":514,"GpsLng":"114.0102","GpsLat":"22.6011","NetType":2,"Online":1}})");
    CDevicePage& page = m_pages->Device();
    page.Show(L"South depot", Item(PageItem::kDevice, 3, "Truck 7", "S0300001"));
    EXPECT_TRUE(static_cast<CDxRichEdit*>(page.Control(20201))->IsReadOnly());
    // The creator comes from the record and not from the login, which would have given "admin".
    EXPECT_EQ(page.Text(20211), CStringW(L"founder"));
    Type(page, 20202, L"货车 7");
    page.Save();
    // Only the name was typed, so every other value must be the one put into the store above. The
    // values were chosen to differ from a new device's defaults: Valid 0 instead of 1, HardVer
    // 257, SoftVer 514 and NetType 2 instead of 0. A page that rebuilt the record from defaults
    // would fail here.
    ExpectOneBody(
        StandIn(), "0x2045",
        Body({I32("ID", 3), I32("DepID", 3), Str("DevID", "S0300001"), Str("Name", "货车 7"),
              I8("SCam", 1), I8("TCam", 1), I8("Valid", 0), Str("Admin", "Sam"),
              Str("AdminTel", "555-0300"), Str("Owner", "South depot"), Str("Memo", "refrigerated"),
              I32("CreateDate", 20230305), Str("Creator", "founder"), I32("HardVer", 257),
              I32("SoftVer", 514), Str("GpsLng", "114.0102"), Str("GpsLat", "22.6011"),
              I32("NetType", 2)}));
    EXPECT_EQ(m_deviceTree.calls.back(), "SetDeviceText S0300001 货车 7");
    EXPECT_EQ(Shown(), Messages({kMsgDeviceModified}));
    // The server keeps what was sent.
    QJsonObject stored =
        StandIn().Command(R"({"cmd":"get","table":"devices","id":3})").value("record").toObject();
    EXPECT_EQ(stored.value("Valid").toInt(), 0);
    EXPECT_EQ(stored.value("HardVer").toInt(), 257);
    EXPECT_EQ(stored.value("NetType").toInt(), 2);
    EXPECT_EQ(stored.value("Creator").toString(), QString("founder"));
}

// Opening a record and saving it at once must be harmless. The comparison is made on the server's
// side, so it also covers anything lost on the way there or back, including the Chinese texts.
TEST_F(RecordPagesTest, UnchangedDeviceAndRoleLeaveTheServersRecordsAsTheyWere) {
    StandIn().Command(R"({"cmd":"put","table":"devices","record":{"ID":1,"DepID":2,"DevID":"T001",
        "Name":"一号车","Valid":0,"SCam":1,"TCam":4,"Admin":"Jo","AdminTel":"555-0200",
        "Owner":"北区","Memo":"","CreateDate":20230220,"Creator":"founder","HardVer":256,
        "SoftVer":513,"GpsLng":"113.9412","GpsLat":"22.5431","NetType":1,"Online":1}})");
    // The whole record as compact JSON. Qt keeps the keys of an object sorted, so equal records
    // give equal strings.
    std::string device = StandIn().Record("devices", 1);
    std::string role = StandIn().Record("roles", 1);
    m_pages->Device().Show(L"North depot", Item(PageItem::kDevice, 1, "一号车", "T001"));
    m_pages->Device().Save();
    m_pages->Role().Show(L"Head office", Item(PageItem::kRole, 1, "Administrators"));
    m_pages->Role().Save();
    // Proves that both saves were really sent; if the pages had skipped them, the records would be
    // unchanged for the wrong reason.
    EXPECT_EQ(StandIn().Received("0x2045").size(), 1);
    EXPECT_EQ(StandIn().Received("0x2075").size(), 1);
    EXPECT_EQ(StandIn().Record("devices", 1), device);
    EXPECT_EQ(StandIn().Record("roles", 1), role);
    EXPECT_EQ(Shown(), Messages({kMsgDeviceModified, kMsgRoleModified}));
}

TEST_F(RecordPagesTest, DeviceDelete) {
    m_deviceTree.selection = Item(PageItem::kDevice, 2, "Bus 102", "T0002");
    m_deviceTree.hasSelection = true;
    m_pages->Device().DeleteSelected();
    // The key is called DevID, but here it holds the numeric record id 2 as an integer. In the add
    // and modify requests the same key holds the device number as text, and the tree is told the
    // number, T0002, as well.
    ExpectOneBody(StandIn(), "0x2047", Body({I32("DevID", 2)}));
    EXPECT_EQ(m_deviceTree.calls.back(), "DeleteDevice T0002");
    // The question is the only box: the vanished tree item is the sign of success.
    EXPECT_EQ(Shown(), Messages({kMsgConfirmDeleteDevice}));
}

// The ordinary case of a channel whose camera record carries the device number in full; the test
// after this one covers the short number.
TEST_F(RecordPagesTest, ChannelModify) {
    CChannelPage& page = m_pages->Channel();
    page.Show(L"Truck 7", Item(PageItem::kChannel, 31, "Cab", "S0300001"));
    EXPECT_EQ(m_deviceTab->GetCurSel(), kChannelPage);
    EXPECT_EQ(page.Text(20305), CStringW(L"S0300001"));
    EXPECT_EQ(page.Text(20301), CStringW(L"1"));
    Type(page, 20302, L"驾驶室");
    Type(page, 20304, L"left");
    page.Save();
    // DevID is expected as raw bytes, here the eight ASCII characters of S0300001. CamID 31 is the
    // record's id and Number 1 the channel's place on the device.
    ExpectOneBody(StandIn(), "0x204B",
                  Body({Hex("DevID", "5330333030303031"), I32("CamID", 31), I32("Number", 1),
                        Str("Name", "驾驶室"), Str("Memo", "left")}));
    // The tree finds a channel by device number and channel number, so it gets 1 and not the
    // camera id 31.
    EXPECT_EQ(m_deviceTree.calls.back(), "SetChannelText S0300001 1 驾驶室");
    EXPECT_EQ(Shown(), Messages({kMsgChannelModified}));
}

TEST_F(RecordPagesTest, AFourCharacterDeviceNumberShowsAsTheNumberAndSavesAsTheServerSentIt) {
    // The camera record of device T001 (id 1) carries the id's four bytes in the number's place.
    CChannelPage& page = m_pages->Channel();
    page.Show(L"Bus 101", Item(PageItem::kChannel, 12, "Door", "T001"));
    // The readable number matches the item passed to Show; the four bytes in the camera record
    // would not give this text.
    EXPECT_EQ(page.Text(20305), CStringW(L"T001"));
    EXPECT_EQ(page.Text(20301), CStringW(L"2"));
    Type(page, 20302, L"车门");
    page.Save();
    // The page sends back 01 00 00 00, the id 1 in little-endian order, just as it came. Had it
    // sent the number it displays, the bytes would be 54 30 30 31.
    ExpectOneBody(StandIn(), "0x204B",
                  Body({Hex("DevID", "01000000"), I32("CamID", 12), I32("Number", 2),
                        Str("Name", "车门"), Str("Memo", "")}));
    EXPECT_EQ(m_deviceTree.calls.back(), "SetChannelText T001 2 车门");
    EXPECT_EQ(Shown(), Messages({kMsgChannelModified}));
}

// Follows the password rules, an add with its read-back, a modification and a deletion. The later
// parts use user 2 of the store, not the user added first.
TEST_F(RecordPagesTest, UserAddModifyDelete) {
    CUserPage& page = m_pages->User();
    page.ShowNew(Item(PageItem::kRole, 2, "Dispatchers", "", 2));
    EXPECT_EQ(m_userTab->GetCurSel(), kUserPage);
    // Defaults of a new user. They return in the add request as LoginTimes 10 and ExpireDate
    // 21000101, the shown date without its dashes.
    EXPECT_EQ(page.Text(20405), CStringW(L"10"));
    EXPECT_EQ(page.Text(20410), CStringW(L"2100-01-01"));
    for (UINT id : {20403u, 20404u})
        EXPECT_TRUE(static_cast<CDxRichEdit*>(page.Control(id))->GetEditStyle() & ES_PASSWORD);
    EXPECT_EQ(page.Control(20407), nullptr); // one phone field
    Type(page, 20401, L"south");
    Type(page, 20402, L"南区调度");
    Type(page, 20403, L"pw1");
    Type(page, 20404, L"pw2");
    page.Save();
    // With "pw1" in one field and nothing in the other, the passwords also differ. The message
    // expected is the one for an empty password, so that check has to come before the comparison.
    Type(page, 20404, L"");
    page.Save();
    EXPECT_EQ(Shown(), Messages({kMsgPasswordsDiffer, kMsgPasswordEmpty}));
    // Both attempts were refused in the client; the page stays as typed, and the next Save
    // succeeds once the second password is corrected.
    ExpectNone("0x2053");
    m_shell.boxes.clear();
    Type(page, 20404, L"pw1");
    // A phone text of 33 characters with letters in it, which must reach the server whole.
    Type(page, 20406, L"555-0199 ext 12345678901234567890");
    page.Save();
    // The server's log shows the password only as "***", so its content is not compared. Its
    // length still counts in the total length of the body.
    ExpectOneBody(
        StandIn(), "0x2053",
        Body({I32("ID", 0), I32("DepID", 2), I32("RoleID", 2), Str("Code", "south"),
              Str("Name", "南区调度"), Secret("Pwd", "pw1"),
              Str("Phone", "555-0199 ext 12345678901234567890"), Str("Addr", ""), Str("EMail", ""),
              Str("Memo", ""), I32("LoginTimes", 10), I32("ExpireDate", 21000101),
              I32("CreateDate", Today()), Str("Creator", "admin")}));
    // The add reply carries no id: the user is asked for by its login name, and the tree gets
    // the id the server gave it.
    ExpectOneBody(StandIn(), "0x2051", Body({Str("UsrCode", "south")}));
    EXPECT_EQ(m_userTree.calls.back(), "AddUser 4 south role 2");
    EXPECT_EQ(Shown(), Messages({kMsgUserAdded}));
    // After the add the page shows the stored user 4, so another Save would modify that user
    // instead of adding a second one.
    EXPECT_TRUE(page.ShowsRecord(4, 0));

    page.Show(L"Dispatchers", Item(PageItem::kUser, 2, "North dispatcher", "north", 2));
    // Show fills both password fields alike. Without this, saving any other change would stop at
    // the message for differing passwords.
    EXPECT_EQ(page.Text(20404), page.Text(20403));
    Type(page, 20402, L"北区调度");
    page.Save();
    // The password was not typed here: the six characters of "north1" come from the record read by
    // Show and are sent back with it.
    ExpectOneBody(
        StandIn(), "0x2055",
        Body({I32("ID", 2), I32("DepID", 2), I32("RoleID", 2), Str("Code", "north"),
              Str("Name", "北区调度"), Secret("Pwd", "north1"), Str("Phone", "555-0101"),
              Str("Addr", ""), Str("EMail", ""), Str("Memo", ""), I32("LoginTimes", 0),
              I32("ExpireDate", 20991231), I32("CreateDate", 20230215), Str("Creator", "admin")}));
    EXPECT_EQ(m_userTree.calls.back(), "SetUserText 2 北区调度");

    // Painted first so that the picture saved next shows the current state. The picture is for
    // people to look at; nothing is compared with it.
    ctltest::Paint(m_host);
    hosttest::SaveShown(m_host.m_hWnd, "cpages-user-page.png");

    m_userTree.selection = Item(PageItem::kUser, 2, "北区调度", "north", 2);
    m_userTree.hasSelection = true;
    page.DeleteSelected();
    // Users are deleted by login name, unlike the other records, which are deleted by id. The tree
    // still gets the id, 2.
    ExpectOneBody(StandIn(), "0x2057", Body({Str("UsrCode", "north")}));
    EXPECT_EQ(m_userTree.calls.back(), "DeleteUser 2");
}

// A user added whose record cannot be read back (so its id is unknown) is not put in the tree,
// and the page is emptied, so that Save cannot add it a second time.
TEST_F(RecordPagesTest, AnAddedUserThatCannotBeReadBackStaysOutOfTheTree) {
    CUserPage& page = m_pages->User();
    page.ShowNew(Item(PageItem::kRole, 2, "Dispatchers", "", 2));
    for (UINT id : {20401u, 20402u, 20403u, 20404u})
        Type(page, id, L"owl");
    // Makes the server answer the next 0x2051, and only that one, with -1. The add itself goes
    // through, and the query that follows it to learn the new id fails.
    StandIn().Command(R"({"errcode":"0x2051","value":-1,"count":1})");
    page.Save();
    EXPECT_EQ(StandIn().Received("0x2053").size(), 1);
    // Both messages are right: the user does exist on the server, and the page could not read it
    // back.
    EXPECT_EQ(Shown(), Messages({kMsgUserAdded, kMsgQueryFailed}));
    EXPECT_TRUE(m_userTree.calls.empty());
    EXPECT_EQ(page.GetMode(), CRecordPage::Mode::None);
    EXPECT_TRUE(page.Text(20401).IsEmpty());
    // The emptied page is in mode None, so this second Save must leave the count of add requests
    // at 1.
    page.Save();
    EXPECT_EQ(StandIn().Received("0x2053").size(), 1);
}

// Read-only fields look read-only (their own grey, not an edit's white) and Tab and Shift+Tab,
// typed into the window, pass them by; the device number is read-only for a device shown and
// editable for a new one.
TEST_F(RecordPagesTest, ReadOnlyFieldsLookSoAndTabPassesThemBy) {
    // The id of the control holding the focus inside the host window, or 0 if none has it.
    auto focused = [&] {
        CDxWindow* w = DxWindowFromId(m_host.GetFocus());
        return w ? w->GetID() : 0u;
    };
    // Presses Tab, or Shift+Tab when `back` is true, and handles the pending events before reading
    // the focus, so the result is where the focus has settled.
    auto tab = [&](bool back) {
        if (back)
            QTest::keyClick(ctltest::QtOf(m_host), Qt::Key_Backtab, Qt::ShiftModifier);
        else
            QTest::keyClick(ctltest::QtOf(m_host), Qt::Key_Tab);
        qttest::PumpPending();
        return focused();
    };
    // The colour inside a field, right of its text.
    auto ground = [&](CRecordPage& page, UINT id) {
        // Paints first so that the pixel belongs to the present state. It is taken 6 pixels in
        // from the right edge at half height: a field from x 100 to 300 and y 40 to 64 is sampled
        // at (294, 52).
        ctltest::Paint(m_host);
        const RECT r = page.Control(id)->GetRect();
        return hosttest::ShownPixel(m_host.m_hWnd, r.right - 6, (r.top + r.bottom) / 2);
    };
    constexpr COLORREF kEditable = RGB(0xFF, 0xFF, 0xFF), kReadOnly = RGB(0xEC, 0xEF, 0xF2);

    CUserPage& user = m_pages->User();
    user.Show(L"Dispatchers", Item(PageItem::kUser, 2, "North dispatcher", "north", 2));
    // The starting point is not part of the recorded list, so `forward` begins with the field
    // after it.
    user.Control(20401)->SetFocus();
    std::vector<UINT> forward, backward;
    for (int i = 0; i < 8; ++i)
        forward.push_back(tab(false));
    // Goes on from 20432, where the eight forward steps ended, so the same read-only fields are
    // now crossed from the other side.
    for (int i = 0; i < 3; ++i)
        backward.push_back(tab(true));
    // Clears the key state the platform layer keeps for Shift, so that later input is not taken as
    // shifted.
    plat::SetKeyDown(VK_SHIFT, false);
    // 20405 login count, 20410 expiry, 20411 role, 20413 creator and 20414 date are passed by.
    EXPECT_EQ(forward, (std::vector<UINT>{20402, 20403, 20404, 20406, 20408, 20409, 20412, 20432}));
    EXPECT_EQ(backward, (std::vector<UINT>{20412, 20409, 20408}));
    for (UINT id : {20405u, 20410u, 20411u, 20413u, 20414u})
        EXPECT_EQ(ground(user, id), kReadOnly) << id;
    for (UINT id : {20401u, 20406u, 20412u})
        EXPECT_EQ(ground(user, id), kEditable) << id;
    hosttest::SaveShown(m_host.m_hWnd, "cpages-user-read-only.png");

    CDevicePage& device = m_pages->Device();
    device.Show(L"北区车场", Item(PageItem::kDevice, 2, "Bus 102", "T0002"));
    EXPECT_EQ(ground(device, 20201), kReadOnly);
    // 20202 comes right after the device number, so a single step back tells whether 20201 takes
    // the focus: not for a device shown, but for a new one below.
    device.Control(20202)->SetFocus();
    EXPECT_NE(tab(true), 20201u);
    device.ShowNew(Item(PageItem::kDepart, 2, "North depot"));
    EXPECT_EQ(ground(device, 20201), kEditable);
    device.Control(20202)->SetFocus();
    EXPECT_EQ(tab(true), 20201u);
    plat::SetKeyDown(VK_SHIFT, false);
}

// The second argument of ShowNew decides whether the role may have administration rights. With
// false the group is hidden and its boxes are clear, so AdminRights goes out as 0, while all eight
// low LocalRights bits are set.
TEST_F(RecordPagesTest, RoleAddKeepsTheTickedBitsOnly) {
    CRolePage& page = m_pages->Role();
    page.ShowNew(Item(PageItem::kDepart, 3, "South depot"), false);
    for (UINT id : kAdminGroup)
        EXPECT_FALSE(page.Control(id)->IsVisible(FALSE)) << id;
    for (const RightsBox& box : kAdminRightsBoxes)
        EXPECT_FALSE(page.IsChecked(box.id)) << box.id;
    Type(page, 20501, L"夜间查看");
    page.Save();
    ExpectOneBody(StandIn(), "0x2073",
                  Body({I32("ID", 0), I32("DepID", 3), Str("Name", "夜间查看"),
                        I32("AdminRights", 0), I32("LocalRights", 0xFF), Str("Memo", ""),
                        I32("CreateDate", Today()), Str("Creator", "admin")}));
    EXPECT_EQ(m_userTree.calls.back(), "AddRole 4 dep 3");

    m_shell.boxes.clear();
    page.ShowNew(Item(PageItem::kDepart, 3, "South depot"), true);
    for (UINT id : kAdminGroup)
        EXPECT_TRUE(page.Control(id)->IsVisible(FALSE)) << id;
    Type(page, 20501, L"Managers");
    // One box is cleared before the save. The 0x75 expected below is 0x40 + 0x20 + 0x10 + 0x04 +
    // 0x01; bit 0x08, which has no box, is absent from a new role.
    page.SetChecked(20512, false);
    page.Save();
    // The log now holds two role adds, so ExpectOneBody, which demands exactly one, cannot be
    // used; the last entry is the one just sent.
    QJsonObject sent = StandIn().Received("0x2073").last().toObject().value("fields").toObject();
    EXPECT_EQ(sent.value("AdminRights").toInt(), 0x75);
    EXPECT_EQ(sent.value("LocalRights").toInt(), 0xFF);
}

// A role may hold bits for which the page has no box. They have to survive a save, so the page
// must change single bits of the stored value and not build it from the boxes alone.
TEST_F(RecordPagesTest, RoleModifyKeepsBitsWithoutBoxesAndTheCreator) {
    StandIn().Command(
        R"({"cmd":"put","table":"roles","record":{"ID":2,"DepID":2,"Name":"Dispatchers",
        "AdminRights":1035,"LocalRights":511,"Memo":"day shift","CreateDate":20230215,
        "Creator":"founder"}})");
    CRolePage& page = m_pages->Role();
    page.Show(L"North depot", Item(PageItem::kRole, 2, "Dispatchers"));
    for (UINT id : kAdminGroup)
        EXPECT_TRUE(page.Control(id)->IsVisible(FALSE)) << id;
    EXPECT_TRUE(page.IsChecked(20511));  // 0x01
    EXPECT_FALSE(page.IsChecked(20513)); // 0x04
    // Clears one local bit and sets one admin bit, so both directions are tried: 0x1FF without
    // 0x01 is 0x1FE, and 0x40B with 0x04 is 0x40F.
    page.SetChecked(20503, false);       // local 0x01
    page.SetChecked(20513, true);        // admin 0x04
    Type(page, 20501, L"调度员");
    page.Save();
    // 1035 = 0x40B: 0x400 and 0x08 have no box and stay; 511 = 0x1FF: 0x100 stays.
    ExpectOneBody(
        StandIn(), "0x2075",
        Body({I32("ID", 2), I32("DepID", 2), Str("Name", "调度员"), I32("AdminRights", 0x40F),
              I32("LocalRights", 0x1FE), Str("Memo", "day shift"), I32("CreateDate", 20230215),
              Str("Creator", "founder")}));
    EXPECT_EQ(m_userTree.calls.back(), "SetRoleText 2 调度员");
    // Opens a page on the other tab control too, so the saved picture shows both halves of the
    // window.
    m_pages->Depart().Show(L"Head office", Item(PageItem::kDepart, 2));
    ctltest::Paint(m_host);
    hosttest::SaveShown(m_host.m_hWnd, "cpages-role-page.png");
    EXPECT_EQ(Shown(), Messages({kMsgRoleModified}));

    m_userTree.selection = Item(PageItem::kRole, 3, "Viewers");
    m_userTree.hasSelection = true;
    // User 3 belongs to role 3 and is removed on the server first, so the role has no user left
    // when it is deleted.
    StandIn().Command(R"({"cmd":"delete","table":"users","id":3})");
    page.DeleteSelected();
    ExpectOneBody(StandIn(), "0x2077", Body({I32("RoleID", 3)}));
    EXPECT_EQ(m_userTree.calls.back(), "DeleteRole 3");
}

// Has the server refuse each kind of save twice, once with the code for a record that exists
// already and once with -1, and checks that the user gets the matching message. A channel has no
// conflict code here.
TEST_F(RecordPagesTest, ConflictCodesGiveTheirMessages) {
    struct Case {
        const char* code;
        int errcode;
        std::function<void()> save;
        UINT message;
    };
    // These helpers bring a page to the point where nothing in the client stops the save, so the
    // server's answer alone decides the message.
    auto newDepart = [&] {
        m_pages->Depart().ShowNew(Item(PageItem::kDepart, 1, "Head office"));
        Type(m_pages->Depart(), 20101, L"X");
        m_pages->Depart().Save();
    };
    // Saves the record just as it was read; a modification is sent even if nothing was changed.
    auto oldDepart = [&] {
        m_pages->Depart().Show(L"", Item(PageItem::kDepart, 2));
        m_pages->Depart().Save();
    };
    auto newDevice = [&] {
        m_pages->Device().ShowNew(Item(PageItem::kDepart, 2, "North depot"));
        Type(m_pages->Device(), 20201, L"N1");
        Type(m_pages->Device(), 20202, L"N");
        m_pages->Device().Save();
    };
    auto oldDevice = [&] {
        m_pages->Device().Show(L"", Item(PageItem::kDevice, 2, "Bus 102", "T0002"));
        m_pages->Device().Save();
    };
    auto channel = [&] {
        m_pages->Channel().Show(L"", Item(PageItem::kChannel, 21, "Front", "T0002"));
        m_pages->Channel().Save();
    };
    // One text for all four fields is enough: the two passwords are then equal and not empty,
    // which the page requires before it sends anything.
    auto newUser = [&] {
        m_pages->User().ShowNew(Item(PageItem::kRole, 2, "Dispatchers", "", 2));
        for (UINT id : {20401u, 20402u, 20403u, 20404u})
            Type(m_pages->User(), id, L"u");
        m_pages->User().Save();
    };
    auto oldUser = [&] {
        m_pages->User().Show(L"", Item(PageItem::kUser, 2, "", "north"));
        m_pages->User().Save();
    };
    auto newRole = [&] {
        m_pages->Role().ShowNew(Item(PageItem::kDepart, 2, "North depot"), false);
        Type(m_pages->Role(), 20501, L"R");
        m_pages->Role().Save();
    };
    auto oldRole = [&] {
        m_pages->Role().Show(L"", Item(PageItem::kRole, 2));
        m_pages->Role().Save();
    };
    // The conflict code depends on the request. Adding a role reports it as -31, like a user, but
    // modifying one reports -71; both must give kMsgRoleExists. Departments and devices have one
    // failure message for add and modify, users and roles have two.
    const Case cases[] = {
        {"0x2033", -41, newDepart, kMsgDepartExists},
        {"0x2033", -1, newDepart, kMsgDepartSaveFailed},
        {"0x2035", -41, oldDepart, kMsgDepartExists},
        {"0x2035", -1, oldDepart, kMsgDepartSaveFailed},
        {"0x2043", -51, newDevice, kMsgDeviceExists},
        {"0x2043", -1, newDevice, kMsgDeviceSaveFailed},
        {"0x2045", -51, oldDevice, kMsgDeviceExists},
        {"0x2045", -1, oldDevice, kMsgDeviceSaveFailed},
        {"0x204B", -1, channel, kMsgChannelSaveFailed},
        {"0x2053", -31, newUser, kMsgUserExists},
        {"0x2053", -1, newUser, kMsgUserAddFailed},
        {"0x2055", -31, oldUser, kMsgUserExists},
        {"0x2055", -1, oldUser, kMsgUserModifyFailed},
        {"0x2073", -31, newRole, kMsgRoleExists},
        {"0x2073", -1, newRole, kMsgRoleAddFailed},
        {"0x2075", -71, oldRole, kMsgRoleExists},
        {"0x2075", -1, oldRole, kMsgRoleModifyFailed},
    };
    for (const Case& c : cases) {
        m_shell.boxes.clear();
        // The forced answer holds for one request of this code, so it is used up by the save below
        // and does not reach the next case.
        StandIn().Command(std::string(R"({"errcode":")") + c.code + R"(","value":)" +
                          std::to_string(c.errcode) + R"(,"count":1})");
        c.save();
        // The message must be the only box, which also shows that opening the page raised none.
        EXPECT_EQ(Shown(), Messages({c.message})) << c.code << " " << c.errcode;
        ASSERT_EQ(m_shell.boxes.size(), 1u);
        EXPECT_EQ(m_shell.boxes[0].type, static_cast<UINT>(MB_ICONERROR));
    }
    // A refused save must leave the trees alone, or they would show records the server does not
    // have.
    EXPECT_TRUE(m_deviceTree.calls.empty());
    EXPECT_TRUE(m_userTree.calls.empty());
}

// If a page kept the old record after a failed query, Save would write that record while the user
// believes another one is shown. Each page must therefore empty itself, drop its id, disable a
// control and ignore Save.
TEST_F(RecordPagesTest, AFailedQueryLeavesNothingToSave) {
    struct Case {
        const char* query;
        const char* save;
        CRecordPage* page;
        std::function<void()> showGood, showBad, save_;
        // `field` is the control whose text must be cleared; `idField` is the one whose attached
        // data must go back to 0.
        UINT field, idField;
    };
    auto& depart = m_pages->Depart();
    auto& device = m_pages->Device();
    auto& channel = m_pages->Channel();
    auto& user = m_pages->User();
    auto& role = m_pages->Role();
    const Case cases[] = {
        {"0x2031", "0x2035", &depart, [&] { depart.Show(L"", Item(PageItem::kDepart, 2)); },
         [&] { depart.Show(L"", Item(PageItem::kDepart, 3)); }, [&] { depart.Save(); }, 20101,
         20101},
        {"0x2041", "0x2045", &device,
         [&] { device.Show(L"", Item(PageItem::kDevice, 1, "", "T001")); },
         [&] { device.Show(L"", Item(PageItem::kDevice, 2, "", "T0002")); }, [&] { device.Save(); },
         20202, 20201},
        {"0x2049", "0x204B", &channel,
         [&] { channel.Show(L"", Item(PageItem::kChannel, 11, "", "T001")); },
         [&] { channel.Show(L"", Item(PageItem::kChannel, 12, "", "T001")); },
         [&] { channel.Save(); }, 20302, 20301},
        {"0x2051", "0x2055", &user, [&] { user.Show(L"", Item(PageItem::kUser, 1, "", "admin")); },
         [&] { user.Show(L"", Item(PageItem::kUser, 2, "", "north")); }, [&] { user.Save(); },
         20402, 20401},
        {"0x2071", "0x2075", &role, [&] { role.Show(L"", Item(PageItem::kRole, 1)); },
         [&] { role.Show(L"", Item(PageItem::kRole, 2)); }, [&] { role.Save(); }, 20501, 20501},
    };
    for (const Case& c : cases) {
        m_shell.boxes.clear();
        // Fills the page with a good record first. Only then do the empty field and the zero id
        // below prove that something was cleared.
        c.showGood();
        EXPECT_FALSE(c.page->Text(c.field).IsEmpty()) << c.query;
        // Set after showGood, which sends the same query and would otherwise use up the single
        // forced failure.
        StandIn().Command(std::string(R"({"errcode":")") + c.query + R"(","value":-1,"count":1})");
        c.showBad();
        EXPECT_EQ(c.page->GetMode(), CRecordPage::Mode::None) << c.query;
        EXPECT_TRUE(c.page->Text(c.field).IsEmpty()) << c.query;
        EXPECT_EQ(c.page->Data(c.idField), 0) << c.query;
        EXPECT_TRUE(c.page
                        ->Control(c.page == &depart    ? 20152u
                                  : c.page == &device  ? 20252u
                                  : c.page == &channel ? 20351u
                                  : c.page == &user    ? 20432u
                                                       : 20532u)
                        ->GetState() &
                    DXSTATE_DISABLED)
            << c.query;
        // The failed query gives one message, and the Save that follows is ignored.
        EXPECT_EQ(Shown(), Messages({kMsgQueryFailed})) << c.query;
        c.save_();
        ExpectNone(c.save);
    }
}

// Two limits work together: the edit field counts characters, while the record counts bytes in
// GBK. A text within the first can still break the second, so Save checks again before anything is
// sent.
TEST_F(RecordPagesTest, TextsAreLimitedToTheirFieldsInTheLegacyCodePage) {
    CDepartPage& page = m_pages->Depart();
    // The limits equal the bytes available before the closing zero: 100 for the department name
    // and 19 for the password. They suffice for ASCII, where a character is one byte.
    EXPECT_EQ(static_cast<CDxRichEdit*>(page.Control(20101))->GetLimitText(), 100u);
    EXPECT_EQ(static_cast<CDxRichEdit*>(m_pages->User().Control(20404))->GetLimitText(), 19u);
    page.ShowNew(Item(PageItem::kRoot, 0));
    // 51 characters of two bytes each: 102 bytes, two more than Name holds before its zero.
    std::wstring wide(51, L'车');
    Type(page, 20101, wide.c_str());
    page.Save();
    // The 51 characters pass the field's limit of 100, so the refusal comes from the check of the
    // converted length.
    EXPECT_EQ(Shown(), Messages({kMsgTextTooLong}));
    // A character the code page lacks is refused too, with the focus on its field.
    Type(page, 20101, L"ok");
    Type(page, 20103, L"smile \U0001F600");
    page.Save();
    EXPECT_EQ(Shown(), Messages({kMsgTextTooLong, kMsgTextTooLong}));
    // Covers both refusals above; neither may reach the server.
    ExpectNone("0x2033");
    Type(page, 20103, L"");
    // 50 of them fit exactly.
    m_shell.boxes.clear();
    // 50 characters of two bytes make exactly the 100 bytes allowed, so the limit itself is still
    // accepted.
    Type(page, 20101, std::wstring(50, L'车').c_str());
    page.Save();
    // Entry texts are UTF-8, where this character takes three bytes. The 150 bytes given here
    // become 100 in the encoded body, and its length is compared with what the server received.
    ExpectOneBody(StandIn(), "0x2033",
                  Body({I32("ID", 0), I32("ParentID", 0),
                        Str("Name", QString::fromStdWString(std::wstring(50, L'车')).toStdString()),
                        Str("Memo", ""), I32("CreateDate", Today()), Str("Creator", "admin")}));
}

} // namespace
