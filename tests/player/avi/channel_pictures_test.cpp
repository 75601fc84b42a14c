// The pictures each frame of the export takes from one channel: the newest at or before the
// frame's moment, never a later one; the picture before where the decoder skipped a moment; the
// channel's first picture for frame 0.
#include "player/avi/ChannelPictures.h"

#include <platform/media/bgr_scale.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// One step: a picture shown and kept (its moment, its mark, the first frame not yet written), or a
// frame written and the mark of the picture it takes (0: none, black).
struct Step {
    enum Kind { Copied, Frame } kind;
    int64_t ms = 0; // Copied: the picture's moment
    int mark = 0;   // Copied: the picture's mark; Frame: the mark taken
    int frame = 0;  // Copied: the next frame to be written; Frame: the frame
};

// A 1 x 1 picture as a decoder shows it, all of its bytes `mark`.
std::shared_ptr<const plat::BgrPicture> Shown(int mark) {
    auto picture = std::make_shared<plat::BgrPicture>();
    picture->Width = 1;
    picture->Height = 1;
    picture->Pixels.assign(3, BYTE(mark));
    return picture;
}

Step Copy(int64_t ms, int mark, int next) {
    return {Step::Copied, ms, mark, next};
}
Step Take(int frame, int mark) {
    return {Step::Frame, 0, mark, frame};
}

TEST(ChannelPictures, EachFrameTakesTheNewestPictureAtOrBeforeItsMoment) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"pictures every 40 ms, looked at in time",
         {Copy(0, 1, 0), Take(0, 1), Copy(40, 2, 1), Copy(80, 3, 1), Copy(120, 4, 1), Take(1, 3),
          Copy(160, 5, 2), Copy(200, 6, 2), Take(2, 6)}},
        {"a late look: the pictures after the frame's moment wait for their own frames",
         {Copy(0, 1, 0), Take(0, 1), Copy(80, 2, 1), Copy(160, 3, 1), Copy(240, 4, 1),
          Copy(280, 5, 1), Take(1, 2), Take(2, 3), Take(3, 5)}},
        {"the decoder skipped a moment (a process held up): the picture before, repeated",
         {Copy(0, 1, 0), Take(0, 1), Copy(80, 2, 1), Take(1, 2), Copy(520, 3, 2), Take(2, 2),
          Take(3, 2), Take(4, 2), Take(5, 2), Take(6, 3)}},
        {"the frame's moment not shown yet by this channel: the picture before",
         {Copy(0, 1, 0), Take(0, 1), Copy(80, 2, 1), Take(1, 2), Take(2, 2), Copy(200, 3, 3),
          Take(3, 3)}},
        {"frame 0 takes the first picture, also one shown after the others' first",
         {Copy(120, 1, 0), Copy(160, 2, 0), Copy(240, 3, 0), Take(0, 1), Take(1, 1), Take(2, 2),
          Take(3, 3)}},
        {"frame 0 takes the first picture, not a later one shown before it was written",
         {Copy(0, 1, 0), Copy(40, 2, 0), Copy(80, 3, 0), Copy(120, 4, 0), Take(0, 1), Take(1, 3),
          Take(2, 4)}},
        {"a channel that shows nothing stays black",
         {Take(0, 0), Take(1, 0), Copy(250, 1, 2), Take(2, 0), Take(3, 1)}},
        {"a picture shown again under the same moment replaces it",
         {Copy(0, 1, 0), Take(0, 1), Copy(100, 2, 1), Copy(100, 3, 1), Take(1, 3)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CChannelPictures pictures;
        for (const Step& s : c.steps) {
            if (s.kind == Step::Copied) {
                pictures.Keep(s.ms, Shown(s.mark), s.frame);
                continue;
            }
            const std::vector<BYTE>* taken = pictures.ForFrame(s.frame);
            EXPECT_EQ(taken ? int((*taken)[0]) : 0, s.mark) << "frame " << s.frame;
        }
    }
}

// Only pictures a frame may still take are kept: at most one per frame to come and the newest,
// and never more than kMost.
TEST(ChannelPictures, KeepsOnlyWhatAFrameMayStillTake) {
    CChannelPictures pictures;
    pictures.Keep(0, Shown(1), 0);
    pictures.Keep(0, Shown(1), 0);
    EXPECT_EQ(pictures.Kept(), 2u) << "the first stays for frame 0";
    pictures.ForFrame(0);
    for (int64_t ms = 40; ms <= 400; ms += 40)
        pictures.Keep(ms, Shown(1), 1);
    EXPECT_EQ(pictures.Kept(), 4u) << "80, 200, 280 and 400, for frames 1 to 4";
    for (int64_t ms = 440; ms <= 4000; ms += 100)
        pictures.Keep(ms, Shown(1), 1);
    EXPECT_EQ(pictures.Kept(), CChannelPictures::kMost);
}

// The decoder shows 25 pictures a second and a frame takes one in 2.5: each picture is kept as the
// decoder handed it over (shared, not copied) and only the one a frame takes is scaled to the
// frames' size, with the bytes the scaler gives that picture.
TEST(ChannelPictures, KeepsShownPicturesAsTheyAreAndScalesOnlyThoseTaken) {
    constexpr int kWidth = 8, kHeight = 6; // shown; the frames take them at half the size
    CChannelPictures pictures;
    pictures.SetFrameSize(kWidth / 2, kHeight / 2);
    std::vector<std::shared_ptr<const plat::BgrPicture>> shown;
    int next = 0;
    for (int64_t ms = 0; ms <= 480; ms += 40) {
        auto picture = std::make_shared<plat::BgrPicture>();
        picture->Width = kWidth;
        picture->Height = kHeight;
        picture->Pixels.resize(size_t(kWidth) * kHeight * 3);
        for (size_t i = 0; i < picture->Pixels.size(); ++i)
            picture->Pixels[i] = uint8_t((i * 37 + size_t(ms)) & 0xFF);
        shown.push_back(picture);
        pictures.Keep(ms, picture, next);
        EXPECT_EQ(picture.use_count(), 3) << "kept at " << ms << " ms, not copied";
        // Frame n once the pictures reach its moment: the newest at or before it.
        for (; int64_t(next) * CChannelPictures::kFrameMs <= ms; ++next) {
            const std::vector<BYTE>* taken = pictures.ForFrame(next);
            ASSERT_NE(taken, nullptr);
            const plat::BgrPicture& chosen = *shown[size_t(next * 100 / 40)];
            std::vector<BYTE> scaled(size_t(kWidth / 2) * (kHeight / 2) * 3);
            plat::ScaleBgr(chosen.Pixels.data(), kWidth, kHeight, scaled.data(), kWidth / 2,
                           kHeight / 2);
            EXPECT_TRUE(*taken == scaled) << "frame " << next;
        }
    }
    EXPECT_EQ(next, 5);
    EXPECT_EQ(pictures.Taken(), 5u) << "frames 0 to 4 took 5 of the 13 pictures shown";
    // Those let go or taken are the decoder's again alone; 480 waits for frame 5.
    for (size_t k = 0; k < shown.size(); ++k)
        EXPECT_EQ(shown[k].use_count(), k == 12 ? 2 : 1) << "picture " << k;
    EXPECT_EQ(pictures.Kept(), 1u);
}

} // namespace
