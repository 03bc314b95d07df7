// Device and package information, connectivity, the download cache and SVG rasterising.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "data_bridge/cache/custom_cache_manager.h"
#include "data_bridge/device/device_info.h"
#include "data_bridge/svg/svg_raster.h"
#include "support/event_loop.h"
#include "support/http_test_server.h"

namespace qp::test {
namespace {

// Missing parts of a version are filled with 0 and anything after the third number is dropped.
// Each part is read as a number, so "22.04.3 LTS" becomes "22.4.3", with the leading zero of 04
// gone. Text with no number in it gives nullopt, not "0.0.0".
TEST(DeviceInfoTest, SystemVersionIsMajorMinorPatch) {
    struct Case {
        QString in;
        std::optional<QString> out;
    };
    for (const auto& c : std::vector<Case>{{QStringLiteral("12"), QStringLiteral("12.0.0")},
                                           {QStringLiteral("14.4"), QStringLiteral("14.4.0")},
                                           {QStringLiteral("14.4.1"), QStringLiteral("14.4.1")},
                                           {QStringLiteral("22.04.3 LTS"), QStringLiteral("22.4.3")},
                                           {QStringLiteral("unknown"), std::nullopt}}) {
        EXPECT_EQ(normaliseSystemVersion(c.in), c.out) << c.in.toStdString();
    }
    const DeviceInfoModel m{QStringLiteral("Mac14,2"), QStringLiteral("14.4.1")};
    EXPECT_EQ(m.toString(), QStringLiteral("DeviceInfoModel{deviceModel: Mac14,2, systemVersion: 14.4.1, }"));
    // The hash is the XOR of the two field hashes, so a field added to the model has to be added
    // here as well.
    EXPECT_EQ(m.hashCode(), qHash(m.deviceModel) ^ qHash(m.systemVersion));
    auto real = await(DeviceInfoUtil::getDeviceInfo());
    ASSERT_TRUE(real.has_value());
    // The real version depends on the machine, so just its shape is checked: two dots mean three
    // parts.
    EXPECT_EQ(real->systemVersion.count(QLatin1Char('.')), 2);
}

TEST(DeviceInfoTest, VersionGettersWaitForBothLoadsAndNeverHang) {
    // The gate is shared with the loader's closure, so the device load can be held open here and
    // released later by the test.
    auto gate = std::make_shared<OneShotSignal>();
    DevicePackageInfo::registerWith([]() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("3.1.0"); },
                                    [gate]() -> QCoro::Task<std::optional<DeviceInfoModel>> {
                                        co_await gate->wait(std::chrono::seconds(5));
                                        co_return DeviceInfoModel{QStringLiteral("m"), QStringLiteral("14.4.1")};
                                    });
    auto& info = DevicePackageInfo::devicePackageInfo();
    std::optional<QString> version;
    // The coroutine reaches version and info through this closure, so the closure is kept in a
    // named local that outlives the task. A temporary lambda would be gone by the time the wait
    // resumes.
    auto body = [&]() -> QCoro::Task<void> { version = co_await info.appVersion(); };
    auto task = body();
    spinFor(std::chrono::milliseconds(50));  // a short window for a wrong early answer to show
    EXPECT_FALSE(version.has_value());       // the device load is still running
    gate->complete();
    ASSERT_TRUE(spinUntil([&] { return version.has_value(); }));
    EXPECT_EQ(*version, QStringLiteral("3.1.0"));
    // With both loads finished, the second getter answers from the same registration.
    EXPECT_EQ(await(info.systemVersion()), QStringLiteral("14.4.1"));

