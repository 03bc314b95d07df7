// The printer template folder (replace on save, lenient load) and the printer picture cache.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "../../persist/persist_fixture.h"
#include "printer_template_file_fuzz_body.h"
#include "quillet_pro_pc/core/printer/printer_template_cache_util.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"
#include "support/event_loop.h"
#include "support/fuzz_replay.h"
#include "support/http_test_server.h"

namespace qp::test {
namespace {

// Tests the template folder and the picture cache against a temporary directory. The fixture
// points both singletons into it, swaps the picture downloader for one that records addresses, and
// captures log blocks. Tests then either save through the cache and inspect the raw files, or
// plant raw files and load them, so writing and reading can be judged apart. Picture tests reset
// the icon manager again with a downloader and folder of their own.
BasePrinterInfoTemplate model(const QString& customerName, const QString& factoryName = QStringLiteral("F1"),
                              std::optional<QString> icon = std::nullopt) {
    BasePrinterInfoTemplate t;
    t.customerName = customerName;
    t.factoryName = factoryName;
    t.serverIconPath = std::move(icon);
    return t;
}

class PrinterTemplateCacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        folder = dir.filePath(QStringLiteral("printerTemplates"));
        PrinterTemplateCacheUtil::resetInstance(folder);
        // Resetting the instance must not touch the disk by itself.
        EXPECT_FALSE(QFileInfo(folder).exists());
        cache();  // the first use makes the folder
        PrinterIconCacheManager::resetInstance(dir.filePath(QStringLiteral("icons")),
                                               [this](QString url) -> QCoro::Task<std::optional<QByteArray>> {
                                                   downloads.append(url);
                                                   co_return QByteArray("png");
                                               });
        LogOptions options = AppLogger::defaultOptions();
        options.debugBuild = true;
        AppLogger::resetForTesting(options, [this](LogLevel, const QString& block) { logs.append(block); });
    }
    // The log sink and the downloader capture the fixture, so they must be replaced before its
    // members are destroyed.
    void TearDown() override {
        AppLogger::resetForTesting();
        PrinterTemplateCacheUtil::resetInstance();
        PrinterIconCacheManager::resetInstance();
    }

