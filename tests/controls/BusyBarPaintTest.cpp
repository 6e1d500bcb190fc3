// The blocks of the bar where they should be, and the pixels of rendered bars in busy and in
// progress mode, compared whole with the image the bar should show.

#include "BusyBarImage.h"

#include "controls/BusyBlockGeometry.h"
#include "controls/BusyProgressCtrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>

using namespace busybar_test;

namespace {

// A bar of 10 blocks, 205 x 8 pixels, as the progress dialog places it.
struct Bar205 : ::testing::Test {
    CBusyProgressCtrl bar{10, 0};
    Bar205() {
        bar.resize(205, 8);
        bar.RecalcLayout();
    }
    QImage Want(const std::vector<BlockLook>& looks) {
        return Expected(205, 8, Blocks205(), looks, bar.GetBackgroundColour());
    }
};

std::vector<BlockLook> FirstLit(int n, int partial = 0) {
    std::vector<BlockLook> looks(10);
    for (int i = 0; i < n && i < 10; ++i) looks[i].lit = true;
    if (n < 10) looks[n].partial = partial;
    return looks;
}

}   // namespace

TEST(BusyBlockGeometry, BlocksOf205PixelsWithGap1Are19AndAHalfWide) {
    const platform::RECT area{0, 0, 205, 8};
    const double width = controls::BlockWidthFor(area, 10, 1);
    EXPECT_DOUBLE_EQ(width, 19.5);
    const auto rects = controls::BlockRects(10, 1, width, controls::BlockHeightFor(area), 205);
    ASSERT_EQ(rects.size(), 10u);
    for (size_t i = 0; i < rects.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rects[i].left, Blocks205()[i].left);
        EXPECT_EQ(rects[i].right, Blocks205()[i].right);
        EXPECT_EQ(rects[i].top, 0);
        EXPECT_EQ(rects[i].bottom, 8);
    }
}

TEST(BusyBlockGeometry, PartialFillStaysInsideItsBlock) {
    const platform::RECT block{102, 0, 122, 8};
    struct Case {
        int p;
        int right;
    } cases[] = {{9, 112}, {18, 121}, {19, 121}, {500, 121}, {0, 103}, {-4, 103}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.p);
        const platform::RECT fill = controls::PartialFillRect(block, c.p);
        EXPECT_EQ(fill.left, 103);
        EXPECT_EQ(fill.top, 1);
        EXPECT_EQ(fill.bottom, 7);
        EXPECT_EQ(fill.right, c.right);
    }
}

