// libQelDecoder.so and libTOSKDecoder.so loaded into one process keep their state apart: either
// library can be initialised and cleaned up while the other one plays.
#include "decoder/toskdecoder/TOSKDecoder.h"

#include "decoder/toskdecoder/ToskTestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

using namespace tosktest;

namespace {

// The functions of a library loaded by path.
class Library {
public:
    // RTLD_NOW resolves every symbol while loading, so an unresolved function shows up as a failed
    // load and not in the middle of a test. RTLD_LOCAL keeps one library's symbols from being used
    // to resolve the other's.
    explicit Library(const std::string& path)
        : m_handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    ~Library() {
        if (m_handle)
            dlclose(m_handle);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    bool Loaded() const { return m_handle != nullptr; }
    // F has to be the exact function pointer type, since dlsym knows names only and the cast
    // checks nothing. A name that is not exported gives null, which the Complete methods below
    // look for.
    template <typename F> F Get(const char* name) const {
        return reinterpret_cast<F>(dlsym(m_handle, name));
    }

private:
    void* m_handle;
};

// The signatures are spelled out by hand, so they have to be changed together with the library's
// exports; a mismatch would still compile and load.
struct Qel {
    explicit Qel(const Library& l)
        : Init(l.Get<BOOL (*)()>("QELNET_Decoder_Init")),
          Cleanup(l.Get<BOOL (*)()>("QELNET_Decoder_Cleanup")),
          Create(l.Get<int32_t (*)()>("QELNET_SyncGroup_Create")),
          Destroy(l.Get<void (*)(int32_t)>("QELNET_SyncGroup_Destroy")),
          AddFile(l.Get<int32_t (*)(int32_t, const wchar_t*, HWND, const VideoMargins*,
                                    MediaFileInfo*)>("QELNET_SyncGroup_AddFile")),
          Play(l.Get<void (*)(int32_t)>("QELNET_SyncGroup_Play")),
          Stop(l.Get<void (*)(int32_t)>("QELNET_SyncGroup_Stop")) {}
    bool Complete() const {
        return Init && Cleanup && Create && Destroy && AddFile && Play && Stop;
    }
    BOOL (*Init)();
    BOOL (*Cleanup)();
    int32_t (*Create)();
    void (*Destroy)(int32_t);
    int32_t (*AddFile)(int32_t, const wchar_t*, HWND, const VideoMargins*, MediaFileInfo*);
    void (*Play)(int32_t);
    void (*Stop)(int32_t);
};

// Here decltype takes the signatures from the header without using the functions themselves, so
// the calls go through the loaded library's pointers and not through a copy linked into the test.
struct Tosk {
    explicit Tosk(const Library& l)
        : Init(l.Get<decltype(&QEL_InitDecoder)>("QEL_InitDecoder")),
          Release(l.Get<decltype(&QEL_ReleaseDecoder)>("QEL_ReleaseDecoder")),
          Open(l.Get<decltype(&QEL_OpenFile)>("QEL_OpenFile")),
          Close(l.Get<decltype(&QEL_CloseFile)>("QEL_CloseFile")),
          Play(l.Get<decltype(&QEL_Play)>("QEL_Play")) {}
    bool Complete() const { return Init && Release && Open && Close && Play; }
    decltype(&QEL_InitDecoder) Init;
    decltype(&QEL_ReleaseDecoder) Release;
    decltype(&QEL_OpenFile) Open;
    decltype(&QEL_CloseFile) Close;
    decltype(&QEL_Play) Play;
};

class TwoLibraries : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qeltest::HaveTool("ffmpeg"))
            GTEST_SKIP() << "ffmpeg not installed";
        ASSERT_TRUE(qelLib.Loaded()) << dlerror();
        ASSERT_TRUE(toskLib.Loaded()) << dlerror();
        ASSERT_TRUE(qel.Complete());
        ASSERT_TRUE(tosk.Complete());
        time = std::make_unique<ManualTime>();
        FixtureSpec four;
        four.decode = false;
        fourChannels = MakeFixture(dir / "four.rec", four);
        recwriter::RecordingSpec one;
        one.seconds = 2;
        recwriter::WriteRecording((dir / "one.rec").string(), one);
    }
    void TearDown() override { time.reset(); }

    // Steps the clock until the pane shows more pictures than `before`.
    bool Advances(HWND pane, uint64_t before) {
        // Gives up after 50 steps of 40 ms, which is 2000 ms on the manual clock. The short wait
        // after each step lets the playing threads present before the clock moves on.
        for (int i = 0; i < 50; ++i) {
            time->AdvanceMs(40);
            if (WaitUntil([&] { return Presents(pane) > before; }, 40))
                return true;
        }
        return false;
    }
    // Needs a successful qel.Init first, and leaves stopping and destroying the group to the
    // caller. A failed AddFile is only recorded, because a fatal gtest assertion cannot be used in
    // a function that returns a value.
    int32_t PlayGroup(HWND pane) {
        const int32_t group = qel.Create();
        const VideoMargins margins{};
        MediaFileInfo info{};
        EXPECT_EQ(qel.AddFile(group, Wide(dir / "one.rec").c_str(), pane, &margins, &info), 1);
        qel.Play(group);
        return group;
    }

    // Members are initialised in the order declared, so the libraries have to stand before the
    // structs that look up functions in them. They are also destroyed last, after the windows and
    // the clock.
    Library qelLib{QEL_BINARY_DIR "/decoder/qeldecoder/libQelDecoder.so"};
    Library toskLib{QEL_BINARY_DIR "/decoder/toskdecoder/libTOSKDecoder.so"};
    Qel qel{qelLib};
    Tosk tosk{toskLib};
    std::unique_ptr<ManualTime> time;
    TempDir dir{"tosk-two"};
    Fixture fourChannels;
    // The first four belong to the four-channel file, the fifth to the sync group, so the pictures
    // of the two libraries are counted apart.
    MessageWindow panes[5];
};

