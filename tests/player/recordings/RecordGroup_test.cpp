// Recording groups from file names: which names are recordings, the tokens, start key, format and
// alarm type of each, when the information is read again, and the texts.

#include "player/recordings/RecordGroup.h"
#include "player/recordings/RecordingName.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Year * 10^12 + month * 10^8 + day * 10^6 + hour * 10^4 + minute * 100 + second.
constexpr uint64_t Key(uint64_t y, uint64_t mo, uint64_t d, uint64_t h, uint64_t mi, uint64_t s) {
    // Each field below the year has room for two digits, so comparing keys as numbers compares
    // start times. For 2013-01-07 23:59:59 the key is 2013000107235959.
    return y * 1000000000000ull + mo * 100000000ull + d * 1000000ull + h * 10000ull + mi * 100ull +
           s;
}

// The fields after recording are checked only for names that are recordings.
struct NameCase {
    const wchar_t* name;
    bool recording;
    bool perChannel;
    const wchar_t* date;
    const wchar_t* time;
    uint64_t key;
    int alarm;
};

TEST(RecordGroup, NamesGiveTokensKeysFormatsAndAlarms) {
    // The alarm type is the last character of the title when that is a digit, and 0 otherwise, as
    // for "0x". The format follows the letter before the channel number: C is per channel, N is a
    // single file, in either case.
    const NameCase cases[] = {
        {L"QEL_20130107_235959_N0_01.h264", true, false, L"20130107", L"235959",
         Key(2013, 1, 7, 23, 59, 59), 1},
        {L"krv_20130107_080000_C1_05.H264", true, true, L"20130107", L"080000",
         Key(2013, 1, 7, 8, 0, 0), 5},
        {L"qel_20240229_000000_n0_02.h264", true, false, L"20240229", L"000000",
         Key(2024, 2, 29, 0, 0, 0), 2},
        {L"QEL_20131231_120000_C4_0x.h264", true, true, L"20131231", L"120000",
         Key(2013, 12, 31, 12, 0, 0), 0},
        {L"QEL__2013010_235959_N0_01.h264", true, false, L"2013010", L"235959",
         Key(2013, 1, 10, 23, 59, 59),
         1}, // a run of '_' is one separator; the day is the token's last two characters
        {L"QEL_20130107_235959_N0_01.h26", false, false, L"", L"", 0, 0},   // 29 characters
        {L"QEL_20130107_235959_N0_011.h264", false, false, L"", L"", 0, 0}, // 31 characters
        {L"QEX_20130107_235959_N0_01.h264", false, false, L"", L"", 0, 0},
        {L"QEL_20130107_235959_N0_01.h265", false, false, L"", L"", 0, 0},
        {L"QEL_20130107_235959_N0_01.mp4x", false, false, L"", L"", 0, 0},
        {L"", false, false, L"", L"", 0, 0},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.name).size());
        EXPECT_EQ(IsRecordingFileName(c.name), c.recording);
        if (!c.recording)
            continue;
        EXPECT_EQ(IsPerChannelFileName(c.name), c.perChannel);
        // The title is the name without its extension: 30 characters less the five of ".h264"
        // leaves 25.
        const std::wstring title = std::wstring(c.name).substr(0, 25);
        CRecordGroup group(c.perChannel, title.c_str());
        EXPECT_EQ(group.GetDateToken(), c.date);
        EXPECT_EQ(group.GetTimeToken(), c.time);
        EXPECT_EQ(group.GetStartKey(), c.key);
        EXPECT_EQ(group.GetAlarmType(), c.alarm);
        // Types 2 to 5 are alarms. Type 1, a normal recording, and 0, no digit, are not.
        EXPECT_EQ(group.IsAlarm(), c.alarm >= 2 && c.alarm <= 5);
    }
}

