// The string table, the toolbar's image strip and the dialog-unit conversion.

#include "resources/DialogTemplates.h"
#include "resources/Resources.h"
#include "resources/StringTable.h"
#include "resources/ToolBarImages.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <gtest/gtest.h>

namespace {

TEST(StringTable, CaptionsAndNamesAsTheProgramShowsThem) {
    struct Case {
        int id;
        const char* text;
    };
    const Case cases[] = {
        {102, "Velmora"},
        {125, "Recording...Press ESC key to finish."},
        {126, "Recording paused..."},
        {127, "Please wait while we save the video file..."},
        {159,
         "Ostrevel is unable to merge the video with audio files. Your video and audio files are saved separately as "},
        {103, "Welcome to Velmora Wizard"},
        {116, "Click Browse to select the PowerPoint presentation that you want to convert. "},
    };
    for (const Case& c : cases) EXPECT_EQ(resources::LoadString(c.id), c.text) << c.id;
}

TEST(StringTable, UnknownIdGivesEmptyText) {
    EXPECT_EQ(resources::LoadString(0), "");
    EXPECT_EQ(resources::LoadString(160), "");
    EXPECT_EQ(resources::LoadString(-5), "");
}

bool HasPixels(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) return true;
    return false;
}

TEST(ToolBarImages, FiveImagesInAnEightyBySixteenStrip) {
    const QImage strip = resources::LoadToolBarBitmap();
    ASSERT_EQ(strip.size(), QSize(80, 16));
    for (int i = 0; i < resources::kToolBarImageCount; ++i) {
        const QImage image = resources::ToolBarImageAt(i);
        EXPECT_EQ(image.size(), QSize(16, 16));
        EXPECT_TRUE(HasPixels(image)) << "image " << i << " is empty";
    }
    EXPECT_TRUE(resources::ToolBarImageAt(5).isNull());
}

TEST(ToolBarImages, TheUnusedCrossIsRed) {
    const QImage cross = resources::ToolBarImageAt(resources::ImageCross);
    EXPECT_EQ(QColor(cross.pixel(5, 5)).rgb() & 0xFFFFFF, 0xFF0000u);
}

TEST(ToolBarImages, PlayAndPauseDiffer) {
    EXPECT_NE(resources::ToolBarImageAt(resources::ImagePlay), resources::ToolBarImageAt(resources::ImagePause));
}

TEST(DialogTemplates, ContainerTemplate) {
    const auto& t = resources::ContainerDialogTemplate();
    EXPECT_EQ(t.id, 143);
    EXPECT_EQ(t.widthDlu, 526);
    EXPECT_EQ(t.heightDlu, 350);
    EXPECT_STREQ(t.caption, "Press ESC key to finish.");
    EXPECT_STREQ(t.windowClass, "PPTContainerDlgClass");
    EXPECT_EQ(t.fontPointSize, 8);
}

TEST(DialogTemplates, DialogUnitsScaleByTheFontsBaseUnits) {
    const QFont font = resources::DialogFont(resources::ContainerDialogTemplate());
    const QSize base = resources::DialogBaseUnits(font);
    ASSERT_GT(base.width(), 0);
    ASSERT_GT(base.height(), 0);
    EXPECT_EQ(base.height(), QFontMetrics(font).height());
    const QSize pixels = resources::DialogUnitsToPixels(526, 350, font);
    EXPECT_EQ(pixels.width(), 526 * base.width() / 4);
    EXPECT_EQ(pixels.height(), 350 * base.height() / 8);
    EXPECT_EQ(resources::DialogUnitsToPixels(4, 8, font), base);
}

}   // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
