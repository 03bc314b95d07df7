// The report of a template's unusable fonts, resolved against real font files in the font store and
// the loopback font library: present fonts, collections the text engine refuses, inspections that
// hang, uploaded fonts the account no longer lists, and which missing uploaded fonts can be fetched.
#include <gtest/gtest.h>

#include "fluxon_component/timing/timer_source.h"
#include "fluxon_module/canvas/draw_attribute_item.h"
#include "font_account_fixture.h"
#include "quillet_pro_pc/services/fonts/template_font_services.h"
#include "support/event_loop.h"
#include "support/qstring_print.h"
#include "ui_kit/overlay/completion.h"

namespace qp::test {
namespace {

// Makes a text item that names its font by reference, by paths, or both. An empty list leaves
// fontPaths as the new item has it, so "no paths given" stays distinct from a list set by the
// test.
DrawAttributeItem textWith(const QString& id, std::optional<VekFontRef> ref, QStringList paths = {}) {
    VEKTextItem text;
    text.content = QStringLiteral("Abc");
    text.fontRef = std::move(ref);
    if (!paths.isEmpty()) {
        text.fontPaths = paths;
    }
    DrawAttributeItem item = ItemInit::drawAttributeItemDef(EditType::text, {20, 5}, {1, 1}, {.textItem = text});
    item.id = id;
    return item;
}

class FontMissingResolverTest : public FontAccountFixture {
  protected:
    // Runs even when a test stops at a failed ASSERT. The clock set in the hanging test is a local
    // of that test and is already gone by now, so the process-wide pointer to it must be cleared
    // before other code asks for a timer. The fixture's own cleanup comes last.
    void TearDown() override {
        FontFileInspector::inspectHook() = {};
        TimerSource::setCurrent(nullptr);
        FontAccountFixture::TearDown();
    }
    // Saves through the shared store, because resolve is given no store of its own.
    void store(const QString& name, const QByteArray& bytes) {
        ASSERT_TRUE(await(FontFileStore::instance().save(name, bytes)));
    }
    FontMissingReport resolve(const QList<DrawAttributeItem>& items, const QSet<QString>& urls = {},
                              const QList<VekFontRef>& refs = {}) {
        return await(FontMissingResolver::resolve(items, urls, refs));
    }
};

TEST_F(FontMissingResolverTest, PresentLoadableFontsGiveAnEmptyReport) {
    account(accountList(1, 7));
    const QString file = sha + QStringLiteral(".ttf");
    store(file, font);
    // One file reached in two ways: by an uploaded reference whose id the account lists, and by a
    // bare path without any reference.
    const FontMissingReport report =
        resolve({textWith(QStringLiteral("a"), VekFontRef::upload(file, QStringLiteral("Mine"), 7)),
                 textWith(QStringLiteral("b"), std::nullopt, {file})});
    EXPECT_TRUE(report.isEmpty());
    EXPECT_EQ(report.count(), 0);
    // With nothing to report the message is the heading alone, without a line break or an empty
    // section.
    EXPECT_EQ(report.message(QStringLiteral("head"), QStringLiteral("no:"), QStringLiteral("bad:")), "head");
}

TEST_F(FontMissingResolverTest, CollectionIsReportedOnceAsUnsupportedAndNeverDownloaded) {
    account(QStringLiteral("[]"));
    store(QStringLiteral("c.ttc"), fixtureBytes(QStringLiteral("fonts/fuzz_corpus/ttc_first.ttc")));
    const QString url = QStringLiteral("https://h/f/c.ttc");
    const QString other = QStringLiteral("https://h/f/gone.ttf");
    const VekFontRef ref = VekFontRef::cloud(QStringLiteral("c.ttc"), QStringLiteral("Coll"), url);
    // Two items share the collection and it is named once. Its file is present, so another
    // download would not help: it counts as missing, because the text cannot be drawn with it, but
    // its URL stays out of cloudUrls. Only gone.ttf, which is not in the store, is offered for
    // download.
    const FontMissingReport report = resolve(
        {textWith(QStringLiteral("a"), ref), textWith(QStringLiteral("b"), ref),
         textWith(QStringLiteral("c"), VekFontRef::cloud(QStringLiteral("gone.ttf"), QStringLiteral("Gone"), other)),
         // A source the engine does not know is not looked at.
         textWith(QStringLiteral("d"), VekFontRef{QStringLiteral("U"), QStringLiteral("u.ttf")})},
        {url, other});
    EXPECT_EQ(report.unsupportedNames, QStringList{QStringLiteral("Coll")});
    EXPECT_EQ(report.missing, (QStringList{url, other}));
    EXPECT_EQ(report.cloudUrls, QStringList{other});
    EXPECT_EQ(report.message(QStringLiteral("head"), QStringLiteral("no:"), QStringLiteral("bad:")), "head\nbad: Coll");
}

TEST_F(FontMissingResolverTest, HangingInspectionCountsAsUnreadableAfterTheLimit) {
    ManualTimerSource clock;
    TimerSource::setCurrent(&clock);
    Completion<FontFileInspection> never;
    // Stands in for the real inspection and suspends until never is completed, so only the time
    // limit can end the wait. The copy held by the lambda and the local one share their
    // completion, which is what lets the test release it later.
    FontFileInspector::inspectHook() = [never](QString) -> QCoro::Task<FontFileInspection> {
        co_return co_await never;
    };
    auto task = FontMissingResolver::resolve(
        {textWith(QStringLiteral("a"), std::nullopt, {QStringLiteral("Slow.ttf")})}, {}, {});
    // The limit must be running before the clock moves; an advance made earlier would pass no
    // timer, and the await below would then hang.
    ASSERT_TRUE(spinUntil([&] { return clock.activeTimers() > 0; }));  // the inspection's limit runs
    EXPECT_FALSE(task.isReady());
    // The manual clock jumps over the whole limit, so the test does not wait in real time.
    clock.advance(FontMissingResolver::kInspectionTimeoutMs);
    const FontMissingReport report = await(std::move(task));
    // Releases the inspection still suspended in the hook, so that its coroutine can finish. The
    // report has already been made and is not affected.
    never.complete(FontFileInspection{});
    EXPECT_EQ(report.missing, QStringList{QStringLiteral("Slow.ttf")});
    EXPECT_TRUE(report.cloudUrls.isEmpty());
}

TEST_F(FontMissingResolverTest, UploadedFontTheAccountNoLongerListsIsUnavailableOnlyAgainstANonEmptyList) {
    const QString file = sha + QStringLiteral(".ttf");
    store(file, font);
    // All four items use the same stored file, so the differences below come from the ids alone.
    const QList<DrawAttributeItem> items{
        textWith(QStringLiteral("a"), VekFontRef::upload(file, QStringLiteral("Old"), 7)),
        textWith(QStringLiteral("b"), VekFontRef::upload(file, QStringLiteral("Old"), 7)),
        // Not yet uploaded (id 0) and still listed (id 100): both available.
        textWith(QStringLiteral("c"), VekFontRef::upload(file, QStringLiteral("Local"), 0)),
        textWith(QStringLiteral("d"), VekFontRef::upload(file, QStringLiteral("Listed"), 100))};

    account(accountList(1, 100));
    const FontMissingReport removed = resolve(items);
    // The file is listed once, but the name once for each item that uses it, which is why the
    // message repeats "Old". The file also counts as missing although it is on disk.
    EXPECT_EQ(removed.unavailableFiles, QStringList{file});
    EXPECT_EQ(removed.unavailableNames, (QStringList{QStringLiteral("Old"), QStringLiteral("Old")}));
    EXPECT_EQ(removed.missing, QStringList{file});
    EXPECT_EQ(removed.message(QStringLiteral("head"), QStringLiteral("no:"), QStringLiteral("bad:")),
              "head\nno: Old、Old");

    // The same items against an empty account list: ids 7 and 100 are both absent from it, and
    // still nothing is reported. An empty list is not taken as proof that the fonts were removed.
    account(QStringLiteral("[]"));
    const FontMissingReport empty = resolve(items);
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_TRUE(empty.unavailableNames.isEmpty());
}

TEST_F(FontMissingResolverTest, MissingUploadedFontsAreDownloadableOnlyWhenTheAccountServesThem) {
    account(accountList(1, 100));
    const VekFontRef served = VekFontRef::upload(QStringLiteral("a.ttf"), QStringLiteral("F100"), 100);
    const VekFontRef gone = VekFontRef::upload(QStringLiteral("b.ttf"), QStringLiteral("Gone"), 555);
    const QList<DrawAttributeItem> items{textWith(QStringLiteral("a"), served), textWith(QStringLiteral("b"), gone)};

    // Neither file has been stored. The third argument holds the references to sort into
    // downloadable or not; served is passed twice and comes back twice, so duplicates are left to
    // the caller.
    const FontMissingReport online = resolve(items, {}, {served, gone, served});
    EXPECT_EQ(online.missing, (QStringList{QStringLiteral("a.ttf"), QStringLiteral("b.ttf")}));
    EXPECT_EQ(online.downloadable, (QList<VekFontRef>{served, served}));
    EXPECT_EQ(online.undownloadableNames, QStringList{QStringLiteral("Gone")});
    EXPECT_TRUE(online.cloudUrls.isEmpty());

    // Without a token even the font the account listed a moment ago cannot be fetched, so both
    // names move to the undownloadable list in the order of the references.
    setToken(QString());
    const FontMissingReport loggedOut = resolve(items, {}, {served, gone});
    EXPECT_TRUE(loggedOut.downloadable.isEmpty());
    EXPECT_EQ(loggedOut.undownloadableNames, (QStringList{QStringLiteral("F100"), QStringLiteral("Gone")}));
}

}  // namespace
}  // namespace qp::test