TEST(RecordGroup, StartKeyReadsFieldsAsAtoiDoes) {
    // Each field is read up to its first non-digit: the day "0x" gives 0, and the seconds "xx"
    // give 0.
    EXPECT_EQ(RecordingStartKey(L"2013010x", L"2359xx"), Key(2013, 1, 0, 23, 59, 0));
    EXPECT_EQ(RecordingStartKey(L"", L""), 0u);
    // Short tokens still give a key. In "20" the year is 20, the month has no characters and is 0,
    // and the day is the last two characters, again 20. In "1" both the hour and the second are 1,
    // and the minute is 0.
    EXPECT_EQ(RecordingStartKey(L"20", L"1"), Key(20, 0, 20, 1, 0, 1));
    // Leading space and a sign are accepted, and reading stops at the first character that is no
    // digit; text with no leading number gives 0.
    EXPECT_EQ(AtoiPrefix(L" -12x"), -12);
    EXPECT_EQ(AtoiPrefix(L"x1"), 0);
}

TEST(RecordGroup, SameRecordingComparesDateAndTimeOnly) {
    CRecordGroup group(TRUE, L"QEL_20130107_080000_C1_05");
    // Prefix, channel and alarm digit all differ here, yet it is the same recording.
    EXPECT_TRUE(group.IsSameRecording(L"KRV_20130107_080000_C3_01"));
    // A run of underscores counts as one separator, and nothing needs to follow the time.
    EXPECT_TRUE(group.IsSameRecording(L"QEL__20130107__080000"));
    EXPECT_FALSE(group.IsSameRecording(L"QEL_20130107_080001_C1_05"));
    // A name without a time token never matches, even on the same date.
    EXPECT_FALSE(group.IsSameRecording(L"QEL_20130107"));
    EXPECT_FALSE(group.IsSameRecording(L""));
    // The tokens are compared as text, not as numbers, so "2013010a" and "2013010A" differ
    // although both days read as 0.
    CRecordGroup lower(TRUE, L"QEL_2013010a_080000_C1_05");
    EXPECT_FALSE(lower.IsSameRecording(L"QEL_2013010A_080000_C1_05")); // case-sensitive
}

TEST(RecordGroup, ChannelFilesKeepTheirOrder) {
    CRecordGroup group(TRUE, L"QEL_20130107_080000_C1_05");
    group.AddChannelFile(L"/card/b/QEL_20130107_080000_C2_05.h264");
    group.AddChannelFile(L"/card/a/QEL_20130107_080000_C1_05.h264");
    // The leftover entry shows that GetChannelFiles replaces the vector's contents and does not
    // append to them.
    std::vector<CString> files{CString(L"stale")};
    group.GetChannelFiles(files);
    ASSERT_EQ(files.size(), 2u);
    // The C2 file was added first and stays first: files are kept in the order added, not sorted
    // by path or channel.
    EXPECT_EQ(files[0], CString(L"/card/b/QEL_20130107_080000_C2_05.h264"));
    EXPECT_TRUE(group.HasChannelFile(L"/card/a/QEL_20130107_080000_C1_05.h264"));
    EXPECT_FALSE(group.HasChannelFile(L"/card/a/qel_20130107_080000_C1_05.h264"));
}

