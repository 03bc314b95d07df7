// The account's spreadsheets against the loopback server: the four requests, the file cache and its
// index, the retries of the list, and loading a spreadsheet from the account, a template link or a
// tab's snapshot.
#include <QFile>

#include "../../core/network/network_fixture.h"
#include "excel_test_fixture.h"
#include "quillet_pro_pc/l10n/translate_keys.h"

namespace qp::test {
namespace {

// Follows a spreadsheet from the account's list through download and file cache into the
// spreadsheet state, with scripted server answers. SetUp serves one real workbook and lists it as
// file 7; tests then replace single routes to provoke refusals, malformed data or failures, and
// count requests to tell a cache hit from a download. The service, cache, recovery and state are
// shared instances, so a test that changes a limit or a wait function puts it back. The loader
// here returns empty bytes when a file cannot be opened, which SetUp turns into a failure.
QByteArray spreadsheetFixtureBytes(const char* name) {
    QFile file(QStringLiteral(QP_FIXTURES_DIR "/spreadsheets/") + QString::fromUtf8(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ExcelRemoteTest : public ExcelStateFixtureOn<NetworkFixture> {
  protected:
    void SetUp() override {
        // The base comes first: the routes below need its running server.
        ExcelStateFixtureOn<NetworkFixture>::SetUp();
        xlsx = spreadsheetFixtureBytes("basic.xlsx");
        // A fatal failure in SetUp keeps the test body from running, so no test works with an
        // empty workbook.
        ASSERT_FALSE(xlsx.isEmpty());
        server.route("GET", "/files/basic.xlsx", HttpTestResponse{200, {}, {}, xlsx});
        // The list mixes one complete record, a plain string and a record whose name is null, so
        // that reading the list has something to skip and something to fill in.
        listWith(R"([{"id":7,"fileName":"basic.xlsx","filePath":")" + fileUrl().toUtf8() +
                 R"(","fileSize":5919,"uuid":"u7"},"skip",{"id":8,"fileName":null}])");
    }

    QString fileUrl() const { return server.url(QStringLiteral("/files/basic.xlsx")).toString(); }

    // Replaces the list answer, wrapping the given JSON array in the usual envelope. The total
    // stays 2 whatever is passed, even for an empty array.
    void listWith(const QByteArray& records) {
        server.route("GET", "/api/printer/excel/list",
                     HttpTestResponse::json(R"({"code":200,"data":{"total":2,"records":)" + records + "}}"));
    }

    // Must agree field by field with record 7 of SetUp: the service test compares the two for
    // equality, and the cache tests look the file up by this id and name.
    ExcelFileModel basicModel() const {
        ExcelFileModel model;
        model.id = 7;
        model.fileName = QStringLiteral("basic.xlsx");
        model.filePath = fileUrl();
        model.fileSize = 5919;
        model.uuid = QStringLiteral("u7");
        return model;
    }

    // Counts since the server's requests were last cleared, so later checks in a test see the sum
    // of the earlier steps.
    int requestsTo(const QString& path) const {
        return int(std::count_if(server.requests().cbegin(), server.requests().cend(),
                                 [&](const RecordedRequest& r) { return r.path == path; }));
    }

    QByteArray xlsx;
};

TEST_F(ExcelRemoteTest, ServiceRequestsAndAnswers) {
    const QList<ExcelFileModel> files = await(ExcelService::instance().getList());
    // The plain string is dropped, while the record with the null name is kept and shows a
    // substitute name.
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0], basicModel());
    EXPECT_EQ(files[1].displayName(), "未命名.xlsx");
    server.route("GET", "/api/printer/excel/list", HttpTestResponse::json(R"({"code":500,"msg":"x"})"));
    // A refusal in the body gives an empty list; it does not throw.
    EXPECT_TRUE(await(ExcelService::instance().getList()).isEmpty());
    server.route("GET", "/api/printer/excel/list",
                 HttpTestResponse::json(R"({"code":200,"data":{"records":[{"id":"7"}]}})"));
    // An id sent as text is a broken answer rather than a refusal, so it surfaces as an exception.
    EXPECT_THROW(await(ExcelService::instance().getList()), JsonTypeError);