TEST(BusyBlockGeometry, IntegerPartIsTruncationHeldInRange) {
    EXPECT_EQ(controls::IntegerPart(19.99), 19);
    EXPECT_EQ(controls::IntegerPart(-0.5), 0);
    EXPECT_EQ(controls::IntegerPart(-1.5), -1);
    EXPECT_EQ(controls::IntegerPart(1e300), INT_MAX);
    EXPECT_EQ(controls::IntegerPart(-1e300), INT_MIN);
    EXPECT_EQ(controls::IntegerPart(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST_F(Bar205, LayoutTakesTheClientRectangle) {
    EXPECT_EQ(bar.GetArea().right, 205);
    EXPECT_EQ(bar.GetArea().bottom, 8);
    EXPECT_DOUBLE_EQ(bar.GetBlockWidth(), 19.5);
    EXPECT_DOUBLE_EQ(bar.GetBlockHeight(), 8.0);
}

TEST_F(Bar205, BusyModeLightsTheBlockAtThePosition) {
    for (int position : {0, 3, 9}) {
        SCOPED_TRACE(position);
        bar.SetPosition(position);
        std::vector<BlockLook> looks(10);
        looks[position].lit = true;
        EXPECT_EQ(FirstDifference(Render(bar), Want(looks)), "");
    }
    bar.SetPosition(10);   // beyond the row: every block plain
    EXPECT_EQ(FirstDifference(Render(bar), Want({})), "");
}

TEST_F(Bar205, ProgressModeLightsTheShareOfTheRange) {
    bar.SetDisplayMode(2);
    bar.SetProgressRange(0, 100);
    struct Case {
        int position;
        int lit;
        int partial;
    } cases[] = {
        {0, 0, 0},    {50, 5, 0},   {55, 5, 9},   // g = 5.5: half of a 19.5-pixel block is 9 pixels
        {100, 10, 0}, {150, 10, 0},               // beyond the range: the whole row, as the merge's 150 shows
        {1, 0, 1},                                // g = 0.1: 1.95 pixels of block 0
        {-30, 0, 0},                              // below the range: nothing lit, no fill
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        bar.SetPosition(c.position);
        EXPECT_EQ(FirstDifference(Render(bar), Want(FirstLit(c.lit, c.partial))), "");
    }
}

TEST_F(Bar205, FillingRowLightsStepsOfEachBlock) {
    bar.SetFillStyle(2);   // 5 steps per block: 50 steps for the row
    ASSERT_EQ(bar.GetTotalSteps(), 50);
    struct Case {
        int position;
        int lit;
        int partial;
    } cases[] = {{25, 5, 0}, {27, 5, 7}, {49, 9, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        bar.SetPosition(c.position);
        EXPECT_EQ(FirstDifference(Render(bar), Want(FirstLit(c.lit, c.partial))), "");
    }
}

TEST_F(Bar205, ZeroWidthRangeOrStepCountLightsNothing) {
    bar.SetFillStyle(2);
    bar.SetStepsPerBlock(0);
    bar.SetPosition(3);
    EXPECT_EQ(FirstDifference(Render(bar), Want({})), "");

    bar.SetDisplayMode(2);
    bar.SetProgressRange(40, 40);
    bar.SetPosition(40);
    EXPECT_EQ(FirstDifference(Render(bar), Want({})), "");
}

TEST_F(Bar205, ModeOrStyleThatDrawsNothingShowsTheBackground) {
    bar.SetFillStyle(3);
    QImage background(205, 8, QImage::Format_RGB32);
    background.fill(bar.GetBackgroundColour());
    EXPECT_EQ(FirstDifference(Render(bar), background), "");
}

TEST_F(Bar205, ColoursAreThoseSet) {
    bar.SetBackgroundColour(QColor(1, 2, 3));
    bar.SetBlockEdgeColour(QColor(200, 0, 0));
    bar.SetBlockFillColour(QColor(0, 200, 0));
    bar.SetActiveEdgeColour(QColor(0, 0, 200));
    bar.SetActiveFillColour(QColor(9, 9, 9));
    bar.SetPosition(1);
    const QImage image = Render(bar);
    EXPECT_EQ(image.pixelColor(19, 4), QColor(1, 2, 3));     // gap
    EXPECT_EQ(image.pixelColor(0, 4), QColor(200, 0, 0));    // edge of plain block 0
    EXPECT_EQ(image.pixelColor(10, 4), QColor(0, 200, 0));   // inside of block 0
    EXPECT_EQ(image.pixelColor(20, 4), QColor(0, 0, 200));   // edge of lit block 1
    EXPECT_EQ(image.pixelColor(30, 4), QColor(9, 9, 9));     // inside of block 1
    EXPECT_EQ(image.pixelColor(204, 4), QColor(1, 2, 3));    // the last gap at the right edge
}

TEST_F(Bar205, OffscreenSurfaceIsBuiltOncePerSize) {
    EXPECT_FALSE(bar.HasOffscreenSurface());
    Render(bar);
    bar.Step();
    Render(bar);
    bar.SetPosition(7);
    Render(bar);
    EXPECT_EQ(bar.OffscreenBuilds(), 1);

    bar.resize(105, 6);
    QApplication::sendPostedEvents();
    const QImage image = Render(bar);
    EXPECT_EQ(bar.OffscreenBuilds(), 2);
    EXPECT_EQ(bar.GetArea().right, 105);
    // The blocks follow the new size: ten of 9.5 pixels, the last gap at the right edge.
    EXPECT_DOUBLE_EQ(bar.GetBlockWidth(), 9.5);
    EXPECT_EQ(image.size(), QSize(105, 6));
    EXPECT_EQ(image.pixelColor(104, 3), bar.GetBackgroundColour());
    EXPECT_EQ(image.pixelColor(103, 3), QColor(50, 90, 135));
}

TEST(BusyBarColourChange, BackgroundFollowsTheSystemButtonFaceWhenAsked) {
    const QPalette original = QApplication::palette();
    CBusyProgressCtrl following(10, 0);
    CBusyProgressCtrl fixed(10, 0);
    fixed.FollowSystemBackground(false);
    EXPECT_EQ(following.GetBackgroundColour(), original.color(QPalette::Button));

    QPalette changed = original;
    changed.setColor(QPalette::Button, QColor(12, 140, 34));
    QApplication::setPalette(changed);
    QApplication::sendPostedEvents();
    EXPECT_EQ(following.GetBackgroundColour(), QColor(12, 140, 34));
    EXPECT_EQ(fixed.GetBackgroundColour(), original.color(QPalette::Button));

    following.resize(205, 8);
    following.RecalcLayout();
    EXPECT_EQ(Render(following).pixelColor(19, 4), QColor(12, 140, 34));

    fixed.FollowSystemBackground(true);   // turning it on takes the colour at once
    EXPECT_EQ(fixed.GetBackgroundColour(), QColor(12, 140, 34));
    QApplication::setPalette(original);
}