TEST(RecordGroup, TokensOfAnotherTitleAndPathsComeBackAsGiven) {
    CRecordGroup group(TRUE, L"QEL_20130107_080000_C1_05");
    // Parsing another name replaces the tokens, the key and the alarm type, but the title stays
    // the one given to the constructor.
    group.ParseName(L"KRV__20240229_101010_C2_03");
    EXPECT_EQ(group.GetTitle(), CString(L"QEL_20130107_080000_C1_05"));
    EXPECT_EQ(group.GetDateToken(), L"20240229");
    EXPECT_EQ(group.GetTimeToken(), L"101010");
    EXPECT_EQ(group.GetAlarmType(), 3);
    // A name with no date or time clears what the previous one left, so no stale key survives.
    group.ParseName(L"QEL");
    EXPECT_EQ(group.GetDateToken(), L"");
    EXPECT_EQ(group.GetStartKey(), 0u);

    // The shapes include a bare name, a folder with nothing after the last slash and an empty
    // path. Each must come back character for character, however the group stores it.
    for (const wchar_t* path :
         {L"/c1", L"single", L"/a/b/", L"", L"/card/x/QEL_20130107_080000_N0_01.h264"}) {
        CRecordGroup single(FALSE, L"QEL_20130107_080000_N0_01");
        single.SetFilePath(path);
        EXPECT_EQ(single.GetFilePath(), CString(path));
        CRecordGroup channels(TRUE, L"QEL_20130107_080000_C1_05");
        channels.AddChannelFile(path);
        EXPECT_TRUE(channels.HasChannelFile(path)) << path;
    }
    // Many files can share one folder string. It must end in "/", since the full path is the
    // folder and the name joined as they are.
    const auto folder = std::make_shared<const std::wstring>(L"/card/a/");
    group.AddChannelFile(folder, L"QEL_20130107_080000_C1_05.h264");
    group.AddChannelFile(folder, L"QEL_20130107_080000_C2_05.h264");
    std::vector<CString> files;
    group.GetChannelFiles(files);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[1], CString(L"/card/a/QEL_20130107_080000_C2_05.h264"));
    // Near misses: the folder alone, another channel, another folder, and one character too many.
    // A comparison of only the folder or only a prefix would accept one of them.
    for (const wchar_t* other :
         {L"/card/a/", L"/card/a/QEL_20130107_080000_C3_05.h264",
          L"/card/b/QEL_20130107_080000_C1_05.h264", L"/card/a/QEL_20130107_080000_C1_05.h2644"})
        EXPECT_FALSE(group.HasChannelFile(other)) << other;
}

TEST(RecordGroup, CachedDurationsOutsideTheTrustedRangeAreReadAgain) {
    struct Case {
        uint32_t cached;
        bool readAgain;
    };
    // Durations of 1 to 5000 are trusted, both ends included. 0 stands for nothing known, and 5001
    // is the first value too long to believe.
    const Case cases[] = {{0, true}, {1, false}, {5000, false}, {5001, true}, {6000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cached);
        for (BOOL perChannel : {TRUE, FALSE}) {
            CRecordGroup group(perChannel, L"QEL_20130107_080000_C1_05");
            // Both kinds of path are set, so the path checks in the readers show that a
            // per-channel group reads its first channel file and a single-file group its own path.
            group.AddChannelFile(L"/c1");
            group.SetFilePath(L"/single");
            int reads = 0;
            uint32_t next = c.cached;
            RecordInfoReader reader{[&](LPCWSTR path, MediaFileInfo* info) {
                                        EXPECT_STREQ(path, L"/c1");
                                        ++reads;
                                        info->Duration = next;
                                        return TRUE;
                                    },
                                    [&](LPCWSTR path, MediaFileInfoEx* info) {
                                        EXPECT_STREQ(path, L"/single");
                                        ++reads;
                                        info->Duration = next;
                                        return TRUE;
                                    }};
            group.RefreshFileInfo(reader); // the first read sets the cache
            ASSERT_EQ(reads, 1);
            ASSERT_EQ(group.GetDuration(), c.cached);
            // The second call reads only if the cached value is not trusted: with 5000 the count
            // stays at 1, with 5001 it becomes 2.
            group.RefreshFileInfo(reader);
            EXPECT_EQ(reads, c.readAgain ? 2 : 1);
        }
    }
}

TEST(RecordGroup, AFailedReadLeavesTheRecordZeroed) {
    CRecordGroup group(FALSE, L"QEL_20130107_080000_N0_01");
    group.SetFilePath(L"/single");
    // The reader for channel files may be null, because a single-file group uses only the second
    // one.
    RecordInfoReader reader{nullptr, [](LPCWSTR, MediaFileInfoEx* info) {
                                info->Duration = 77; // written, then the read fails
                                return FALSE;
                            }};
    // TRUE says that a read was tried, not that it succeeded. The 77 written before the failure
    // must not reach the group, or it would pass as a trusted duration.
    EXPECT_TRUE(group.RefreshFileInfo(reader));
    EXPECT_EQ(group.GetDuration(), 0u);
    EXPECT_EQ(group.GetSingleFileInfo().ChannelCount, 0u);
}

