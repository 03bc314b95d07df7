#include "runner/font_configuration.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <memory>

namespace qp {
namespace {

// The files of `family` in the configuration's font list.
QStringList filesOf(FcConfig* config, const char* family) {
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(
        FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, family, nullptr), &FcPatternDestroy);
    std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(FcObjectSetBuild(FC_FILE, nullptr),
                                                                        &FcObjectSetDestroy);
    std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(FcFontList(config, pattern.get(), objects.get()),
                                                                  &FcFontSetDestroy);
    QStringList files;
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch) {
            files << QString::fromUtf8(reinterpret_cast<const char*>(file));
        }
    }
    files.sort();
    return files;
}

// The application's font list holds the icon font only as its TrueType file (Fontconfig's own list also has
// its WOFF and WOFF2 copies, which Qt would pick); every other family is listed as Fontconfig lists it.
TEST(FontConfigurationTest, TheIconFontIsListedOnlyAsItsTrueTypeFile) {
    std::unique_ptr<FcConfig, decltype(&FcConfigDestroy)> plain(FcInitLoadConfigAndFonts(), &FcConfigDestroy);
    std::unique_ptr<FcConfig, decltype(&FcConfigDestroy)> ours(loadFontConfiguration(), &FcConfigDestroy);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(ours, nullptr);

    const QStringList all = filesOf(plain.get(), "Material Icons");
    ASSERT_TRUE(all.contains(
        QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf")));
    EXPECT_EQ(filesOf(ours.get(), "Material Icons"),
              QStringList{QStringLiteral(
                  "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf")});
    for (const char* family : {"DejaVu Sans", "Noto Sans CJK SC"}) {
        EXPECT_FALSE(filesOf(ours.get(), family).isEmpty()) << family;
        EXPECT_EQ(filesOf(ours.get(), family), filesOf(plain.get(), family)) << family;
    }
}

}  // namespace
}  // namespace qp
