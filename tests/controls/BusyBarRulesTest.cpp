// The bar's values after construction, and how modes, patterns, fill styles and steps move its
// position: the runs a viewer sees, step by step, and the lit block of each rendered step.

#include "BusyBarImage.h"

#include "controls/BusyProgressCtrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>

#include <vector>

using namespace busybar_test;

TEST(BusyBarRules, ValuesAfterConstruction) {
    CBusyProgressCtrl bar(10, 3);
    EXPECT_EQ(bar.GetBlockCount(), 10);
    EXPECT_EQ(bar.GetStep(), +1);
    EXPECT_EQ(bar.GetPosition(), 3);
    EXPECT_EQ(bar.GetArea().Width(), 0);
    EXPECT_EQ(bar.GetArea().Height(), 0);
    EXPECT_EQ(bar.GetBlockGap(), 1);
    EXPECT_EQ(bar.GetBlockHeight(), 0.0);
    EXPECT_EQ(bar.GetBlockWidth(), 0.0);
    EXPECT_FALSE(bar.HasAnimationWorker());
    EXPECT_FALSE(bar.IsRunning());
    EXPECT_EQ(bar.GetStepDelay(), 100);
    EXPECT_EQ(bar.GetDisplayMode(), 1);
    EXPECT_EQ(bar.GetRangeLower(), 0);
    EXPECT_EQ(bar.GetRangeUpper(), 100);
    EXPECT_TRUE(bar.FollowsSystemBackground());
    EXPECT_EQ(bar.GetBusyPattern(), 1);
    EXPECT_EQ(bar.GetFillStyle(), 1);
    EXPECT_EQ(bar.GetStepsPerBlock(), 5);
    EXPECT_EQ(bar.GetTotalSteps(), 50);
    EXPECT_EQ(bar.GetBackgroundColour(), QApplication::palette().color(QPalette::Button));
    EXPECT_EQ(bar.GetBlockFillColour(), QColor(160, 190, 220));
    EXPECT_EQ(bar.GetBlockEdgeColour(), QColor(50, 90, 135));
    EXPECT_EQ(bar.GetActiveFillColour(), QColor(190, 220, 255));
    EXPECT_EQ(bar.GetActiveEdgeColour(), QColor(50, 90, 135));
    EXPECT_FALSE(bar.HasOffscreenSurface());
}

TEST(BusyBarRules, CreateNamesAndPlacesTheBarAndLaysItOut) {
    QWidget dialog;
    CBusyProgressCtrl bar(10, 0);
    ASSERT_TRUE(bar.Create(QRect(22, 42, 205, 8), &dialog, 1052));
    EXPECT_EQ(bar.parentWidget(), &dialog);
    EXPECT_EQ(bar.geometry(), QRect(22, 42, 205, 8));
    EXPECT_EQ(bar.windowTitle(), "BusyProgressCtrl");
    EXPECT_EQ(bar.GetDlgCtrlID(), 1052);
    EXPECT_DOUBLE_EQ(bar.GetBlockWidth(), 19.5);

    dialog.show();   // one made in a window already shown is shown with it
    CBusyProgressCtrl late(10, 0);
    ASSERT_TRUE(late.Create(QRect(22, 64, 205, 8), &dialog, 1051));
    EXPECT_TRUE(bar.isVisible());
    EXPECT_TRUE(late.isVisible());
}

TEST(BusyBarRules, BlockCountIsAtLeastOne) {
    CBusyProgressCtrl bar(0, 0);
    EXPECT_EQ(bar.GetBlockCount(), 1);
    bar.resize(50, 8);
    bar.SetBlockCount(-4);
    EXPECT_EQ(bar.GetBlockCount(), 1);
    EXPECT_DOUBLE_EQ(bar.GetBlockWidth(), 49.0);
}