TEST(RecordGroup, APlaysRecordOfTheFirstChannelFileStandsInForAnUntrustedDuration) {
    struct Case {
        const char* what;
        BOOL perChannel;
        uint32_t cached;
        uint32_t noted;
        uint32_t after;
    };
    // A noted duration of 10 replaces a cached 0 or 6000 but not a trusted 20. A noted 0 changes
    // nothing, and a single-file group ignores the note, as it describes a channel file.
    const Case cases[] = {
        {"not read yet", TRUE, 0, 10, 10},        {"over the trusted range", TRUE, 6000, 10, 10},
        {"already trusted", TRUE, 20, 10, 20},    {"the play learned nothing", TRUE, 0, 0, 0},
        {"a single-file group", FALSE, 0, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CRecordGroup group(c.perChannel, L"QEL_20130107_080000_C1_05");
        group.AddChannelFile(L"/c1");
        group.SetFilePath(L"/single");
        // Generic because the two readers fill different record types, each with a Duration.
        const auto give = [&](auto* info) {
            info->Duration = c.cached;
            return TRUE;
        };
        group.RefreshFileInfo({[&](LPCWSTR, MediaFileInfo* info) { return give(info); },
                               [&](LPCWSTR, MediaFileInfoEx* info) { return give(info); }});
        MediaFileInfo noted{};
        noted.Duration = c.noted;
        // The return value tells whether the group's record changed: TRUE for 0 to 10, FALSE where
        // 20 stays 20.
        EXPECT_EQ(group.NoteChannelFileInfo(noted), c.after != c.cached);
        EXPECT_EQ(group.GetDuration(), c.after);
    }
}

TEST(RecordGroup, ARefreshThatFailsBecauseTheFileIsPlayingKeepsThePlaysRecord) {
    CRecordGroup group(TRUE, L"QEL_20130107_080000_C1_05");
    group.AddChannelFile(L"/c1");
    // The play opens the file (and notes its record) while the refresh tries to read it.
    EXPECT_TRUE(group.RefreshFileInfo({[&](LPCWSTR, MediaFileInfo*) {
                                           // The note is made from inside the reader, so
                                           // RefreshFileInfo must not hold a non-recursive lock
                                           // that NoteChannelFileInfo also takes while it reads;
                                           // otherwise this call would never return.
                                           MediaFileInfo opened{};
                                           opened.Duration = 10;
                                           EXPECT_TRUE(group.NoteChannelFileInfo(opened));
                                           return FALSE; // held without sharing
                                       },
                                       nullptr}));
    // A failed read normally leaves the record zeroed, but here it must not wipe the record that
    // arrived while it ran.
    EXPECT_EQ(group.GetDuration(), 10u);
    EXPECT_EQ(group.GetDurationText(), CString(L"0:00:10"));
}

TEST(RecordGroup, Texts) {
    CRecordGroup empty(TRUE, L"QEL_20130107_080000_C1_05");
    // With no files and nothing read, the duration text is empty rather than "0:00:00".
    EXPECT_EQ(empty.GetDurationText(), CString(L""));
    EXPECT_EQ(empty.GetFileCountText(), CString(L"0"));
    EXPECT_EQ(empty.GetPlateText(), CString(L""));

    CRecordGroup single(FALSE, L"QEL_20130107_080000_N0_01");
    single.SetFilePath(L"/single");
    single.RefreshFileInfo({nullptr, [](LPCWSTR, MediaFileInfoEx* info) {
                                // This is 11225 seconds, above the trusted 5000. The text still
                                // shows it: trust decides only whether the file is read again.
                                // Hours are not padded; minutes and seconds take two digits.
                                info->Duration = 3 * 3600 + 7 * 60 + 5;
                                info->ChannelCount = 3;
                                return TRUE;
                            }});
    EXPECT_EQ(single.GetDurationText(), CString(L"3:07:05"));
    // For a single-file group the count is the number of channels in the file, not the number of
    // files.
    EXPECT_EQ(single.GetFileCountText(), CString(L"3"));
}

} // namespace