    PrinterTemplateCacheUtil& cache() { return PrinterTemplateCacheUtil::instance(); }
    // Hidden entries are included because a name such as "...conf" starts with a dot. Folders are
    // left out, and sorting lets tests compare whole lists.
    QStringList files() const { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    // A failed ASSERT here leaves this helper, not the calling test.
    void write(const QString& name, const QByteArray& content) {
        QFile file(QDir(folder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // A missing file reads the same as an empty one.
    QByteArray read(const QString& name) const {
        QFile file(QDir(folder).filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Counts captured blocks that hold the failure text, so one refused file adds one.
    int failureLogs() const {
        int n = 0;
        for (const QString& line : logs) {
            n += line.contains(QStringLiteral("读取打印机配置文件失败：")) ? 1 : 0;
        }
        return n;
    }

    QTemporaryDir dir;
    QString folder;
    QStringList downloads;
    QStringList logs;
};

TEST_F(PrinterTemplateCacheTest, SaveReplacesTheFolderAndTheLaterOfTwoNamesWins) {
    EXPECT_TRUE(QFileInfo(folder).isDir());
    write(QStringLiteral("stale.conf"), "{}");
    write(QStringLiteral("notes.txt"), "x");
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("sub")));

    // A is written with F1, then overwritten with F2: three templates, two files.
    awaitSafe(cache().saveTemplatesCache({model("A"), model("B"), model("A", "F2")}));
    EXPECT_EQ(files(), (QStringList{"A.conf", "B.conf"}));
    EXPECT_TRUE(QFileInfo(QDir(folder).filePath("sub")).isDir());  // only files go
    const QByteArray text = read(QStringLiteral("A.conf"));
    // Pins the exact bytes: dump() without an indent gives compact JSON on one line.
    EXPECT_EQ(text, QByteArray::fromStdString(model("A", "F2").toJson().dump()));
    EXPECT_FALSE(text.contains('\n'));

    const auto loaded = awaitSafe(cache().getAllTemplateCache());
    ASSERT_EQ(loaded.size(), 2u);
    for (const auto& t : loaded) {
        // The expected factory is chosen by the loaded name, so the order of loading does not
        // matter.
        EXPECT_EQ(t.toJson(), model(t.customerName, t.customerName == "A" ? "F2" : "F1").toJson());
    }

    // An empty list is still a save: it removes A.conf and B.conf and writes nothing.
    awaitSafe(cache().saveTemplatesCache({}));
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(PrinterTemplateCacheTest, LoadSkipsEmptyFilesAndDeletesUnreadableOnes) {
    write(QStringLiteral("good.conf"), QByteArray::fromStdString(model("Good").toJson().dump()));
    // Empty is not unreadable: this file is neither loaded, logged nor deleted.
    write(QStringLiteral("empty.conf"), "");
    write(QStringLiteral("array.conf"), "[]");
    write(QStringLiteral("broken.conf"), "{\"customerName\":");
    // Well-formed JSON, but the name is a number, so the failure comes from the type.
    write(QStringLiteral("wrongType.conf"), R"({"customerName":5,"factoryName":"F"})");
    // The brackets balance, so this is valid JSON 100000 levels deep; the load must refuse it and
    // carry on with the other files.
    write(QStringLiteral("deep.conf"), QByteArray(100000, '[') + QByteArray(100000, ']'));
    // One byte over the limit, and blanks rather than nothing, so it counts as a failure and not
    // as an empty file.
    write(QStringLiteral("huge.conf"), QByteArray(PrinterTemplateCacheUtil::kMaxFileBytes + 1, ' '));

    const auto loaded = awaitSafe(cache().getAllTemplateCache());
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].customerName, QStringLiteral("Good"));
    EXPECT_EQ(files(), (QStringList{"empty.conf", "good.conf"}));
    // The five are array, broken, wrongType, deep and huge.
    EXPECT_EQ(failureLogs(), 5);
}

TEST_F(PrinterTemplateCacheTest, NamesThatCannotBeFilesFailTheSaveAndNothingIsWrittenOutside) {
    // A link left in the folder is removed with the old files, never written through.
    QTemporaryDir outside;
    const QString target = outside.filePath(QStringLiteral("target"));
    // Opening for writing creates the empty target. Had the save followed the link, A's JSON would
    // be in it.
    QFile(target).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(target, QDir(folder).filePath(QStringLiteral("A.conf"))));

    // Templates are written in order: A succeeds, the slash in "a/b" throws, and C is not reached.
    // The old files are already gone by then.
    EXPECT_THROW(awaitSafe(cache().saveTemplatesCache({model("A"), model("a/b"), model("C")})), std::runtime_error);
    EXPECT_EQ(files(), QStringList{"A.conf"});  // what came before the failure stays
    EXPECT_FALSE(QFileInfo(QDir(folder).filePath("A.conf")).isSymLink());
    QFile untouched(target);
    ASSERT_TRUE(untouched.open(QIODevice::ReadOnly));
    EXPECT_TRUE(untouched.readAll().isEmpty());

    // The zero character is added through QChar because a plain literal would end at it.
    EXPECT_THROW(awaitSafe(cache().saveTemplatesCache({model(QString(QChar(u'\0')) + "x")})), std::runtime_error);
    EXPECT_THROW(cache().cacheFilePath(QStringLiteral("../up")), std::runtime_error);
    // With the suffix, ".." becomes the ordinary file name "...conf", so it is accepted. Spaces at
    // the ends are kept, and a space sorts before a dot.
    awaitSafe(cache().saveTemplatesCache({model(".."), model(" spaced name ")}));
    EXPECT_EQ(files(), (QStringList{" spaced name .conf", "...conf"}));

    // A folder that is not set takes no save and reads as empty.
    PrinterTemplateCacheUtil unset{QString()};
    EXPECT_THROW(awaitSafe(unset.saveTemplatesCache({model("A")})), std::runtime_error);
    EXPECT_TRUE(awaitSafe(unset.getAllTemplateCache()).empty());
}

TEST_F(PrinterTemplateCacheTest, PicturesAreFetchedForTemplatesThatNameOne) {
    // Covers an address, an icon that is set but null, and no icon at all. Just the first may
    // start a download.
    awaitSafe(cache().saveTemplatesCache(
        {model("A", "F", QString("https://example.com/a.png")), model("B", "F", QString()), model("C")}));
    ASSERT_TRUE(spinUntil([this] { return !downloads.isEmpty(); }));
    EXPECT_EQ(downloads, QStringList{"https://example.com/a.png"});
}

TEST_F(PrinterTemplateCacheTest, PictureCacheSettingsAndTenDownloadsAtOnce) {
    const FileCacheConfig config = PrinterIconCacheManager::config();
    EXPECT_EQ(config.cacheKey, QStringLiteral("PrinterIconCacheManager"));
    EXPECT_EQ(config.stalePeriodSeconds, 604800);
    EXPECT_EQ(config.maxNrOfCacheObjects, 1000);
    EXPECT_EQ(config.maxConcurrentDownloads, 10);

    auto release = std::make_shared<OneShotSignal>();
    // The downloader holds this by reference, so the test waits for the running count to reach
    // zero before it returns.
    int started = 0;
    PrinterIconCacheManager::resetInstance(dir.filePath(QStringLiteral("icons2")),
                                           [&started, release](QString) -> QCoro::Task<std::optional<QByteArray>> {
                                               ++started;
                                               co_await release->wait(std::chrono::minutes(1));
                                               co_return QByteArray("png");
                                           });
    std::vector<BasePrinterInfoTemplate> many;
    // Twelve different addresses, two more than the limit, so two have to queue while ten are held
    // at the signal.
    for (int i = 0; i < 12; ++i) {
        many.push_back(model(QStringLiteral("M%1").arg(i), "F", QStringLiteral("https://example.com/%1.png").arg(i)));
    }
    PrinterTemplateCacheUtil::saveTemplatesImgCache(many);
    CustomCacheManager& icons = PrinterIconCacheManager::printerIconCacheManager();
    ASSERT_TRUE(spinUntil([&] { return started == 10; }));
    spinFor(std::chrono::milliseconds(20));  // a short window for a wrong eleventh download to start
    EXPECT_EQ(started, 10);
    EXPECT_EQ(icons.runningDownloads(), 10);
    // Ending the first ten makes room for the waiting two, which takes started from 10 to 12.
    release->complete();
    ASSERT_TRUE(spinUntil([&] { return started == 12 && icons.runningDownloads() == 0; }));
    const auto cached = awaitSafe(icons.getFile(QStringLiteral("https://example.com/11.png")));
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(started, 12);  // served from disk
}

TEST_F(PrinterTemplateCacheTest, PictureCacheTakesOnlyWebAddresses) {
    HttpTestServer server;
    ASSERT_TRUE(server.listen());
    server.route("GET", "/icons/p.png", HttpTestResponse::text("PNGDATA"));
    // No downloader is passed this time, so the built-in one fetches from the local test server.
    PrinterIconCacheManager::resetInstance(dir.filePath(QStringLiteral("icons3")));
    CustomCacheManager& icons = PrinterIconCacheManager::printerIconCacheManager();
    const auto fetched = awaitSafe(icons.getFileToUint8List(server.url(QStringLiteral("/icons/p.png")).toString()));
    EXPECT_EQ(fetched, QByteArray("PNGDATA"));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("icons3/PrinterIconCacheManager.json"))));
    // Points at a file just shown to exist, so the refusal is due to the scheme and not to a
    // missing file.
    const QString local =
        QUrl::fromLocalFile(dir.filePath(QStringLiteral("icons3/PrinterIconCacheManager.json"))).toString();
    EXPECT_EQ(awaitSafe(icons.getFile(local)), std::nullopt);
    EXPECT_EQ(awaitSafe(icons.getFile(QStringLiteral("ftp://127.0.0.1/p.png"))), std::nullopt);
}

TEST(PrinterTemplateFileFuzzReplay, CorpusAndRegressions) {
    // The minimum of six keeps a missing or misplaced corpus from passing unnoticed.
    EXPECT_GE(replayFuzzInputs(QStringLiteral("printer_template_cache"), fuzz::readPrinterTemplateFile), 6);
}

}  // namespace
}  // namespace qp::test
