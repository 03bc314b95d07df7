/*
 * Checks settings that hold for the whole process: which server environment the addresses come
 * from, the size limits and defaults of a label, and how cached files are named and placed.
 * ServerConfig and CacheFilePaths are used through static calls and keep what they were last
 * given, so a test that reads them sets them up first. The cache tests point the paths at a
 * temporary folder, save through the asynchronous helpers, and read the results back from disk.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include "norvo_picture/dithers/threshold_filters.h"
#include "quillet_pro_pc/config/server_config.h"
#include "quillet_pro_pc/core/file_paths.h"
#include "quillet_pro_pc/core/storage/storage_constants.h"
#include "quillet_pro_pc/core/unit/default_value_utils.h"
#include "quillet_pro_pc/utils/cache/file_save_to_cache_ext.h"
#include "support/event_loop.h"

namespace qp::test {
namespace {

TEST(ServerConfigTest, OnlyNonReleaseBuildsSwitchEnvironments) {
    // The build target has to be set before initServerEnv, which is judged against it: with a
    // release target the request for "test" leaves the environment at release, while the same
    // request under a test target further down is honoured.
    ServerConfig::setCompileTimeValues(QStringLiteral("release"), QString());
    ServerConfig::initServerEnv(QStringLiteral("test"));
    EXPECT_EQ(ServerConfig::currentEnvName(), QStringLiteral("release"));
    EXPECT_TRUE(ServerConfig::httpBasePath().startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(ServerConfig::httpBasePath().endsWith(QStringLiteral("/api")));
    EXPECT_TRUE(
        ServerConfig::privacyPolicyPath().endsWith(QStringLiteral("/resource/quilletpro/pcFile/PrivacyPolicy")));

    // The second value, "local", is the build's own environment. It has no effect while a name is
    // passed and shows only in the call without an argument below.
    ServerConfig::setCompileTimeValues(QStringLiteral("test"), QStringLiteral("local"));
    ServerConfig::initServerEnv(QStringLiteral("test"));
    EXPECT_EQ(ServerConfig::currentEnvName(), QStringLiteral("test"));
    EXPECT_TRUE(ServerConfig::httpBasePath().endsWith(QStringLiteral(":18080")));
    EXPECT_TRUE(ServerConfig::serviceAgreementPath().endsWith(QStringLiteral(":19000/printerfile/pcFile/License")));
    ServerConfig::initServerEnv(QStringLiteral("staging"));  // no such environment
    // An unknown name falls to release and not to the build's own "local", which is used when no
    // name is passed at all.
    EXPECT_EQ(ServerConfig::currentEnvName(), QStringLiteral("release"));
    ServerConfig::initServerEnv();
    EXPECT_EQ(ServerConfig::currentEnvName(), QStringLiteral("local"));
    // A target text that names no target is a release build.
    ServerConfig::setCompileTimeValues(QStringLiteral("beta"), QString());
    EXPECT_EQ(ServerConfig::buildPlatformTarget(), BuildPlatformTarget::release);
    // The target stays set for the process, so without this a later test in the same run would
    // still see "beta".
    ServerConfig::setCompileTimeValues(QStringLiteral("release"), QString());
}

TEST(DefaultValues, LimitsStepsTogglesAndDither) {
    EXPECT_EQ(DefaultValueUtils::canvasMaxWidth(SupportedUnit::mm), 300);
    // The inch limits are the millimetre ones divided by 25.4: 300 / 25.4 = 11.811, and 0.3937 is
    // 10 / 25.4, a smallest width of 10 mm.
    EXPECT_DOUBLE_EQ(DefaultValueUtils::canvasMaxWidth(SupportedUnit::inch), 11.811023622047244);
    EXPECT_DOUBLE_EQ(DefaultValueUtils::canvasMinWidth(SupportedUnit::inch), 0.3937007874015748);
    EXPECT_EQ(DefaultValueUtils::sizeAdjustStep(), 1.0);  // millimetres without a root view
    EXPECT_TRUE(FeatureToggleConfig::isHidden(u"excel"));
    EXPECT_TRUE(FeatureToggleConfig::isHidden(u"fontUpload"));
    EXPECT_FALSE(FeatureToggleConfig::isHidden(u"text"));
    // The cast proves which algorithm is the default and gives access to its two parameters; a
    // null stops the test before they are read.
    auto dither = std::dynamic_pointer_cast<AdaptiveIntegralDither>(DefaultValueUtils::kDitherAlg());
    ASSERT_NE(dither, nullptr);
    EXPECT_EQ(dither->at_t, 15);
    EXPECT_DOUBLE_EQ(dither->at_s_radio, 0.125);
    EXPECT_NE(DefaultValueUtils::kDitherAlg(), DefaultValueUtils::kDitherAlg());  // a new one each time
    // The suffix differs by edit type, so decal and border remember their last choice separately.
    // The full texts are pinned because a changed key would no longer find a value stored under
    // the old one.
    EXPECT_EQ(StorageConstants::materialOrBorderLastTypeIdKey(EditType::decal),
              QStringLiteral("MaterialOrBorderLastTypeId_7"));
    EXPECT_EQ(StorageConstants::materialOrBorderLastTypeIdKey(EditType::border),
              QStringLiteral("MaterialOrBorderLastTypeId_9"));
}

TEST(CacheFiles, UniqueNamesWithTheGivenExtension) {
    QTemporaryDir dir;
    CacheFilePaths::init(dir.path());
    CacheFilePaths::init(dir.path());  // again: same folders
    EXPECT_EQ(CacheFilePaths::tempFileCacheDirectoryPath(),
              dir.filePath(QStringLiteral("quillet_pro_cache/tempFiles")));
    // Both calls save the same bytes, so a name made from the content alone would collide. The
    // extension comes once without its dot and once with it, and both forms must give exactly one.
    const QString a = await(FileUtil::saveToCacheFile(QByteArray("same"), QStringLiteral("png")));
    const QString b = await(FileUtil::saveToCacheFile(QByteArray("same"), QStringLiteral(".png")));
    EXPECT_NE(a, b);
    // The second half is needed because a name ending in "..png" also ends in ".png".
    EXPECT_TRUE(a.endsWith(QStringLiteral(".png")) && !a.endsWith(QStringLiteral("..png")));
    EXPECT_TRUE(b.endsWith(QStringLiteral(".png")) && !b.endsWith(QStringLiteral("..png")));
    QFile file(a);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("same"));
    // An empty extension still gets the dot, so the name ends in a bare ".".
    const QString preview = await(FileUtil::saveToPrintPreviewCache(QByteArray("x"), QString()));
    EXPECT_TRUE(preview.endsWith(QLatin1Char('.')));
    EXPECT_TRUE(preview.startsWith(CacheFilePaths::printPreviewCacheDirectoryPath()));
}

TEST(CacheFiles, PicturesAreWrittenWithTheirTypesExtension) {
    QTemporaryDir dir;
    CacheFilePaths::init(dir.path());
    struct Case {
        NpFileImageType type;
        const char* format;  // what the bytes are encoded as
        QString extension;
    };
    // The jpg and jpeg rows hold the same encoding but expect different endings, so the extension
    // has to follow image.type and cannot be told from the bytes.
    const Case cases[] = {
        {NpFileImageType::png, "PNG", QStringLiteral(".png")},
        {NpFileImageType::bmp, "BMP", QStringLiteral(".bmp")},
        {NpFileImageType::jpg, "JPG", QStringLiteral(".jpg")},
        {NpFileImageType::jpeg, "JPEG", QStringLiteral(".jpeg")},
    };
    // The sides differ so that a picture with width and height swapped would be noticed.
    QImage picture(6, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    for (const Case& c : cases) {
        NpFileImage image;
        // The buffer writes straight into image.fileBytes, so the encoded picture is in place once
        // save() returns.
        QBuffer buffer(&image.fileBytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.save(&buffer, c.format));
        image.width = 6;
        image.height = 4;
        image.type = c.type;

        const QString temp = await(NpfileimageExt::saveToCacheFile(image));
        const QString preview = await(NpfileimageExt::saveToPrintPreviewCache(image));
        for (const auto& [path, folder] : {std::pair{temp, CacheFilePaths::tempFileCacheDirectoryPath()},
                                           std::pair{preview, CacheFilePaths::printPreviewCacheDirectoryPath()}}) {
            EXPECT_EQ(QFileInfo(path).absolutePath(), folder);
            EXPECT_TRUE(path.endsWith(c.extension)) << path.toStdString();
            // The stored file decodes as the picture that was saved.
            QImageReader reader(path);
            // Only the size is compared, since JPEG is lossy and need not give back the same red;
            // the comparison of bytes below covers the content.
            EXPECT_EQ(reader.read().size(), QSize(6, 4)) << path.toStdString() << " " << c.format;
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), image.fileBytes);
        }
        EXPECT_NE(QFileInfo(temp).fileName(), QFileInfo(preview).fileName());
    }
    // Plain bytes go to the temporary-files folder.
    const QString bytes = await(FileSaveToCacheExt::saveToCacheFile(QByteArray("abc"), QStringLiteral("txt")));
    EXPECT_EQ(QFileInfo(bytes).absolutePath(), CacheFilePaths::tempFileCacheDirectoryPath());
    EXPECT_TRUE(bytes.endsWith(QStringLiteral(".txt")));
}

}  // namespace
}  // namespace qp::test
