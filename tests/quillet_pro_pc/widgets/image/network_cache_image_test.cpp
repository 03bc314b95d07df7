// The network picture view against the loopback server, and font downloads.
#include "quillet_pro_pc/widgets/image/network_cache_image.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include "../../core/network/network_fixture.h"
#include "../widget_test_support.h"
#include "data_bridge/cache/custom_cache_manager.h"
#include "quillet_pro_pc/core/font_file_manager.h"

namespace qp::test {
namespace {

// Every test here runs real HTTP requests against the loopback server of the base fixture. SetUp
// points the process-wide cache manager at a fresh temporary folder, so a picture cached by an
// earlier test can't hide a missing request. Tests register routes first, then build a view and
// spin the event loop through waitLoaded.
class NetworkCacheImageTest : public NetworkFixture {
  protected:
    void SetUp() override {
        NetworkFixture::SetUp();
        CustomCacheManager::resetInstance(cacheDir.path(), CustomCacheManager::httpDownloader());
    }
    void TearDown() override {
        // Runs before the base teardown and while cacheDir still exists, the reverse of the order
        // in SetUp.
        CustomCacheManager::resetInstance();
        NetworkFixture::TearDown();
    }
    // The signal's bool is ignored, so true means that loading has ended, not that it succeeded;
    // callers check hasImage() for that. A signal emitted before this call is missed, so call it
    // before the event loop gets a chance to finish the load.
    bool waitLoaded(NetworkCacheImage& view) {
        bool finished = false;
        QObject::connect(&view, &NetworkCacheImage::loadFinished, [&](bool) { finished = true; });
        return spinUntil([&] { return finished; });
    }
    QTemporaryDir cacheDir;
};

TEST_F(NetworkCacheImageTest, ShowsThePictureOnceFetched) {
    server.route("GET", "/pic/a.png",
                 HttpTestResponse{200, {}, {{"Content-Type", "image/png"}}, pngOf(Qt::blue, {8, 4})});
    server.route(
        "GET", "/pic/b.svg",
        HttpTestResponse{
            200,
            {},
            {},
            R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="6"><rect width="10" height="6" fill="#00ff00"/></svg>)"});
    auto* placeholder = new QLabel(QStringLiteral("…"));
    NetworkCacheImage png(server.url(QStringLiteral("/pic/a.png")).toString(), BoxFit::contain, placeholder);
    // The 8 × 4 picture fits 40 × 20 exactly at factor 5, so under contain the centre pixel read
    // below belongs to the picture and not to a margin.
    png.resize(40, 20);
    png.show();
    EXPECT_TRUE(placeholder->isVisible());
    ASSERT_TRUE(waitLoaded(png));
    EXPECT_TRUE(png.hasImage());
    EXPECT_FALSE(placeholder->isVisible());
    EXPECT_EQ(png.grab().toImage().pixelColor(20, 10), QColor(Qt::blue));

    // The SVG route sends no Content-Type, so the format comes from the constructor argument. This
    // view is never shown, which proves that loading doesn't wait for show().
    NetworkCacheImage svg(server.url(QStringLiteral("/pic/b.svg")).toString(), BoxFit::fill, nullptr, ImageFormat::svg);
    ASSERT_TRUE(waitLoaded(svg));
    EXPECT_EQ(svg.image().size(), QSize(10, 6));
}

TEST_F(NetworkCacheImageTest, PlaceholderOnEveryFailure) {
    server.route("GET", "/pic/broken.png", HttpTestResponse{200, {}, {}, QByteArray("not a picture")});
    // Each address fails differently: no route on the server, a body that doesn't decode, and a
    // scheme that isn't HTTP.
    const std::vector<QString> urls{server.url(QStringLiteral("/pic/missing.png")).toString(),
                                    server.url(QStringLiteral("/pic/broken.png")).toString(),
                                    QStringLiteral("file:///etc/hostname")};
    for (const QString& url : urls) {
        SCOPED_TRACE(url.toStdString());
        auto* placeholder = new QLabel(QStringLiteral("x"));
        NetworkCacheImage view(url, BoxFit::contain, placeholder);
        view.show();
        ASSERT_TRUE(waitLoaded(view));
        EXPECT_FALSE(view.hasImage());
        EXPECT_TRUE(placeholder->isVisible());
    }
    // Without a placeholder an empty box stands in.
    MyNetworkCacheImage bare(urls[0], BoxFit::contain, ImageFormat::png);
    ASSERT_TRUE(waitLoaded(bare));
    ASSERT_NE(bare.placeholder(), nullptr);
    EXPECT_TRUE(bare.placeholder()->children().isEmpty());
}

TEST_F(NetworkCacheImageTest, FontDownloadWritesTheFontsFolderOnceWithoutCredentials) {
    // The token is set so that a request carrying it would be caught by the Authorization check
    // below.
    setToken(QStringLiteral("secret"));
    QTemporaryDir fontsRoot;
    FontFileManagerString::setFontDownloadFolderPath(fontsRoot.path());
    QFile fontFile(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    ASSERT_TRUE(fontFile.open(QIODevice::ReadOnly));
    server.route("GET", "/fonts/DejaVuSans.ttf", HttpTestResponse{200, {}, {}, fontFile.readAll()});
    FontNameItemData item;
    item.id = 1;
    item.fontPath = server.url(QStringLiteral("/fonts/DejaVuSans.ttf")).toString();
    EXPECT_FALSE(await(FontNameItemExt::hasDownloaded(item)));
    int progressCalls = 0;
    EXPECT_TRUE(await(FontNameItemExt::downloadFont(item, [&](qint64, qint64) { ++progressCalls; })));
    EXPECT_GT(progressCalls, 0);
    EXPECT_TRUE(QFile::exists(fontsRoot.filePath(QStringLiteral("fonts/DejaVuSans.ttf"))));
    EXPECT_TRUE(await(FontNameItemExt::hasDownloaded(item)));
    EXPECT_TRUE(await(FontNameItemExt::downloadFont(item)));
    // Still one request after the second downloadFont: the file on disk was enough.
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_FALSE(server.requests()[0].header("Authorization").has_value());
    // An address whose last segment is no file name is refused.
    item.fontPath = server.url(QStringLiteral("/fonts/..%2F..%2Fevil")).toString();
    // %2F decodes to a slash, so the last segment would read ../../evil and lead out of the fonts
    // folder. The unchanged request count shows that the refusal comes before anything is sent.
    EXPECT_FALSE(await(FontNameItemExt::downloadFont(item)));
    EXPECT_EQ(server.requests().size(), 1u);
    // The folder path is static state and would otherwise outlive fontsRoot.
    FontFileManagerString::setFontDownloadFolderPath({});
}

}  // namespace
}  // namespace qp::test
