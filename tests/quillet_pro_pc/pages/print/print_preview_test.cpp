// The print preview's state holder and the printable items: lists for copies, collation, ranges
// and per-page labels, resolution changes, the remembered direction, label page rendering.
#include <QBuffer>
#include <QDesktopServices>
#include <QFileInfo>
#include <QImage>
#include <QScopeGuard>

#include "debug_kit/debug_registry.h"
#include "norvo_picture/dithers/threshold_filters.h"
#include "print_preview_fixture.h"
#include "quillet_pro_pc/core/storage/app_setting_storage_service.h"

namespace qp::test {
namespace {

// Makes new objects on each call. A test that compares items by address must therefore keep one
// returned list and pass that to its blocs.
std::vector<IpBaseItemPtr> threeItems() {
    return {pictureItem(50, 30, 4), pictureItem(50, 30, 40), pictureItem(50, 30, 80)};
}

// Reduces a list to addresses, so comparisons check that the very same objects appear in the
// expected order. The pointers own nothing and hold only while the items are kept alive elsewhere.
std::vector<const IpBaseItem*> ptrs(const std::vector<IpBaseItemPtr>& items) {
    std::vector<const IpBaseItem*> out;
    for (const auto& i : items) {
        out.push_back(i.get());
    }
    return out;
}

TEST_F(PrintPreviewFixture, CopiesCollationAndItemRangeMakeTheFinalList) {
    const auto items = threeItems();
    const IpBaseItem *A = items[0].get(), *B = items[1].get(), *C = items[2].get();
    struct Case {
        int copies;
        bool collate;
        std::pair<int, int> range;
        std::vector<const IpBaseItem*> expected;
    };
    // Two copies of items 2 to 3 give B, C, B, C when collated and B, B, C, C when not. Ranges
    // count from 1 and include both ends.
    for (const Case& c : {Case{1, true, {1, 3}, {A, B, C}}, Case{2, true, {1, 3}, {A, B, C, A, B, C}},
                          Case{2, false, {1, 3}, {A, A, B, B, C, C}}, Case{1, true, {2, 3}, {B, C}},
                          Case{2, true, {2, 3}, {B, C, B, C}}, Case{2, false, {2, 3}, {B, B, C, C}}}) {
        // A new bloc per case keeps the count, collation and range of one case out of the next,
        // while the items stay the same objects.
        auto bloc = makeBloc(items);
        bloc->add(PrintPreviewPrintCountChanged{c.copies});
        bloc->add(PrintPreviewEventUpdatePrintByCollate{c.collate});
        bloc->add(PrintPreviewEventUpdatePrintRange{c.range.first, c.range.second});
        drain(*bloc);
        const PrintPreviewState& s = bloc->state();
        EXPECT_EQ(ptrs(s.finalPrintItems), c.expected) << c.copies << c.collate << c.range.first;
        EXPECT_EQ(ptrs(s.previewItems), (std::vector<const IpBaseItem*>{A, B, C})) << "the preview shows every item";
        // Copies don't count here: the range 2 to 3 gives 3 - 2 + 1 = 2, whether one or two copies
        // are printed.
        EXPECT_EQ(s.printCountPerSheet(), c.range.second - c.range.first + 1);
    }
}

TEST_F(PrintPreviewFixture, RangesAreClampedAndAnIndexOutsideThePreviewIsIgnored) {
    auto bloc = makeBloc(threeItems());
    EXPECT_EQ(bloc->state().printRangeEnd, 3);
    // With three items, a start of 0 is raised to 1 and an end of 99 is lowered to 3.
    bloc->add(PrintPreviewEventUpdatePrintRange{0, 99});
    drain(*bloc);
    EXPECT_EQ(std::pair(bloc->state().printRangeStart, bloc->state().printRangeEnd), std::pair(1, 3));
    // An end below the start is raised to it, so 3 to 2 becomes 3 to 3 and one item remains.
    bloc->add(PrintPreviewEventUpdatePrintRange{3, 2});
    drain(*bloc);
    EXPECT_EQ(std::pair(bloc->state().printRangeStart, bloc->state().printRangeEnd), std::pair(3, 3));
    bloc->add(PrintPreviewEventUpdateCurrentPreviewIndex{2});
    drain(*bloc);
    EXPECT_EQ(bloc->state().currentPreviewIndex, 2);
    // Noted after the last real change, so the two events below must leave the counter exactly
    // here.
    const int before = emitted;
    // Preview indexes count from 0, so with three items 2 is the last valid one and 3 lies just
    // outside.
    bloc->add(PrintPreviewEventUpdateCurrentPreviewIndex{3});
    bloc->add(PrintPreviewEventUpdatePrintByCollate{true});  // unchanged
    drain(*bloc);
    EXPECT_EQ(bloc->state().currentPreviewIndex, 2);
    EXPECT_EQ(emitted, before) << "nothing changed, nothing emitted";
}

TEST_F(PrintPreviewFixture, CollationIsOfferedOnlyForSeveralPagesAndCopies) {
    auto one = makeBloc({pictureItem()});
    one->add(PrintPreviewPrintCountChanged{3});
    drain(*one);
    EXPECT_EQ(one->state().printCountPerSheet(), 1);
    // Three copies of a single item come out in the same order either way, so there is nothing to
    // choose.
    EXPECT_FALSE(one->state().showPrintByCollate());
    auto two = makeBloc({pictureItem(), pictureItem()});
    two->add(PrintPreviewPrintCountChanged{2});
    drain(*two);
    // Two items times two copies.
    EXPECT_EQ(two->state().finalPrintItems.size(), 4u);
    EXPECT_EQ(two->state().printCountPerSheet(), 2);
    EXPECT_TRUE(two->state().showPrintByCollate());
}

TEST_F(PrintPreviewFixture, ASerialLabelPrintsPagesOneToFiveAndKeepsPagesAcrossRangeChanges) {
    auto label = fixtureLabel();
    ASSERT_TRUE(label->isDynamic());
    auto bloc = makeBloc({label});
    const PrintPreviewState& s = bloc->state();
    ASSERT_TRUE(s.isDynamicLabel);
    ASSERT_EQ(s.previewItems.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        // pageIndex() counts from 0 while the range events count pages from 1: page 3 of the label
        // is the item with index 2.
        EXPECT_EQ(s.previewItems[size_t(i)]->pageIndex(), i);
        EXPECT_EQ(s.finalPrintItems[size_t(i)], s.previewItems[size_t(i)]) << "the same objects";
    }
    // Pages 3 and 4 keep their items and results.
    auto page3 = s.previewItems[2];
    // Dithered before the range changes, so that the isDitherDone() check below shows the result
    // was kept along with the item.
    test::await(page3->ditherResultAsync());
    bloc->add(PrintPreviewEventUpdateStartEndPage{3, 4});
    drain(*bloc);
    ASSERT_EQ(bloc->state().previewItems.size(), 2u);
    EXPECT_EQ(bloc->state().previewItems[0], page3);
    EXPECT_TRUE(page3->isDitherDone());
    // 8 → 12 dots per millimetre: new per-page items at the new resolution.
    bloc->add(PrintPreviewEventConnectedPrinterChanged{12});
    drain(*bloc);
    ASSERT_EQ(bloc->state().previewItems.size(), 2u);
    // page3 still holds the old item, so a new one can't be given the same address by chance and
    // the comparison is reliable.
    EXPECT_NE(bloc->state().previewItems[0], page3);
    EXPECT_EQ(bloc->state().previewItems[0]->dpi(), 12);
    // The source label changes along with its pages, so both agree on the resolution.
    EXPECT_EQ(label->dpi(), 12);
}

TEST_F(PrintPreviewFixture, TheDirectionIsRememberedAcrossPreviewsAndOtherChoicesAreNot) {
    {
        // This bloc ends with the block, so the second preview can learn the direction only from
        // storage.
        auto bloc = makeBloc(threeItems());
        bloc->add(PrintPreviewDirectionChanged{PDirectionType::d90});
        bloc->add(PrintPreviewPrintCountChanged{4});
        drain(*bloc);
        // A quarter turn swaps the sides: 50 × 30 becomes 30 × 50.
        EXPECT_EQ(bloc->state().paperSizeAfterRotate(), QSizeF(30, 50));
    }
    // Saving finishes after drain() may have returned, and the second preview must not start
    // before it.
    ASSERT_TRUE(spinUntil([] { return AppSettingStorageService::getPrintPreviewSetting().has_value(); }));
    // The whole stored text is compared, so saving the copy count of 4 as well would fail here.
    EXPECT_EQ(AppSettingStorageService::getPrintPreviewSetting()->toJson().dump(), R"({"directionType":1})");
    auto again = makeBloc(threeItems());
    EXPECT_EQ(again->state().direction, PDirectionType::d90);
    EXPECT_EQ(again->state().printCount, 1);
    // A stored number beyond 2 reads as 270 degrees.
    EXPECT_EQ(PDirectionTypeExt::fromDirectionType(7), PDirectionType::d270);
}

TEST_F(PrintPreviewFixture, ItemResultsFollowPageAndResolutionChanges) {
    auto item = pictureItem();
    // Asking for the preview also produces the dithered result it is made from, so one call fills
    // both.
    test::await(item->previewImageModelAsync());
    ASSERT_TRUE(item->isDitherDone() && item->isPreviewDone());
    item->setPage(0);  // absent → 0 keeps the results
    item->setDpi(8);   // unchanged
    EXPECT_TRUE(item->isDitherDone() && item->isPreviewDone());
    // A new resolution makes both results stale, and they are dropped at once instead of at the
    // next request.
    item->setDpi(12);
    EXPECT_FALSE(item->isDitherDone());
    EXPECT_FALSE(item->previewImageModel().has_value());
    const ImageAfterDither at12 = test::await(item->ditherResultAsync());
    // 50 × 12 = 600 columns and 30 × 12 = 360 rows.
    EXPECT_EQ(at12.width(), 600);
    EXPECT_EQ(at12.height(), 360);
    // Page-dependent content could differ on another page, so moving from page 0 to 2 drops the
    // result made above.
    item->setPage(2);
    EXPECT_FALSE(item->isDitherDone());
    // Two label items of one draw list are never equal; an item equals itself.
    auto list = std::make_shared<QList<DrawAttributeItem>>();
    IpLabelItem x(list, geometryOf(50, 30)), y(list, geometryOf(50, 30));
    EXPECT_FALSE(x.equals(y));
    EXPECT_TRUE(x.equals(x));
}

TEST_F(PrintPreviewFixture, ALabelPageIsTheLabelSizeInDotsRoundedUp) {
    struct Case {
        double width;
        int dpi;
        int cols;
        int rows;
    };
    // In the second case 40.3 × 8 = 322.4, which becomes 323 columns; cutting it off to 322 would
    // lose the label's edge.
    for (const Case c : {Case{50, 8, 400, 240}, Case{40.3, 8, 323, 240}, Case{50, 12, 600, 360}}) {
        // The draw list is empty: the page size comes from the label's geometry, not from its
        // items.
        auto item =
            std::make_shared<IpLabelItem>(std::make_shared<QList<DrawAttributeItem>>(), geometryOf(c.width, 30));
        item->setDpi(c.dpi);
        const ImageAfterDither page = test::await(item->ditherResultAsync());
        EXPECT_EQ(page.width(), c.cols) << c.width;
        EXPECT_EQ(page.height(), c.rows) << c.width;
    }
}

TEST_F(PrintPreviewFixture, LabelPicturesAreDitheredWithTheirOwnAlgorithmAndThePanelResultIsUsedAtTwelve) {
    // A picture whose grey 100 prints black at the page's threshold 128 but white with its own
    // threshold 60; its panel result (at 12 dots/mm) is all black.
    cv::Mat grey(80, 80, CV_8UC1, cv::Scalar(100));
    // 120 pixels are the picture's 10 mm at 12 dots per millimetre, the resolution at which this
    // result is used.
    cv::Mat black(120, 120, CV_8UC1, cv::Scalar(0));
    const DrawAttributeItem picture =
        labelPictureItem(grey, std::make_shared<StandardDither>(60), QPointF(10, 5), QSizeF(10, 10), black);
    auto item =
        std::make_shared<IpLabelItem>(std::make_shared<QList<DrawAttributeItem>>(QList{picture}), geometryOf(50, 30));
    const cv::Mat at8 = test::await(item->ditherResultAsync()).mat();
    // Looks at the middle of the picture, given as row and then column: row 5 × 8 + 40 = 80,
    // column 10 × 8 + 40 = 120. Grey 100 lies above 60 and turns white; the page's 128 would have
    // made it black.
    EXPECT_EQ(at8.at<uchar>(5 * 8 + 40, 10 * 8 + 40), 255) << "its own threshold, not the page's";
    ASSERT_TRUE(item->storedPictureResults().has_value());
    EXPECT_EQ(item->storedPictureResultsDpi(), 8);
    item->setDpi(12);
    const cv::Mat at12 = test::await(item->ditherResultAsync()).mat();
    // The same middle point at 12 dots is row 120, column 180. Black here can only come from the
    // panel result, since dithering grey 100 at 60 gives white.
    EXPECT_EQ(at12.at<uchar>(5 * 12 + 60, 10 * 12 + 60), 0) << "the panel's own dithered picture";
    EXPECT_EQ(item->storedPictureResultsDpi(), 8) << "12 never makes or uses the stored results";
    item->setDpi(10);
    // setDpi() alone doesn't make the stored results; rendering the page does.
    test::await(item->ditherResultAsync());
    EXPECT_EQ(item->storedPictureResultsDpi(), 10) << "made again at a new resolution";
    // The picture is 10 mm wide, so 10 dots per millimetre give 100 columns.
    EXPECT_EQ(item->storedPictureResults()->front().cols, 100);
}

TEST_F(PrintPreviewFixture, TheCanvasDebugSwitchKeepsTheLabelCanvasAndOpensTheCacheFolderOnce) {
    // File links go to the fixture's recorder instead of the desktop, so the test can count them
    // and no file manager opens.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
    // A failed ASSERT returns from the test early. The guard still removes the handler then,
    // before the recorder it points to is gone.
    const auto unsetHandler = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });
    awaitSafe(DebugRegistry::instance().registerSwitches(AppDebugTools::switches()));
    // With the switch off the call returns false and must not even create the folder.
    EXPECT_FALSE(test::await(CanvasDebugImageSaver::saveIfEnabled("x", QStringLiteral("off"))));
    EXPECT_FALSE(QFileInfo::exists(CanvasDebugImageSaver::folderPath()));
    awaitSafe(DebugRegistry::instance().set(AppDebugTools::kSaveCanvasDebugImage, true));
    auto bloc = makeBloc({fixtureLabel()});
    // Opening the folder is not covered by the drain() in makeBloc(), so it gets its own wait.
    ASSERT_TRUE(spinUntil([&] { return !opened.urls.empty(); }));
    EXPECT_EQ(opened.urls.front(), QUrl::fromLocalFile(CacheFilePaths::printPreviewCacheDirectoryPath()));
    EXPECT_TRUE(QFile::exists(CanvasDebugImageSaver::folderPath() + QStringLiteral("/label_canvas.png")));
    // Showing another page works with the switch still on, yet the folder must not be opened a
    // second time.
    bloc->add(PrintPreviewEventUpdateCurrentPreviewIndex{1});
    drain(*bloc);
    EXPECT_EQ(opened.urls.size(), 1);
    // Checks that turning the switch off takes effect at once, after it has been on, and not just
    // in its initial state.
    awaitSafe(DebugRegistry::instance().set(AppDebugTools::kSaveCanvasDebugImage, false));
    EXPECT_FALSE(test::await(CanvasDebugImageSaver::saveIfEnabled("x", QStringLiteral("off"))));
}

}  // namespace
}  // namespace qp::test