TEST_F(TwoLibraries, QelDecoderComesAndGoesWhileTOSKDecoderPlays) {
    ASSERT_TRUE(tosk.Init(nullptr));
    ASSERT_TRUE(tosk.Open(Wide(fourChannels.path).c_str(), nullptr, panes[0].hwnd(),
                          panes[1].hwnd(), panes[2].hwnd(), panes[3].hwnd()));
    ASSERT_TRUE(tosk.Play());
    ASSERT_TRUE(WaitUntil([&] { return Presents(panes[0].hwnd()) >= 1; }));

    ASSERT_TRUE(qel.Init());
    const int32_t group = PlayGroup(panes[4].hwnd());
    // The count taken as the argument is the baseline, so pictures shown earlier do not satisfy
    // the check.
    EXPECT_TRUE(Advances(panes[4].hwnd(), Presents(panes[4].hwnd())));
    qel.Stop(group);
    qel.Destroy(group);
    EXPECT_TRUE(qel.Cleanup());

    // The first and the last channel both have to go on after the other library's cleanup.
    EXPECT_TRUE(Advances(panes[0].hwnd(), Presents(panes[0].hwnd())));
    EXPECT_TRUE(Advances(panes[3].hwnd(), Presents(panes[3].hwnd())));
    tosk.Close();
    EXPECT_TRUE(tosk.Release());
}

TEST_F(TwoLibraries, TOSKDecoderComesAndGoesWhileQelDecoderPlays) {
    ASSERT_TRUE(qel.Init());
    const int32_t group = PlayGroup(panes[4].hwnd());
    // Shows that the group is really playing before the other library is initialised; otherwise
    // the last check could not tell a disturbance from a slow start.
    ASSERT_TRUE(Advances(panes[4].hwnd(), Presents(panes[4].hwnd())));

    ASSERT_TRUE(tosk.Init(nullptr));
    ASSERT_TRUE(tosk.Open(Wide(fourChannels.path).c_str(), nullptr, panes[0].hwnd(),
                          panes[1].hwnd(), panes[2].hwnd(), panes[3].hwnd()));
    ASSERT_TRUE(tosk.Play());
    EXPECT_TRUE(WaitUntil([&] { return Presents(panes[0].hwnd()) >= 1; }));
    tosk.Close();
    EXPECT_TRUE(tosk.Release());

    EXPECT_TRUE(Advances(panes[4].hwnd(), Presents(panes[4].hwnd())));
    qel.Stop(group);
    qel.Destroy(group);
    EXPECT_TRUE(qel.Cleanup());
}

} // namespace