    server.route("DELETE", "/api/printer/excel/delete/3,5", HttpTestResponse::json(R"({"code":200})"));
    // The ids are joined with a comma in the path: 3 and 5 become "3,5".
    await(ExcelService::instance().delete_({3, 5}));
    // An empty list of ids completes without an error and adds no second request to that path.
    await(ExcelService::instance().delete_({}));
    EXPECT_EQ(requestsTo("/api/printer/excel/delete/3,5"), 1);
    EXPECT_EQ(server.requests().back().method, "DELETE");

    const QString local = dir_.filePath(QStringLiteral("upload.xlsx"));
    QFile file(local);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(xlsx);
    // Closed before the upload, so that the bytes are on disk when the service reads the path.
    file.close();
    server.route("POST", "/api/printer/excel/import",
                 HttpTestResponse::json(R"({"code":200,"data":{"id":9,"fileName":"mine.xlsx"}})"));
    const auto uploaded = await(ExcelService::instance().upload(QStringLiteral("mine.xlsx"), local));
    ASSERT_TRUE(uploaded);
    EXPECT_EQ(uploaded->id, 9);
    // This refers into the server's own record, so it is read before another upload adds to it.
    const RecordedRequest& post = server.requests().back();
    ASSERT_NE(post.part("excelFile"), nullptr);
    EXPECT_EQ(post.part("excelFile")->data, xlsx);
    ASSERT_NE(post.part("fileName"), nullptr);
    EXPECT_EQ(post.part("fileName")->data, "mine.xlsx");
    // Success without a data object is an error with a message of its own, whereas the code 500
    // further down gives back no value and does not throw.
    server.route("POST", "/api/printer/excel/import", HttpTestResponse::json(R"({"code":200,"data":"odd"})"));
    try {
        await(ExcelService::instance().upload(QStringLiteral("mine.xlsx"), local));
        // Reached only if the upload returns normally, so a missing exception is reported.
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  translate(QStringLiteral("Abnormal data returned when uploading Excel")));
    }
    server.route("POST", "/api/printer/excel/import", HttpTestResponse::json(R"({"code":500})"));
    EXPECT_FALSE(await(ExcelService::instance().upload(QStringLiteral("mine.xlsx"), local)));

    try {
        // A default model has no URL, and the download is refused with a message instead of being
        // tried.
        await(ExcelService::instance().download(ExcelFileModel{}));
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  translate(QStringLiteral("File URL is empty, cannot be downloaded")));
    }
}

