// API response cache files and the cache cleaner's age boundaries.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "quillet_pro_pc/utils/cache/api_response_cache_util.h"
#include "quillet_pro_pc/utils/cache/cache_cleaner.h"
#include "quillet_pro_pc/utils/cache/cache_file_paths.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"
#include "support/event_loop.h"

namespace qp::test {
namespace {

using Json = nlohmann::ordered_json;

// Gives each test a cache tree of its own in a temporary folder, which QTemporaryDir removes again
// when the fixture is destroyed. The path and cache utilities are reached through static calls, so
// their state outlives a test and SetUp has to point them at the new folder each time.
class CacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        CacheFilePaths::init(dir.path());
        await(ApiResponseCacheUtil::instance().init());
    }
    // Goes through the same key-to-name mapping as the cache itself, so a test can plant or
    // inspect the very file that a key stands for.
    QString apiFile(const QString& key) const {
        return QDir(CacheFilePaths::apiDataCacheDirectoryPath()).filePath(ApiResponseCacheUtil::cacheFileName(key));
    }
    // Creates missing parent folders first, so callers may name files in subfolders. The one byte
    // it writes is not valid JSON, which the broken-file test relies on. A failed ASSERT here
    // leaves only this helper, not the calling test.
    static void touch(const QString& path, const QDateTime& modified) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        // The data has to be on its way to the file before the time is set; a buffered write that
        // lands later would replace the chosen modification time with the current one.
        f.flush();
        ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    QTemporaryDir dir;
};

TEST_F(CacheTest, FoldersAndFileNames) {
    EXPECT_EQ(CacheFilePaths::cacheRootDirectoryPath(), dir.filePath(QStringLiteral("quillet_pro_cache")));
    EXPECT_TRUE(QFileInfo(CacheFilePaths::apiDataCacheDirectoryPath()).isDir());
    EXPECT_TRUE(QFileInfo(CacheFilePaths::printPreviewCacheDirectoryPath()).isDir());
    EXPECT_TRUE(QFileInfo(CacheFilePaths::tempFileCacheDirectoryPath()).isDir());
    // Oracle: Python's uuid.uuid5(uuid.NAMESPACE_URL, key).
    EXPECT_EQ(ApiResponseCacheUtil::cacheFileName(QStringLiteral("ContactUsAccount_abc_zh-Hans-CN")),
              QStringLiteral("d8645af2-deb5-5222-bdb7-d19047fa8fdc"));
}

