#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPixmapCache>
#include <QRegularExpression>

#include "quillet_pro_pc/gen/assets.h"
#include "quillet_pro_pc/widgets/image/material_icon.h"

namespace qp {
namespace {

// A bundled picture decodes to exactly what Qt's own loader gives; a picture not in the bundle is empty.
TEST(AssetGenImageTest, BundledPicturesDecodeAsQtLoadsThemAndMissingOnesStayEmpty) {
    QPixmapCache::clear();
    const QString path = QStringLiteral("assets/edit_pc/dropdown_selected.png");
    const QPixmap loaded = AssetGenImage(path).pixmap();
    ASSERT_FALSE(loaded.isNull());
    QImage expected(QStringLiteral(":/") + path);
    ASSERT_FALSE(expected.isNull());
    EXPECT_EQ(loaded.toImage().convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32));
    // Served from the cache the second time, the same picture.
    EXPECT_EQ(AssetGenImage(path).pixmap().cacheKey(), loaded.cacheKey());

    EXPECT_TRUE(AssetGenImage(QStringLiteral("assets/tab/no_such_picture.png")).pixmap().isNull());
    EXPECT_TRUE(AssetGenImage(QStringLiteral("assets/tab/no_such_picture.png")).hqImage(16, 16).isNull());
}

// A large picture is not kept at its own size (its scaled copy, or what its view painted, is what stays),
// whether drawn scaled or at its own size; a small one is, and each gives the same pixels either way.
TEST(AssetGenImageTest, LargePicturesAreNotKeptAtTheirOwnSize) {
    QPixmapCache::clear();
    QPixmap kept;
    const QPixmap large = AssetGenImage(QStringLiteral("assets/common/empty_tip.png")).hqImage(120);
    EXPECT_EQ(large.size(), QSize(120, 90));
    EXPECT_FALSE(QPixmapCache::find(QStringLiteral(":/assets/common/empty_tip.png"), &kept));
    EXPECT_EQ(AssetGenImage(QStringLiteral("assets/common/empty_tip.png")).hqImage(120).toImage(), large.toImage());
    const QPixmap side = Assets::accountSideBg().pixmap();
    EXPECT_EQ(side.size(), QSize(420, 600));
    EXPECT_FALSE(QPixmapCache::find(QStringLiteral(":/assets/accounts/side_bg.png"), &kept));
    EXPECT_EQ(Assets::accountSideBg().pixmap().toImage(), side.toImage());
    const QPixmap small = AssetGenImage(QStringLiteral("assets/edit_pc/dropdown_selected.png")).hqImage(8);
    EXPECT_FALSE(small.isNull());
    EXPECT_TRUE(QPixmapCache::find(QStringLiteral(":/assets/edit_pc/dropdown_selected.png"), &kept));
    EXPECT_EQ(AssetGenImage(QStringLiteral("assets/edit_pc/dropdown_selected.png")).pixmap().toImage(), kept.toImage());
}

// Every name of the icon font's list ("name": hex, one a line) has its codepoint, as a pattern of the line
// reads it; the list's other lines name nothing.
TEST(MaterialIconTest, ReadsEveryNameAndCodepointOfTheFontsList) {
    QFile list(QStringLiteral("/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly | QIODevice::Text));
    const QRegularExpression entry(QStringLiteral("^\\s*\"([a-z0-9_]+)\":\\s*([0-9a-fA-F]{4,6})\\s*,?\\s*$"));
    int names = 0;
    while (!list.atEnd()) {
        const QRegularExpressionMatch match = entry.match(QString::fromUtf8(list.readLine()));
        if (match.hasMatch()) {
            ++names;
            EXPECT_EQ(MaterialIcon::codepoint(match.captured(1)), char32_t(match.captured(2).toUInt(nullptr, 16)))
                << match.captured(1).toStdString();
        }
    }
    EXPECT_GT(names, 2000);
    EXPECT_EQ(MaterialIcon::codepoint(QStringLiteral("home")), char32_t(0xe88a));
    for (const char* none : {"", "map-merge", "$material-icons-codepoints", "no_such_icon"}) {
        EXPECT_EQ(MaterialIcon::codepoint(QString::fromLatin1(none)), std::nullopt) << none;
    }
    EXPECT_FALSE(MaterialIcon::pixmap(QStringLiteral("home"), 16, Qt::black).isNull());
}

}  // namespace
}  // namespace qp