TEST_F(ExcelRemoteTest, CacheKeysIndexAndSizeCheck) {
    // The key is "f_" and the hash of the joined fields in hexadecimal. The model has no name, so
    // the substitute name goes into the text: "u|7|未命名.xlsx|" hashes to 1d212b6a.
    ExcelFileModel u;
    u.uuid = QStringLiteral("u");
    u.id = 7;
    EXPECT_EQ(ExcelFileCache::keyOf(u), "f_1d212b6a");
    EXPECT_EQ(ExcelFileCache::fnv1a(QStringLiteral("u|7|未命名.xlsx|")), 0x1d212b6au);
    EXPECT_EQ(ExcelFileCache::fnv1a(QString()), 0x811c9dc5u);

    ExcelFileCache& cache = ExcelFileCache::instance();
    EXPECT_EQ(QFileInfo(cache.folder()).fileName(), "excel_cache");
    EXPECT_TRUE(cache.folder().startsWith(FilePaths::appDataRootPath()));
    ExcelFileModel noId;
    noId.fileName = QStringLiteral("a.csv");
    cache.write(noId, "x,y\n");
    // Writing empty bytes must not replace the stored content; the read below still returns
    // "x,y\n".
    cache.write(noId, QByteArray());
    cache.write(basicModel(), xlsx);
    const QHash<QString, QString> index = cache.readIndex();
    // A file without an id is indexed by name alone, one with an id by both: "a.csv", "basic.xlsx"
    // and "id:7" make three.
    EXPECT_EQ(index.size(), 3);
    EXPECT_EQ(index.value("a.csv"), ExcelFileCache::keyOf(noId));
    EXPECT_EQ(index.value("id:7"), ExcelFileCache::keyOf(basicModel()));
    EXPECT_EQ(cache.read(noId), QByteArray("x,y\n"));
    EXPECT_EQ(cache.readByFileId("7"), xlsx);
    EXPECT_EQ(cache.readByFileName("basic.xlsx"), xlsx);
    // An empty name and an unknown id both give no value rather than some other file.
    EXPECT_FALSE(cache.readByFileName(""));
    EXPECT_FALSE(cache.readByFileId("8"));

    // Index entries are outside bytes: only the cache's own key form names a file.
    QFile indexFile(QDir(cache.folder()).filePath("index.json"));
    ASSERT_TRUE(indexFile.open(QIODevice::WriteOnly));
    // "../settings" would lead out of the cache folder, "x_1" has the wrong prefix, and the nested
    // array is no text at all. The first two are looked up below and must find nothing.
    indexFile.write(R"({"evil":"../settings","odd":"x_1","deep":[[[[]]]]})");
    indexFile.close();
    EXPECT_FALSE(cache.readByFileName("evil"));
    EXPECT_FALSE(cache.readByFileName("odd"));
    ASSERT_TRUE(indexFile.open(QIODevice::WriteOnly));
    // Brackets that open 100000 levels and never close must give an empty index, without
    // exhausting the stack or throwing.
    indexFile.write(QByteArray(100000, '['));
    indexFile.close();
    EXPECT_TRUE(cache.readIndex().isEmpty());
    // A write after a broken index builds a usable one again.
    cache.write(noId, "x,y\n");
    EXPECT_EQ(cache.readByFileName("a.csv"), QByteArray("x,y\n"));

    struct Case {
        std::optional<double> size;
        qint64 length;
        bool fits;
    };
    // The reported size may be bytes or KiB: 10 fits 10240 bytes as 10 x 1024. As bytes, a
    // difference of 1024 is still accepted, so 5000 fits 6024 but not 6025. A size of zero or none
    // at all says nothing, and any length passes.
    for (const Case& c : {Case{10, 10240, true}, Case{5000, 10240, false}, Case{std::nullopt, 1, true},
                          Case{0, 99999, true}, Case{5000, 6024, true}, Case{5000, 6025, false}}) {
        ExcelFileModel m;
        m.fileSize = c.size;
        EXPECT_EQ(ExcelFileCache::fitsFileSize(m, c.length), c.fits) << c.length;
    }
}