// An entry is readable only through the getter that fits its shape: getCacheData for an object,
// getCacheDataList for an array of objects. The wrong getter, like a missing key, gives an empty
// optional and does not throw.
TEST_F(CacheTest, StoreAndReadByShape) {
    await(ApiResponseCacheUtil::storeCacheDataList(Json{{"version", "v1"}, {"accounts", Json::array()}},
                                                   QStringLiteral("obj")));
    await(ApiResponseCacheUtil::storeCacheDataList(Json::array({Json{{"a", 1}}}), QStringLiteral("list")));
    await(ApiResponseCacheUtil::storeCacheDataList(Json::array(), QStringLiteral("empty")));
    // An array whose element is a number is stored without complaint, but the list getter below
    // refuses it because it accepts objects as elements only.
    await(ApiResponseCacheUtil::storeCacheDataList(Json::array({1}), QStringLiteral("mixed")));
    // ordered_json compares objects with their key order, so this also checks that "version" still
    // comes before "accounts" after the round trip.
    EXPECT_EQ(await(ApiResponseCacheUtil::getCacheData(QStringLiteral("obj"))),
              (Json{{"version", "v1"}, {"accounts", Json::array()}}));
    EXPECT_FALSE(await(ApiResponseCacheUtil::getCacheData(QStringLiteral("list"))).has_value());
    EXPECT_FALSE(await(ApiResponseCacheUtil::getCacheDataList(QStringLiteral("obj"))).has_value());
    EXPECT_EQ(await(ApiResponseCacheUtil::getCacheDataList(QStringLiteral("list"))),
              (std::vector<Json>{Json{{"a", 1}}}));
    // A stored empty array is a hit with no elements, which callers must be able to tell from a
    // missing entry.
    auto empty = await(ApiResponseCacheUtil::getCacheDataList(QStringLiteral("empty")));
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
    EXPECT_FALSE(await(ApiResponseCacheUtil::getCacheDataList(QStringLiteral("mixed"))).has_value());
    EXPECT_FALSE(await(ApiResponseCacheUtil::getCacheData(QStringLiteral("missing"))).has_value());
    // The file holds only the JSON text.
    QFile f(apiFile(QStringLiteral("list")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compares the exact bytes: compact JSON, with no key, time stamp or line end around it.
    EXPECT_EQ(f.readAll(), QByteArray(R"([{"a":1}])"));
}

// The single "x" from touch fails to parse. Reading reports no value, and it neither throws nor
// deletes the file.
TEST_F(CacheTest, BrokenFileReadsAsNoneAndStays) {
    touch(apiFile(QStringLiteral("k")), QDateTime::currentDateTimeUtc());
    EXPECT_FALSE(await(ApiResponseCacheUtil::getCacheData(QStringLiteral("k"))).has_value());
    EXPECT_TRUE(QFile::exists(apiFile(QStringLiteral("k"))));
}

TEST_F(CacheTest, FailedStoreKeepsThePreviousEntry) {
    await(ApiResponseCacheUtil::storeCacheDataList(Json{{"keep", true}}, QStringLiteral("k")));
    // A value that cannot be encoded (invalid UTF-8) fails before anything is written.
    EXPECT_ANY_THROW(
        await(ApiResponseCacheUtil::storeCacheDataList(Json{{"bad", std::string("\xff\xfe")}}, QStringLiteral("k"))));
    EXPECT_EQ(await(ApiResponseCacheUtil::getCacheData(QStringLiteral("k"))), (Json{{"keep", true}}));
    // A folder that cannot be written fails and keeps the entry too.
    QFile::setPermissions(CacheFilePaths::apiDataCacheDirectoryPath(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Permission bits do not bind every account (root may write anyway), so the failing store is
    // tried only where the folder has really become read-only.
    const bool writable = QFileInfo(CacheFilePaths::apiDataCacheDirectoryPath()).isWritable();
    if (!writable) {
        EXPECT_ANY_THROW(await(ApiResponseCacheUtil::storeCacheDataList(Json{{"new", 1}}, QStringLiteral("k"))));
        EXPECT_EQ(await(ApiResponseCacheUtil::getCacheData(QStringLiteral("k"))), (Json{{"keep", true}}));
    }
    // Write access has to come back, or the temporary folder could not be emptied at the end. The
    // checks above are EXPECTs, so a failed one still reaches this line.
    QFile::setPermissions(CacheFilePaths::apiDataCacheDirectoryPath(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Files sit one minute below and exactly on each limit. For previews 5 h 59 min stays and 6 h
// goes; for API responses 167 h 59 min stays and 168 h goes. A file whose age equals the limit is
// therefore already too old.
TEST_F(CacheTest, CleanerAgeBoundaries) {
    // The same instant sets the file times and is handed to the cleaner, so the ages are exact
    // however long the test takes.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString preview = CacheFilePaths::printPreviewCacheDirectoryPath();
    const QString api = CacheFilePaths::apiDataCacheDirectoryPath();
    touch(preview + "/young.png", now.addSecs(-(5 * 3600 + 59 * 60)));
    touch(preview + "/old.png", now.addSecs(-6 * 3600));
    touch(preview + "/sub/old.png", now.addSecs(-7 * 3600));
    touch(api + "/young", now.addSecs(-(167 * 3600 + 59 * 60)));
    touch(api + "/old", now.addSecs(-168 * 3600));
    // Far beyond the limit, yet expected to survive: the API cleaner looks at the files directly
    // in its folder, while the preview cleaner also descends into subfolders.
    touch(api + "/sub/ancient", now.addSecs(-1000 * 3600));
    await(FileUtil::clearPrintPreviewCache(now));
    await(FileUtil::clearApiResponseCache(168, now));
    EXPECT_TRUE(QFile::exists(preview + "/young.png"));
    EXPECT_FALSE(QFile::exists(preview + "/old.png"));
    EXPECT_FALSE(QFile::exists(preview + "/sub/old.png"));
    // Cleaning previews removes files only; the emptied subfolder stays.
    EXPECT_TRUE(QFileInfo(preview + "/sub").isDir());
    EXPECT_TRUE(QFile::exists(api + "/young"));
    EXPECT_FALSE(QFile::exists(api + "/old"));
    EXPECT_TRUE(QFile::exists(api + "/sub/ancient"));
}

TEST_F(CacheTest, ScheduleStartsOnceWithOneTimerAndSurvivesFailingTasks) {
    std::vector<QString> lines;
    LogOptions options = AppLogger::defaultOptions();
    // Forced on so that the log lines checked below are also written when the tests themselves are
    // a release build.
    options.debugBuild = true;
    AppLogger::resetForTesting(options, [&](LogLevel, const QString& block) { lines.push_back(block); });
    auto& cleaner = CacheCleaner::instance();
    // The cleaner is a singleton, so a timer left from earlier use would make the first start look
    // like a second one.
    cleaner.resetForTesting();
    cleaner.startScheduledCleaning();
    const QTimer* first = cleaner.timer();
    ASSERT_NE(first, nullptr);
    // 21600 s is 6 hours; the timer counts in milliseconds.
    EXPECT_EQ(first->interval(), 21600 * 1000);
    // A second start must keep the same timer object and only log that cleaning is already
    // running.
    cleaner.startScheduledCleaning();
    EXPECT_EQ(cleaner.timer(), first);
    auto contains = [&](const QString& text) {
        return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(text); });
    };
    EXPECT_TRUE(contains(QStringLiteral("缓存清理任务已在运行中")));
    EXPECT_TRUE(contains(QStringLiteral("启用的清理任务: 打印预览缓存清理, 接口缓存清理")));

    // Drops the output of the scheduled start, so the checks below see only what executeClearTasks
    // logs.
    lines.clear();
    std::vector<CleanTask> tasks{
        {QStringLiteral("坏"),
         []() -> QCoro::Task<void> {
             // The co_return after the throw is never reached but makes the lambda a coroutine.
             // The exception is thus kept in the task and comes out when it is awaited, as with a
             // real cleaning task.
             throw std::runtime_error("boom");
             co_return;
         },
         true},
        {QStringLiteral("好"), []() -> QCoro::Task<void> { co_return; }, true},
    };
    // The failing task comes first, so the success line of the second proves that the run goes on
    // after an error.
    await(CacheCleaner::executeClearTasks(tasks));
    EXPECT_TRUE(contains(QStringLiteral("✗ 坏 清理失败: boom")));
    EXPECT_TRUE(contains(QStringLiteral("✓ 好 清理完成")));
    cleaner.resetForTesting();
    // The log sink refers to the local vector, so it has to be replaced before the test returns.
    AppLogger::resetForTesting();
}

}  // namespace
}  // namespace qp::test
