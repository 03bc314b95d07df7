// Views and bulk operations on item lists: filters, the lowest item, per-page serial content,
// preparation before saving, font loading and the batches that ready an opened template.
#include "fluxon_module/canvas/draw_attributes_list.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <map>

#include "canvas_test_support.h"
#include "fluxon_component/async/completer.h"
#include "support/event_loop.h"
#include "text_layout_core/text_fonts.h"

namespace qp {
namespace {

using namespace DrawAttributesList;

// Collects the debug lines written while it lives.
class LogCapture {
  public:
    // Empties the shared list first, so lines kept from an earlier capture cannot satisfy a later
    // contains(). The install call returns the handler it replaces, and the destructor puts that
    // one back, so nested captures unwind correctly as long as they die in reverse order of
    // creation.
    LogCapture() {
        lines().clear();
        previous_ =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { lines() << text; });
    }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    // Static because Qt takes a plain function pointer as handler: the lambda can capture nothing,
    // not even this. All captures therefore share one list.
    static QStringList& lines() {
        static QStringList captured;
        return captured;
    }
    bool contains(const QString& part) const {
        return std::any_of(lines().cbegin(), lines().cend(), [&](const QString& l) { return l.contains(part); });
    }

  private:
    QtMessageHandler previous_;
};

// Reduces a list to its ids in order, so a comparison checks which items came through and in what
// sequence, but not whether their fields changed.
QStringList idsOf(const QList<DrawAttributeItem>& list) {
    QStringList ids;
    for (const auto& i : list) ids << i.id;
    return ids;
}

// The text starts out equal to the start number, which is what page 0 shows. A test that moves to
// a later page can thus see the content change.
DrawAttributeItem serialNumberItem(const QString& start, qint64 interval) {
    VEKSerialNumberItem serial;
    serial.startNumber = start;
    serial.interval = interval;
    VEKTextItem text;
    text.content = start;
    return test::item(EditType::serialNumber, {0, 0}, {20, 5}, {.textItem = text, .serialNumberItem = serial});
}

// Here the serial number sits inside codeItem instead of directly on the item, so page changes
// have to reach it by a second route. The readable text is still in textItem.
DrawAttributeItem serialCodeItem(const QString& start, qint64 interval) {
    VEKSerialNumberItem serial;
    serial.startNumber = start;
    serial.interval = interval;
    VEKCodeItem code;
    code.contentType = CodeContentType::serial;
    code.serialNumberItem = serial;
    VEKTextItem text;
    text.content = start;
    return test::item(EditType::oneCode, {0, 10}, {30, 10}, {.textItem = text, .codeItem = code});
}

TEST(DrawAttributesList, Views) {
    DrawAttributeItem text = test::textItem();
    text.selected = true;
    // The box separates the two selection views below: selectedList leaves it out, while
    // allSelectedList returns it along with the selected text. Neither of the show views returns
    // it.
    DrawAttributeItem box = ItemInit::multipleBox();
    DrawAttributeItem hidden = test::pictureItem(test::pngBytes(8, 4), true);
    hidden.isShow = false;
    const DrawAttributeItem shape = test::shapeItem(ShapeType::line);
    const QList<DrawAttributeItem> list{text, box, hidden, shape};
    EXPECT_EQ(idsOf(selectedList(list)), QStringList{text.id});
    EXPECT_EQ(idsOf(allSelectedList(list)), (QStringList{text.id, box.id}));
    EXPECT_EQ(idsOf(showList(list)), (QStringList{text.id, shape.id}));
    EXPECT_EQ(idsOf(allShowList(list)), (QStringList{text.id, shape.id}));
    const auto [pictures, others] = separatePictureOrNormal(list);
    EXPECT_EQ(idsOf(pictures), QStringList{hidden.id});
    EXPECT_EQ(idsOf(others), (QStringList{text.id, box.id, shape.id}));
    // An empty list counts as locked, so a caller that asks about a selection has to treat
    // "nothing selected" separately if it matters.
    EXPECT_TRUE(locked({}));
    EXPECT_FALSE(locked(list));
    const QList<DrawAttributeItem> cleared = clearSelection(list);
    EXPECT_TRUE(selectedList(cleared).isEmpty());
    // The shape was not selected, so clearing must hand it back equal in every compared field.
    EXPECT_EQ(cleared[3], list[3]);

    // The lowest item; the later one on a tie.
    const DrawAttributeItem a = test::textItem({0, 10}, {10, 10});
    // Both bottom edges lie at 20: 10 + 10 for a, 0 + 20 for b. With the tie, only the order in
    // the list decides, so swapping the arguments swaps the answer.
    const DrawAttributeItem b = test::textItem({50, 0}, {10, 20});
    EXPECT_EQ(DrawAttributesItemListLabel::maxYItem({a, b})->id, b.id);
    EXPECT_EQ(DrawAttributesItemListLabel::maxYItem({b, a})->id, a.id);
    EXPECT_EQ(DrawAttributesItemListLabel::itemMaxY({a, b}), 20);
    EXPECT_EQ(DrawAttributesItemListLabel::maxYItem({}), std::nullopt);
    // For an empty list the edge is 0 while the item is nullopt, so a result of 0 alone does not
    // tell whether there was an item.
    EXPECT_EQ(DrawAttributesItemListLabel::itemMaxY({}), 0);
}

TEST(DrawAttributesList, LiveDatesOnlyChangeTheTime) {
    VEKDateItem live;
    live.isRealTime = true;
    VEKTextItem shown;
    shown.content = "2024/01/01 10:00:00";
    const DrawAttributeItem date = test::item(EditType::date, {0, 0}, {30, 5}, {.textItem = shown, .dateItem = live});
    const DrawAttributeItem text = test::textItem();
    // Copies the live date and changes only what a running clock changes, the shown text and the
    // time. Both comparisons must still call the lists equal, although a plain item comparison
    // would not.
    DrawAttributeItem later = date;
    later.textItem->content = "2024/01/01 10:00:05";
    later.dateItem->hmsDateTime = LabelDateTime::now();
    EXPECT_TRUE(isHasRealTimeDate({text, date}));
    EXPECT_TRUE(nonRealTimeItemsEqualTo({text, date}, {text, later}));
    EXPECT_TRUE(realTimeDateStructureEqualTo({text, date}, {text, later}));
    // The format belongs to the structure of a live date, not to its time, so this one change
    // makes the comparison fail. A list of another length fails as well.
    later.dateItem->hmsFormat = "HH:mm";
    EXPECT_FALSE(realTimeDateStructureEqualTo({text, date}, {text, later}));
    EXPECT_FALSE(realTimeDateStructureEqualTo({text, date}, {text}));
    EXPECT_FALSE(isHasRealTimeDate({text}));
}

TEST(DrawAttributesList, DynamicFromPage) {
    const DrawAttributeItem number = serialNumberItem("001", 5);
    const DrawAttributeItem code = serialCodeItem("1", 1);
    const DrawAttributeItem text = test::textItem();
    QList<DrawAttributeItem> list{number, text, code};
    QList<TextMeasureRequest> asked;
    // Records each request and answers with a size unlike either item's own, so the checks can
    // tell who asked and who took the answer.
    dynamicFromPage(list, 2, [&](const TextMeasureRequest& r) {
        asked << r;
        return std::optional<QSizeF>(QSizeF(40, 6));
    });
    EXPECT_EQ(idsOf(list), (QStringList{number.id, text.id, code.id}));
    // Page numbers count from 0: 1 + 2 * 5 = 11, padded to the three digits of "001". The code
    // below gets 1 + 2 * 1 = 3, with a width of one digit.
    EXPECT_EQ(list[0].textItem->content, "011");
    EXPECT_EQ(list[0].serialNumberItem->page, 2);
    EXPECT_EQ(list[0].size, QSizeF(40, 6));
    // Just the serial number is measured. The code also gets new content, but keeps its size, as
    // checked further down.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].textItem.content, "011");
    // The request carries the size from before the change, next to the content from after it.
    EXPECT_EQ(asked[0].originItemSize, QSizeF(20, 5));
    EXPECT_EQ(asked[0].calculateSizeType, TextCalculateSizeType::upDataAttribute);
    EXPECT_EQ(list[2].textItem->content, "3");
    EXPECT_EQ(list[2].codeItem->serialNumberItem->page, 2);
    EXPECT_EQ(list[2].size, code.size);
    EXPECT_EQ(list[1], text);

    // No measured size: the serial number keeps its own.
    QList<DrawAttributeItem> unmeasured{number};
    dynamicFromPage(unmeasured, 1, [](const TextMeasureRequest&) { return std::optional<QSizeF>(); });
    EXPECT_EQ(unmeasured[0].size, number.size);
    // 1 + 1 * 5 = 6. The content moves on even though the measurement gave nothing; only the size
    // stays behind.
    EXPECT_EQ(unmeasured[0].textItem->content, "006");

    // Nothing dynamic: untouched, the callback never asked.
    QList<DrawAttributeItem> plain{text};
    dynamicFromPage(plain, 3, [](const TextMeasureRequest&) -> std::optional<QSizeF> {
        // Reaching this callback is itself the failure, since a list of plain text has nothing to
        // measure.
        ADD_FAILURE();
        return std::nullopt;
    });
    EXPECT_EQ(plain, QList<DrawAttributeItem>{text});
}

TEST(DrawAttributesList, PreparationBeforeSaving) {
    const DrawAttributeItem emptyText = test::textItem({0, 0}, {1, 1}, "");
    const DrawAttributeItem fullText = test::textItem({0, 0}, {1, 1}, "kept");
    DrawAttributeItem emptyNumber = serialNumberItem("1", 1);
    // The number and the code both carry an emptied textItem, so they show that the placeholder is
    // chosen by the kind of item and not merely by empty text.
    emptyNumber.textItem->content.clear();
    DrawAttributeItem emptyCode = serialCodeItem("1", 1);
    emptyCode.textItem->content.clear();
    QList<DrawAttributeItem> list{emptyText, fullText, emptyNumber, emptyCode};
    processTextBeforeSave(list, "Double-click");
    EXPECT_EQ(list[0].textItem->content, "Double-click");
    EXPECT_EQ(list[1].textItem->content, "kept");
    EXPECT_EQ(list[2].textItem->content, "");
    EXPECT_EQ(list[3].textItem->content, "");

    QList<DrawAttributeItem> pictures{test::pictureItem(test::pngBytes(8, 4), true), fullText};
    putBeforeDisposal(pictures);
    // The dithered image is derived data and is dropped, while the algorithm stays.
    // filterPictureInBatch needs that algorithm to produce the image again: without one it leaves
    // a picture alone.
    EXPECT_FALSE(pictures[0].pictureItem->imageModel.afterDitherImageModel);
    EXPECT_TRUE(pictures[0].pictureItem->imageModel.ditherAlg);
    EXPECT_EQ(pictures[1], fullText);
}

class FontLoading : public ::testing::Test {
  protected:
    // Places DejaVu Sans under another file name in <folder>/fonts.
    void placeFont(const QString& fileName) {
        // QFile::copy creates no directories and refuses to overwrite, so the folder must exist
        // first and each file name can be placed once. A failed assertion here leaves only this
        // helper, not the calling test.
        QDir(folder.path()).mkpath("fonts");
        ASSERT_TRUE(QFile::copy("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                QDir(folder.path()).filePath("fonts/" + fileName)));
    }
    DrawAttributeItem textWithFont(const QString& path) {
        DrawAttributeItem i = test::textItem();
        i.textItem->fontPaths = QStringList{path};
        return i;
    }
    QTemporaryDir folder;
};

TEST_F(FontLoading, ListsEachMissingFontOnceAndRegistersThePresentOnes) {
    placeFont("ListedSans.ttf");
    // One font that is present, one missing path given twice, one percent-encoded name, one path
    // that names no file, and one item without a font path.
    const QList<DrawAttributeItem> list{textWithFont("/elsewhere/Missing One.ttf"),
                                        textWithFont("https://fonts.example/f/ListedSans.ttf"),
                                        textWithFont("/elsewhere/Missing One.ttf"),
                                        textWithFont("https://fonts.example/f/Missing%20Two.otf"),
                                        textWithFont("/elsewhere/.."),
                                        test::textItem()};
    // Duplicates are still in this list, and the item without a font adds nothing. Removing
    // repeats is left to checkAndLoadFonts.
    EXPECT_EQ(fontPaths(list).size(), 5);
    // The counter belongs to the whole process and may already have been raised, so only the
    // difference is checked. A family registered earlier would not raise it again, so the file
    // name must be unused elsewhere in the same run.
    const int before = FontLoadGeneration::generation();
    const QStringList missing = test::await(checkAndLoadFonts(list, folder.path()));
    // Missing fonts come back in list order and exactly as the items spell them, with %20 left
    // encoded, so they can be matched against the items again.
    EXPECT_EQ(missing, (QStringList{"/elsewhere/Missing One.ttf", "https://fonts.example/f/Missing%20Two.otf",
                                    "/elsewhere/.."}));
    EXPECT_EQ(FontLoadGeneration::generation(), before + 1);
    EXPECT_TRUE(FontFamilyAliases::resolve("ListedSans").contains("DejaVu Sans"));
}

// The completer is taken by value, so the coroutine frame owns a share of it until the answer has
// arrived, whatever happens to the map entry in the meantime.
QCoro::Task<std::optional<QByteArray>> viaCompleter(std::shared_ptr<Completer<std::optional<QByteArray>>> completer) {
    co_return co_await completer->future();
}

TEST(DrawAttributesListBatches, MaterialsLoadSideBySideAndReplaceAsTheyArrive) {
    const DrawAttributeItem a = test::materialItem(EditType::decal, {0, 0}, {5, 5}, "https://m.example/a.svg");
    const DrawAttributeItem b = test::materialItem(EditType::border, {0, 0}, {5, 5}, "https://m.example/b.svg");
    const DrawAttributeItem c = test::materialItem(EditType::decal, {0, 0}, {5, 5}, "https://m.example/c.svg");
    // This material already has its bytes and must not be fetched. Together with the text item it
    // leaves a, b and c, the three the test waits for and the log counts.
    DrawAttributeItem loaded = test::materialItem(EditType::decal);
    loaded.materialItem->svgOriginalBytes = QByteArray("<svg/>");
    QList<DrawAttributeItem> list{a, test::textItem(), b, loaded, c};

    std::map<QString, std::shared_ptr<Completer<std::optional<QByteArray>>>> pending;
    // Nothing is answered here. The completer is filed under its URL, so the test can later choose
    // the order of the replies.
    const MaterialFileFetcher fetch = [&](QString url) {
        auto completer = std::make_shared<Completer<std::optional<QByteArray>>>();
        pending[url] = completer;
        return viaCompleter(completer);
    };
    LogCapture log;
    bool finished = false;
    // Starts as true, so the false expected at the end can only have come from the batch.
    bool result = true;
    // The coroutine reaches the test's variables through the lambda object, so the lambda is named
    // and outlives the run instead of being called as a temporary.
    auto runner = [&]() -> QCoro::Task<void> {
        auto batch = checkMaterialDownloadedToLoaded(list, fetch);
        result = co_await std::move(batch);
        finished = true;
    };
    auto running = runner();
    // All three fetches are under way before any has answered.
    ASSERT_TRUE(test::spinUntil([&] { return pending.size() == 3; }));
    // The middle request is answered first. Its item has to change in the list at once, while the
    // batch as a whole is still waiting for the others.
    pending["https://m.example/b.svg"]->complete(QByteArray("<svg id='b'/>"));
    ASSERT_TRUE(test::spinUntil([&] { return list[2].materialItem->svgOriginalBytes.has_value(); }));
    EXPECT_FALSE(list[0].materialItem->svgOriginalBytes);        // still waiting
    pending["https://m.example/c.svg"]->complete(std::nullopt);  // cannot be had
    pending["https://m.example/a.svg"]->complete(QByteArray("<svg id='a'/>"));
    ASSERT_TRUE(test::spinUntil([&] { return finished; }));
    // One material that cannot be had makes the result false, yet the others keep their bytes and
    // the order of the list stays the same.
    EXPECT_FALSE(result);
    EXPECT_EQ(list[0].materialItem->svgOriginalBytes, QByteArray("<svg id='a'/>"));
    EXPECT_FALSE(list[4].materialItem->svgOriginalBytes);
    EXPECT_EQ(idsOf(list), (QStringList{a.id, list[1].id, b.id, loaded.id, c.id}));
    EXPECT_TRUE(log.contains(QStringLiteral("素材资源下载并滤镜批处理:3")));
}

TEST(DrawAttributesListBatches, PicturesAreDitheredAgainAndTheFirstErrorWaitsForTheRest) {
    const QByteArray png = test::pngBytes(16, 8);
    const DrawAttributeItem first = test::pictureItem(png, false);
    const DrawAttributeItem broken = test::pictureItem(QByteArray("not a picture"), false);
    const DrawAttributeItem second = test::pictureItem(png, false);
    const DrawAttributeItem done = test::pictureItem(png, true);
    DrawAttributeItem noAlgorithm = test::pictureItem(png, false);
    noAlgorithm.pictureItem->imageModel.ditherAlg.reset();
    // Three of the five qualify, matching the logged 3: one picture is already dithered and one
    // has no algorithm, and both must come back unchanged.
    QList<DrawAttributeItem> list{first, broken, second, done, noAlgorithm};

    LogCapture log;
    EXPECT_ANY_THROW(test::await(filterPictureInBatch(list)));
    EXPECT_TRUE(list[0].pictureItem->imageModel.afterDitherImageModel);
    // This picture stands after the broken one. That it is finished when the exception arrives
    // shows that an error does not stop the rest of the batch.
    EXPECT_TRUE(list[2].pictureItem->imageModel.afterDitherImageModel);
    EXPECT_FALSE(list[1].pictureItem->imageModel.afterDitherImageModel);
    EXPECT_EQ(list[3], done);
    EXPECT_EQ(list[4], noAlgorithm);
    EXPECT_TRUE(log.contains(QStringLiteral("图片滤镜批处理:3")));

    QList<DrawAttributeItem> healthy{first, done};
    // Creating this capture empties the list it shares with the first one, so the checks on the
    // first log have to come before it.
    LogCapture healthyLog;
    EXPECT_TRUE(test::await(filterPictureInBatch(healthy)));
    EXPECT_TRUE(healthy[0].pictureItem->imageModel.afterDitherImageModel);
    EXPECT_TRUE(healthyLog.contains(QStringLiteral("图片滤镜批处理:1")));

    // Both batches side by side on one list.
    QList<DrawAttributeItem> mixed{first, test::materialItem(EditType::decal)};
    const MaterialFileFetcher fetch = [](QString) -> QCoro::Task<std::optional<QByteArray>> {
        co_return QByteArray("<svg/>");
    };
    EXPECT_TRUE(test::await(checkAndProcessInBatch(mixed, fetch)));
    EXPECT_TRUE(mixed[0].pictureItem->imageModel.afterDitherImageModel);
    EXPECT_TRUE(mixed[1].materialItem->svgOriginalBytes);
}

}  // namespace
}  // namespace qp