TEST_F(ExcelRemoteTest, RetriesThreeTimesHalfASecondApart) {
    ExcelRetryPolicy policy;
    QList<std::chrono::milliseconds> waits;
    int calls = 0;
    // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
    // exception is then stored in the task and appears when the task is awaited, not at the call.
    const ExcelRetryPolicy::Action failing = [&calls]() -> QCoro::Task<void> {
        ++calls;
        throw std::runtime_error("down");
        co_return;
    };
    // Notes the requested delay and finishes at once, so the test spends no real time waiting.
    const ExcelRetryPolicy::Wait wait = [&waits](std::chrono::milliseconds d) -> QCoro::Task<void> {
        waits.append(d);
        co_return;
    };
    EXPECT_FALSE(await(policy.run(failing, wait)));
    // Three calls need two waits between them; there is none after the last failure.
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(waits,
              (QList<std::chrono::milliseconds>{std::chrono::milliseconds(500), std::chrono::milliseconds(500)}));
    // The used attempts are remembered, so a second run without a reset fails without calling the
    // action.
    EXPECT_FALSE(await(policy.run(failing, wait)));
    EXPECT_EQ(calls, 3);
    policy.reset();
    // Fails on the first call and succeeds on the second, which must bring the attempt count back
    // to 0.
    int succeedOnSecond = 0;
    const ExcelRetryPolicy::Action flaky = [&succeedOnSecond]() -> QCoro::Task<void> {
        if (++succeedOnSecond < 2) {
            throw std::runtime_error("down");
        }
        co_return;
    };
    EXPECT_TRUE(await(policy.run(flaky, wait)));
    EXPECT_EQ(policy.attempts(), 0);
    // A wait that throws has to end the run as failed and clear the running mark, or the policy
    // would look busy from then on.
    const ExcelRetryPolicy::Wait broken = [](std::chrono::milliseconds) -> QCoro::Task<void> {
        throw std::runtime_error("no timer");
        co_return;
    };
    EXPECT_FALSE(await(policy.run(failing, broken)));
    EXPECT_FALSE(policy.isRunning());

    // The recovery retries only after a failed fetch, and reports exhaustion.
    ExcelNetworkRecovery& recovery = ExcelNetworkRecovery::instance();
    // The recovery is shared, so attempts left over from elsewhere are cleared first.
    recovery.reset();
    recovery.setWait(wait);
    // No fetch has failed yet, so there is nothing to retry, and this does not count as
    // exhaustion.
    EXPECT_FALSE(await(recovery._retry()));
    EXPECT_FALSE(state().retryExhausted());
    // An HTTP status of 500 makes the fetch throw, unlike the code 500 inside a good answer, which
    // getList reads as an empty list.
    server.route("GET", "/api/printer/excel/list", HttpTestResponse{500, {}, {}, "down"});
    EXPECT_ANY_THROW(await(state().refreshRemoteFiles()));
    EXPECT_TRUE(state().listFetchFailed());
    EXPECT_FALSE(state().errorText().isEmpty());
    EXPECT_FALSE(state().isLoading());
    EXPECT_FALSE(await(recovery._retry()));
    EXPECT_TRUE(state().retryExhausted());
    EXPECT_FALSE(await(recovery._retry()));  // used up until reset
    listWith("[]");
    // The server works again, but the attempts are used up, so the reset has to come before the
    // retry.
    recovery.reset();
    EXPECT_TRUE(await(recovery._retry()));
    EXPECT_FALSE(state().retryExhausted());
    EXPECT_FALSE(state().listFetchFailed());
    // The wait function refers to the local list of waits, so it is removed before that list goes
    // out of scope.
    recovery.setWait({});
}

TEST_F(ExcelRemoteTest, DownloadsThroughTheCacheAndRefusesHugeFiles) {
    await(state().downloadAndLoad(basicModel()));
    EXPECT_EQ(requestsTo("/files/basic.xlsx"), 1);
    EXPECT_EQ(state().sheetName(), "数据");
    EXPECT_EQ(state().filePath(), "basic.xlsx");
    EXPECT_EQ(state().fileId(), "7");
    EXPECT_EQ(state().fileUrl(), fileUrl());
    EXPECT_FALSE(state().isLoading());
    await(state().downloadAndLoad(basicModel()));
    // Still one request: the second load was served from the cache.
    EXPECT_EQ(requestsTo("/files/basic.xlsx"), 1);

    // Cached bytes that fit the reported size neither in bytes nor in KiB are fetched again.
    ExcelFileCache::instance().write(basicModel(), "tiny");
    // The 4 cached bytes are 5915 away from the reported 5919, far beyond the accepted 1024, so
    // the file is downloaded again and the cache entry is replaced.
    await(state().downloadAndLoad(basicModel()));
    EXPECT_EQ(requestsTo("/files/basic.xlsx"), 2);
    EXPECT_EQ(ExcelFileCache::instance().read(basicModel()), xlsx);

    // A download beyond the bound (lowered here to 4 KiB) fails before anything is parsed or cached.
    const int rows = state().rowCount();
    // The limit is a shared value returned by reference; it is set back below so that later
    // downloads get the normal bound.
    ExcelService::downloadLimit() = 4096;
    server.route("GET", "/files/huge.xlsx", HttpTestResponse{200, {}, {}, xlsx});
    // No file size is given, so it is the length of the download itself that trips the limit.
    ExcelFileModel huge;
    huge.id = 99;
    huge.filePath = server.url(QStringLiteral("/files/huge.xlsx")).toString();
    try {
        await(state().downloadAndLoad(huge));
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), translate(QStringLiteral("The spreadsheet file is too large")));
    }
    EXPECT_FALSE(state().isLoading());
    // The spreadsheet loaded before stays in place, with its rows and its file id.
    EXPECT_EQ(state().rowCount(), rows);
    EXPECT_EQ(state().fileId(), "7");
    EXPECT_FALSE(ExcelFileCache::instance().read(huge));
    ExcelService::downloadLimit() = ExcelService::kMaxDownloadBytes;

    // A file that is not a spreadsheet fails and changes nothing.
    server.route("GET", "/files/bad.xlsx", HttpTestResponse::text("not a spreadsheet"));
    ExcelFileModel bad;
    bad.id = 5;
    bad.filePath = server.url(QStringLiteral("/files/bad.xlsx")).toString();
    // Any exception will do here; what matters is that the state checked below has not changed.
    EXPECT_ANY_THROW(await(state().downloadAndLoad(bad)));
    EXPECT_EQ(state().fileId(), "7");
    EXPECT_EQ(state().rowCount(), rows);
}