namespace {

struct PatternRun {
    const char* name;
    int pattern;
    int fillStyle;
    std::vector<int> positions;   // after ResetPosition, then after each Step
};

std::vector<int> Seq(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::vector<int> Range(int from, int to) {
    std::vector<int> r;
    for (int i = from; from <= to ? i <= to : i >= to; i += from <= to ? 1 : -1) r.push_back(i);
    return r;
}

}   // namespace

TEST(BusyBarRules, PatternsRunTheirCourse) {
    const PatternRun runs[] = {
        {"bounce", 1, 1, Seq({Range(0, 9), Range(8, 0), Range(1, 9), Range(8, 5)})},
        {"forward loop", 2, 1, Seq({Range(0, 9), Range(0, 9), Range(0, 3)})},
        // Reset puts the position one beyond the row; the first step enters it at 9.
        {"backward loop", 4, 1, Seq({{10}, Range(9, 0), Range(9, 0), Range(9, 6)})},
        {"forward loop, filling row", 2, 2, Seq({Range(0, 49), Range(0, 4)})},
        {"backward loop, filling row", 4, 2, Seq({{50}, Range(49, 0), Range(49, 45)})},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        CBusyProgressCtrl bar(10, 0);
        bar.SetFillStyle(run.fillStyle);
        bar.SetBusyPattern(run.pattern);
        bar.ResetPosition();
        std::vector<int> seen{bar.GetPosition()};
        while (seen.size() < run.positions.size()) {
            bar.Step();
            seen.push_back(bar.GetPosition());
        }
        EXPECT_EQ(seen, run.positions);
    }
}

TEST(BusyBarRules, RenderedStepsShowTheLitBlockRunning) {
    for (int pattern : {1, 2, 4}) {
        SCOPED_TRACE(pattern);
        CBusyProgressCtrl bar(10, 0);
        bar.resize(205, 8);
        bar.RecalcLayout();
        bar.SetBusyPattern(pattern);
        bar.ResetPosition();
        for (int i = 0; i < 25; ++i) {
            bar.Step();
            const int position = bar.GetPosition();
            ASSERT_GE(position, 0);
            ASSERT_LE(position, 9);
            ASSERT_EQ(LitBlocks(Render(bar), Blocks205()), std::vector<int>{position}) << "step " << i;
        }
    }
}

TEST(BusyBarRules, LoopsComeBackFromAPositionBeyondTheRow) {
    CBusyProgressCtrl forward(10, 0);
    forward.SetBusyPattern(2);
    forward.SetPosition(50);
    forward.Step();
    EXPECT_EQ(forward.GetPosition(), 0);

    CBusyProgressCtrl backward(10, 0);
    backward.SetBusyPattern(4);
    backward.SetPosition(-20);
    backward.Step();
    EXPECT_EQ(backward.GetPosition(), 9);

    // A pattern chosen in progress mode keeps its own direction once the bar is busy again.
    CBusyProgressCtrl late(10, 0);
    late.SetDisplayMode(2);
    late.SetBusyPattern(4);
    late.SetDisplayMode(1);
    late.Step();
    late.Step();
    EXPECT_EQ(late.GetPosition(), 8);
}

TEST(BusyBarRules, StepInProgressModeAddsTheStep) {
    CBusyProgressCtrl bar(10, 0);
    bar.SetBusyPattern(4);   // step -1 in busy mode
    bar.SetDisplayMode(2);   // progress mode sets it back to +1
    EXPECT_EQ(bar.GetStep(), +1);
    bar.SetPosition(40);
    bar.Step();
    EXPECT_EQ(bar.GetPosition(), 41);
}

TEST(BusyBarRules, DisplayModeTakesOnlyBusyOrProgress) {
    CBusyProgressCtrl bar(10, 0);
    bar.SetDisplayMode(3);
    EXPECT_EQ(bar.GetDisplayMode(), 1);
    bar.SetDisplayMode(2);
    EXPECT_EQ(bar.GetDisplayMode(), 2);
    bar.SetDisplayMode(0);
    EXPECT_EQ(bar.GetDisplayMode(), 2);
    bar.SetDisplayMode(1);
    EXPECT_EQ(bar.GetDisplayMode(), 1);
}

TEST(BusyBarRules, FillStyleAndStepsPerBlockInEachMode) {
    {
        SCOPED_TRACE("busy");
        CBusyProgressCtrl bar(10, 7);
        bar.SetStepsPerBlock(4);   // reset in busy mode
        EXPECT_EQ(bar.GetStepsPerBlock(), 4);
        EXPECT_EQ(bar.GetPosition(), 0);
        bar.SetFillStyle(2);
        EXPECT_EQ(bar.GetFillStyle(), 2);
        EXPECT_EQ(bar.GetTotalSteps(), 40);
        bar.SetStepsPerBlock(3);
        EXPECT_EQ(bar.GetTotalSteps(), 30);
        bar.SetBusyPattern(4);
        bar.ResetPosition();
        EXPECT_EQ(bar.GetPosition(), 30);
        EXPECT_EQ(bar.GetStep(), -1);
    }
    {
        SCOPED_TRACE("progress");
        CBusyProgressCtrl bar(10, 0);
        bar.SetDisplayMode(2);
        bar.SetPosition(35);
        bar.SetFillStyle(2);   // not stored
        EXPECT_EQ(bar.GetFillStyle(), 1);
        EXPECT_EQ(bar.GetPosition(), 35);
        bar.SetStepsPerBlock(8);   // stored, no reset
        EXPECT_EQ(bar.GetStepsPerBlock(), 8);
        EXPECT_EQ(bar.GetPosition(), 35);
        bar.ResetPosition();
        EXPECT_EQ(bar.GetPosition(), 0);
        EXPECT_EQ(bar.GetStep(), +1);
    }
}

TEST(BusyBarRules, ProgressDialogSetUpOfTheConversionBar) {
    // As the progress dialog prepares its busy bar: block 0 to 9, then 0 again.
    CBusyProgressCtrl bar(10, 0);
    bar.ResetPosition();
    bar.SetBlockCount(10);
    bar.SetStepDelay(250);
    bar.SetProgressRange(-100, 100);
    bar.SetDisplayMode(1);
    bar.SetBusyPattern(2);
    std::vector<int> seen{bar.GetPosition()};
    for (int i = 0; i < 11; ++i) {
        bar.Step();
        seen.push_back(bar.GetPosition());
    }
    EXPECT_EQ(seen, Seq({Range(0, 9), Range(0, 1)}));
}