    // Loads that fail or never finish give empty texts after the load limit.
    auto never = std::make_shared<OneShotSignal>();
    auto neverEnded = std::make_shared<bool>(false);
    // Registering again replaces both loaders. The last argument is the load limit, cut to 100 ms
    // here so the test need not wait out the hour below.
    DevicePackageInfo::registerWith(
        []() -> QCoro::Task<std::optional<QString>> {
            // The co_return after the throw is never reached, but it makes the lambda a coroutine.
            // Without it the exception would leave the call itself instead of being carried by the
            // task.
            throw std::runtime_error("no bundle");
            co_return std::nullopt;
        },
        [never, neverEnded]() -> QCoro::Task<std::optional<DeviceInfoModel>> {
            auto ended = neverEnded;  // in the frame: the closure may be gone when the wait ends
            co_await never->wait(std::chrono::hours(1));
            *ended = true;
            co_return std::nullopt;
        },
        std::chrono::milliseconds(100));
    EXPECT_EQ(await(DevicePackageInfo::devicePackageInfo().appVersion()), QString());
    EXPECT_EQ(await(DevicePackageInfo::devicePackageInfo().systemVersion()), QString());
    // The getters gave up waiting, yet the load itself is still suspended. Opening the gate lets
    // it run to its end.
    never->complete();
    EXPECT_TRUE(spinUntil([&] { return *neverEnded; }));  // the finished load ends before the test
}

TEST(ConnectivityTest, OnlyMobileWifiOrEthernetCount) {
    using K = ConnectivityKind;
    // A VPN alone proves no connection, nor do bluetooth or other beside it. One mobile, wifi or
    // ethernet entry anywhere in the list is enough, as in {vpn, wifi}.
    EXPECT_FALSE(KWConnectivity::connectedToNetwork({K::vpn}));
    EXPECT_FALSE(KWConnectivity::connectedToNetwork({K::none}));
    EXPECT_FALSE(KWConnectivity::connectedToNetwork({K::bluetooth, K::other, K::vpn}));
    EXPECT_TRUE(KWConnectivity::connectedToNetwork({K::vpn, K::wifi}));
    EXPECT_TRUE(KWConnectivity::connectedToNetwork({K::ethernet}));
    EXPECT_TRUE(KWConnectivity::connectedToNetwork({K::mobile}));
    KWConnectivity::setConnectivityChecker([] { return QList<ConnectivityKind>{ConnectivityKind::vpn}; });
    EXPECT_FALSE(await(KWConnectivity::isConnectedToNetwork()));
    // The checker is static state, so the fake is taken out again with an empty function.
    // Otherwise later tests in this process would still see the VPN-only answer.
    KWConnectivity::setConnectivityChecker({});
    EXPECT_FALSE(KWConnectivity::currentConnectivity().isEmpty());
}

TEST(CustomCacheManagerTest, FetchesOnceAndServesFromDisk) {
    HttpTestServer server;
    ASSERT_TRUE(server.listen());
    server.route("GET", "/img/a.png",
                 HttpTestResponse{200, {}, {{"Content-Type", "image/png"}}, QByteArray("PNGDATA")});
    // Each run starts with an empty folder, so the first getFile has to go to the server.
    QTemporaryDir dir;
    CustomCacheManager cache(dir.path(), CustomCacheManager::httpDownloader());
    const QString url = server.url(QStringLiteral("/img/a.png")).toString();
    const auto first = await(cache.getFile(url));
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->startsWith(dir.path()));
    // The bytes come through the other getter but for the same address, so the request count stays
    // at 1.
    EXPECT_EQ(await(cache.getFileToUint8List(url)), QByteArray("PNGDATA"));
    EXPECT_EQ(server.requests().size(), 1u);
    // A new manager on the same folder (next run) still serves it from disk.
    CustomCacheManager again(dir.path(), CustomCacheManager::httpDownloader());
    // Both managers must derive the same file path from the address, since the whole result is
    // compared with the first one.
    EXPECT_EQ(await(again.getFile(url)), first);
    EXPECT_EQ(server.requests().size(), 1u);
    // Failures give none: a missing file, an address that is not http(s).
    EXPECT_FALSE(await(cache.getFile(server.url(QStringLiteral("/img/none.png")).toString())).has_value());
    EXPECT_FALSE(await(cache.getFile(QStringLiteral("file:///etc/passwd"))).has_value());
    EXPECT_FALSE(await(cache.getFileToUint8List(QStringLiteral("ftp://x/y"))).has_value());
}

TEST(SvgRasterTest, RasterisesAtIntrinsicSizeCutTowardZero) {
    // The size is fractional on purpose: cutting 30.7 x 20.2 gives 30 x 20, while rounding would
    // give a width of 31.
    const QByteArray svg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="30.7" height="20.2" viewBox="0 0 30.7 20.2">)"
        R"(<rect x="0" y="0" width="15" height="20.2" fill="#ff0000"/></svg>)";
    const PictureInfo info = SvgUint8ListToImage::toPictureInfo(svg);
    const QImage image = SvgUint8ListToImage::pictureInfoToImage(svg);
    EXPECT_EQ(image.size(), QSize(30, 20)) << info.size.width() << "x" << info.size.height();
    // The picture info keeps the fraction; just the raster image is cut to whole pixels.
    EXPECT_DOUBLE_EQ(info.size.width(), 30.7);
    // The red rectangle covers x from 0 to 15, so x = 2 is inside it and x = 25 lies on the bare
    // background, which must stay transparent.
    EXPECT_EQ(QColor(image.pixel(2, 10)), QColor(Qt::red));
    EXPECT_EQ(qAlpha(image.pixel(25, 10)), 0);
    EXPECT_THROW(SvgUint8ListToImage::toPictureInfo("not svg"), std::runtime_error);
}

}  // namespace
}  // namespace qp::test