TEST_F(ExcelRemoteTest, UploadLoadsTheLocalFileAndListsTheCopy) {
    const QString local = dir_.filePath(QStringLiteral("mine.xlsx"));
    QFile file(local);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(xlsx);
    file.close();
    // The answer carries only the id, so the name and the URL have to come from elsewhere.
    server.route("POST", "/api/printer/excel/import", HttpTestResponse::json(R"({"code":200,"data":{"id":7}})"));
    await(state().uploadAndLoad(local, QStringLiteral("mine.xlsx")));
    // An upload keeps the local path, while a file loaded from the account is known by its name.
    EXPECT_EQ(state().filePath(), local);
    EXPECT_EQ(state().fileId(), "7");
    EXPECT_EQ(state().fileUrl(), fileUrl());  // filled from the refreshed list
    EXPECT_EQ(state().remoteFiles().size(), 2);
    EXPECT_EQ(ExcelFileCache::instance().readByFileId("7"), xlsx);

    // A new state without a spreadsheet makes hasExcel below prove that the second call loaded the
    // file.
    ExcelState::resetInstanceForTests();
    server.route("POST", "/api/printer/excel/import", HttpTestResponse::json(R"({"code":500})"));
    await(state().uploadAndLoad(local, QStringLiteral("mine.xlsx")));
    // A refused upload still loads the local file; it just has no id on the account.
    EXPECT_EQ(state().fileId(), "");
    EXPECT_TRUE(state().hasExcel());
}

TEST_F(ExcelRemoteTest, TemplateLinksLoadFromCacheOrAccount) {
    ExcelTemplateInfo info;
    info.fileId = QStringLiteral("7");
    info.filePath = fileUrl();
    info.fileName = QStringLiteral("basic.xlsx");
    info.sheetName = QStringLiteral("数据");
    // The rows are sorted on loading, and selectedRow is a position in the sorted list, not a row
    // number: {2, 1} becomes {1, 2}, and position 1 is row 2.
    info.selectedRows = {2, 1};
    info.selectedRow = 1;
    // Stands for a load that is not superseded; it is the question the loader asks about being out
    // of date.
    const auto never = [] { return false; };

    // Not cached: the list names the file by id, which is downloaded.
    EXPECT_TRUE(await(state().loadFromTemplate(info, never)));
    EXPECT_EQ(state().selectedRows(), (QList<int>{1, 2}));
    EXPECT_EQ(state().currentRow(), 2);
    EXPECT_FALSE(state().isLoading());

    // Cached by id with a usable URL: no request at all.
    ExcelState::resetInstanceForTests();
    // The state was reset but the cache was not, so the file can now come from the cache alone.
    server.clearRequests();
    EXPECT_TRUE(await(state().loadFromTemplate(info, never)));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(state().fileUrl(), fileUrl());

    // Cached, but the template's URL has no slash: the URL comes from the list.
    ExcelState::resetInstanceForTests();
    ExcelTemplateInfo noUrl = info;
    noUrl.filePath = QStringLiteral("basic.xlsx");
    EXPECT_TRUE(await(state().loadFromTemplate(noUrl, never)));
    EXPECT_EQ(state().fileUrl(), fileUrl());
    // One list request since the clearing above: the content came from the cache and the list
    // supplied just the URL.
    EXPECT_EQ(requestsTo("/api/printer/excel/list"), 1);

    // Only a sheet name: nothing to look for.
    ExcelTemplateInfo sheetOnly;
    sheetOnly.sheetName = QStringLiteral("数据");
    ExcelState::resetInstanceForTests();
    EXPECT_FALSE(await(state().loadFromTemplate(sheetOnly, never)));
    EXPECT_FALSE(state().isLoading());
    EXPECT_FALSE(await(state().loadFromTemplate(ExcelTemplateInfo{}, never)));

    // Unknown id and the list cannot be fetched: false.
    ExcelTemplateInfo unknown = info;
    // The name still matches a file cached by the loads above, yet the result is false, so an
    // equal name does not stand in for an unknown id.
    unknown.fileId = QStringLiteral("404");
    server.route("GET", "/api/printer/excel/list", HttpTestResponse{500, {}, {}, "down"});
    EXPECT_FALSE(await(state().loadFromTemplate(unknown, never)));
    EXPECT_FALSE(state().isLoading());
}

