#include <gtest/gtest.h>

#include <QImage>
#include <QPixmapCache>

#include "quillet_pro_pc/gen/assets.h"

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

}  // namespace
}  // namespace qp