TEST_F(ExcelRemoteTest, SupersededTemplateLoadAppliesNothing) {
    ExcelTemplateInfo info;
    info.fileId = QStringLiteral("7");
    info.filePath = fileUrl();
    info.fileName = QStringLiteral("basic.xlsx");
    info.selectedRows = {3};
    // Remembered before the load starts, to be compared with the generation current at the time of
    // the question.
    const int generation = state().beginRestore(tab_);
    // The list answer arrives after a newer restore began.
    server.route("GET", "/api/printer/excel/list", [this](const RecordedRequest&) {
        // Beginning another restore inside the answer changes the generation while the load is
        // still waiting for the list.
        state().beginRestore(QStringLiteral("newer"));
        return HttpTestResponse::json(R"({"code":200,"data":{"records":[]}})");
    });
    const auto stale = [this, generation] { return state().generation() != generation; };
    EXPECT_FALSE(await(state().loadFromTemplate(info, stale)));
    EXPECT_FALSE(state().hasExcel());
    // No other loading runs, so the superseded load does not leave the busy flag set.
    EXPECT_FALSE(state().isLoading());
}

TEST_F(ExcelRemoteTest, SnapshotRestoresThroughTheNameInTheCache) {
    // Filled first, because the path in the snapshot does not exist and only its last part,
    // basic.xlsx, can be found.
    ExcelFileCache::instance().write(basicModel(), xlsx);
    ExcelBindingSnapshot snapshot;
    snapshot.filePath = QStringLiteral("/gone/away/basic.xlsx");
    snapshot.sheetName = QStringLiteral("数据");
    snapshot.selectedRows = {0, 2};
    // A position in selectedRows: position 1 of {0, 2} is row 2, which is checked as the current
    // row below.
    snapshot.selectedRow = 1;
    snapshot.fileId = QStringLiteral("7");
    snapshot.bindings = {ExcelBinding{"t", "名称", "", true}};
    await(ExcelBindingStorage::save(tab_, snapshot));

    EXPECT_FALSE(await(state().restoreFromStorage()));  // no storage key yet
    // Makes tab_ the storage key, which tells restoreFromStorage whose snapshot to read.
    state().beginRestore(tab_);
    server.clearRequests();
    EXPECT_TRUE(await(state().restoreFromStorage()));
    EXPECT_TRUE(server.requests().empty());
    // The path is kept as it was stored, even though the content came from the cache.
    EXPECT_EQ(state().filePath(), snapshot.filePath);
    EXPECT_EQ(state().fileId(), "7");
    EXPECT_EQ(state().selectedRows(), (QList<int>{0, 2}));
    EXPECT_EQ(state().currentRow(), 2);
    EXPECT_EQ(state().bindings(), snapshot.bindings);

    // A snapshot with a file but no bindings reports false.
    snapshot.bindings.clear();
    await(ExcelBindingStorage::save(tab_, snapshot));
    EXPECT_FALSE(await(state().restoreFromStorage()));
    // A name found nowhere: false.
    snapshot.filePath = QStringLiteral("/gone/other.xlsx");
    await(ExcelBindingStorage::save(tab_, snapshot));
    EXPECT_FALSE(await(state().restoreFromStorage()));
}

}  // namespace
}  // namespace qp::test
