// The draw manager of a real tab: selection, the edit funnel's history rules, adding, geometry and
// property changes.
#include <QBuffer>
#include <QImage>

#include "editor_fixture.h"
#include "fluxon_module/canvas/item_geometry.h"
#include "norvo_picture/dithers/threshold_filters.h"
#include "norvo_picture/models/image_edit_module/edit_and_filter_model.h"
#include "quillet_pro_pc/core/navigation/app_navigator.h"
#include "quillet_pro_pc/document/item_defaults.h"
#include "quillet_pro_pc/widgets/image_picker/pc_image_picker_util.h"
#include "text_layout_kit/vek_text_item_measure.h"

namespace qp::test {
namespace {

class DrawManagerTest : public EditorFixture {
  protected:
    // Three unlocked texts a, b, c on a 50 x 30 label at zoom 4.
    void openThree() {
        open(label(50, 30, {textItem("a", "A", {1, 1}), textItem("b", "B", {5, 10}), textItem("c", "C", {20, 20})}));
        state()->canvasScale().setValue(4);
    }
    void tap(const QString& id) { draw()->checkItemOrOutSide(item(id)); }
    void commandTap(const QString& id) {
        modifiers = Qt::ControlModifier;
        tap(id);
        modifiers = Qt::NoModifier;
    }
    DrawAttributeItem box() const { return state()->multipleBoxItem(); }
    static QByteArray png(int w, int h) {
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(Qt::black);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
};

TEST_F(DrawManagerTest, PlainAndAdditiveSelectionWithTheBoxAroundTwoOrMore) {
    openThree();
    tap("a");
    EXPECT_EQ(selectedIds(), QStringList{"a"});
    tap("b");  // a plain tap replaces the selection
    EXPECT_EQ(selectedIds(), QStringList{"b"});
    EXPECT_FALSE(box().isShow);

    commandTap("c");
    EXPECT_EQ(selectedIds(), (QStringList{"b", "c"}));
    // The box: the union of both bounds grown by 2 screen px (0.5 mm at zoom 4), shown.
    const QRectF bounds =
        DrawAttributesItemArg::rotatedAabb(item("b")).united(DrawAttributesItemArg::rotatedAabb(item("c")));
    EXPECT_TRUE(box().isShow);
    EXPECT_EQ(QRectF(box().origin, box().size), bounds.marginsAdded(QMarginsF(0.5, 0.5, 0.5, 0.5)));

    // With two selected, a tap without Command adds; on a selected one it removes it.
    tap("a");
    EXPECT_EQ(selectedIds().size(), 3);
    tap("a");
    commandTap("b");
    EXPECT_EQ(selectedIds(), QStringList{"c"});
    EXPECT_FALSE(box().isShow);  // one left: hidden again
    commandTap("c");             // the only selected one: nothing left
    EXPECT_TRUE(selectedIds().isEmpty());

    // Tapping empty space clears everything; no record is written by selection.
    const int before = records();
    tap("a");
    commandTap("b");
    draw()->checkItemOrOutSide(std::nullopt);
    EXPECT_TRUE(selectedIds().isEmpty());
    EXPECT_FALSE(box().isShow);
    EXPECT_EQ(records(), before);
}

TEST_F(DrawManagerTest, LockedItemsAreRefusedInAdditiveModeAndSelectAllSkipsThem) {
    openThree();
    tap("a");
    draw()->changeLock(true);
    tap("b");
    draw()->changeLock(true);
    draw()->checkItemOrOutSide(std::nullopt);
    clearToast();
    // A plain tap selects a locked item.
    tap("a");
    EXPECT_EQ(selectedIds(), QStringList{"a"});
    draw()->checkItemOrOutSide(std::nullopt);

    commandTap("a");
    EXPECT_EQ(toastText(), "Lock elements cannot be selected");
    EXPECT_TRUE(selectedIds().isEmpty());

    modifiers = Qt::ControlModifier;
    draw()->chooseAllItem();
    modifiers = Qt::NoModifier;
    EXPECT_EQ(selectedIds(), QStringList{"c"});
}

TEST_F(DrawManagerTest, RemovalRecordsAndUndoRedo) {
    openThree();
    EXPECT_FALSE(draw()->canUndo());
    // One item removed: two equal records, the second undo brings it back deselected.
    tap("a");
    draw()->remove();
    EXPECT_EQ(records(), 3);
    EXPECT_EQ(state()->recordList()[1], state()->recordList()[2]);
    draw()->undo();  // the equal record: still removed (records hold no hidden items)
    EXPECT_EQ(draw()->showDrawList().size(), 2);
    draw()->undo();
    EXPECT_TRUE(item("a").isShow);
    EXPECT_FALSE(item("a").selected);
    EXPECT_FALSE(draw()->canUndo());
    draw()->undo();  // at index 0 the record is applied again
    EXPECT_EQ(state()->currentIndex(), 0);
    EXPECT_TRUE(draw()->canRedo());

    // Three removed: one record; one undo brings all three back.
    draw()->resetHistoryBaseline();
    modifiers = Qt::ControlModifier;
    draw()->chooseAllItem();
    modifiers = Qt::NoModifier;
    draw()->remove();
    EXPECT_EQ(records(), 2);
    EXPECT_TRUE(draw()->canClean());  // hidden items still count
    EXPECT_TRUE(draw()->patternModel().drawInfo.isEmpty());
    draw()->undo();
    EXPECT_EQ(draw()->showDrawList().size(), 3);

    // Clearing, then undo, brings everything back.
    draw()->clearDraw();
    EXPECT_FALSE(draw()->canClean());
    draw()->undo();
    EXPECT_EQ(draw()->showDrawList().size(), 3);
}

TEST_F(DrawManagerTest, HistoryKeepsAtMostOneHundredRecordsAndLockedItemsDoNotChange) {
    openThree();
    tap("a");
    for (int i = 0; i < 120; ++i) {
        draw()->move(QPointF(4, 0));
    }
    EXPECT_EQ(records(), CanvasState::kMaxRecords);
    EXPECT_TRUE(draw()->canUndo());
    for (int i = 0; i < 99; ++i) {
        draw()->undo();
    }
    EXPECT_FALSE(draw()->canUndo());
    // Each arrow step of one item writes one record: the oldest kept state is after 21 steps.
    EXPECT_DOUBLE_EQ(item("a").origin.x(), 1 + 21);

    // An origin-only edit of a locked item changes nothing and records nothing.
    tap("a");
    draw()->changeLock(true, item("a"));
    const int before = records();
    const QPointF origin = item("a").origin;
    draw()->upDataBasic(item("a"), {.origin = QPointF(9, 9)});
    EXPECT_EQ(item("a").origin, origin);
    EXPECT_EQ(records(), before);
}

TEST_F(DrawManagerTest, CanSaveFollowsHowTheTabWasEntered) {
    open(label(50, 30));
    EXPECT_FALSE(draw()->canSave());
    draw()->putDrawText();
    EXPECT_TRUE(draw()->canSave());
    open(label(50, 30), EnterEditType::localMinePattern);
    EXPECT_TRUE(draw()->canSave());
}

TEST_F(DrawManagerTest, AddedItemsTakeTheirKindsSizeModeAndPlace) {
    open(label(50, 30));
    draw()->putDrawBarCode(EditType::oneCode);
    const DrawAttributeItem one = draw()->currentItem().value();
    EXPECT_EQ(one.scaleMode, ScaleMode::nonEqual);
    EXPECT_EQ(one.codeItem->barCodeType, CodeEncodingType::code128);
    EXPECT_EQ(one.origin, QPointF(0.5, 0.5));
    EXPECT_DOUBLE_EQ(one.size.width(), 2 * one.size.height());

    draw()->putDrawBarCode(EditType::twoCode);
    const DrawAttributeItem two = draw()->currentItem().value();
    EXPECT_EQ(selectedIds().size(), 1);  // the new item is the only selected one
    EXPECT_EQ(two.scaleMode, ScaleMode::equal);
    EXPECT_EQ(two.size.width(), two.size.height());
    EXPECT_EQ(one.size.height(), two.size.height() / 2);

    const DrawAttributeItem pdf = draw()->initCodeItem(CodeEncodingType::pdf417, EditType::twoCode);
    EXPECT_DOUBLE_EQ(pdf.size.width(), 2 * pdf.size.height());

    // Texts, dates and serial numbers keep their width mode; with Command held they join.
    modifiers = Qt::ControlModifier;
    draw()->putDrawText();
    draw()->putDrawDate();
    draw()->putDrawSerialNumber();
    modifiers = Qt::NoModifier;
    EXPECT_EQ(selectedIds().size(), 4);
    for (const DrawAttributeItem& i : draw()->selectedList()) {
        if (i.editType != EditType::twoCode) {
            EXPECT_EQ(i.scaleMode, ScaleMode::widthOnly) << int(i.editType);
            EXPECT_GT(i.size.width(), 0);
        }
    }

    // A circle shape is uniform and at least its minimum; a line is width-only.
    draw()->checkItemOrOutSide(std::nullopt);
    draw()->putDrawShape(ShapeType::circle);
    const DrawAttributeItem circle = draw()->currentItem().value();
    EXPECT_EQ(circle.scaleMode, ScaleMode::equal);
    EXPECT_DOUBLE_EQ(circle.size.width(), 50.0 / 3);
    EXPECT_EQ(circle.size.width(), circle.size.height());
    draw()->putDrawShape(ShapeType::line);
    EXPECT_EQ(draw()->currentItem()->scaleMode, ScaleMode::widthOnly);

    // A column text goes below everything shown, 0.9 of the label wide and centred.
    const DrawAttributeItem column = draw()->putExcelBindingText(QStringLiteral("Name"));
    EXPECT_DOUBLE_EQ(column.size.width(), 45);
    EXPECT_DOUBLE_EQ(column.origin.x(), 2.5);
    EXPECT_GT(column.origin.y(), 0);
}

TEST_F(DrawManagerTest, CodeSizesFollowTheLabel) {
    // On 50 x 30 a code is 10 x 5 (or 10 x 10) unless three caption heights exceed 5 mm.
    open(label(50, 30));
    const DrawAttributeItem one = draw()->initCodeItem(std::nullopt, EditType::oneCode);
    const DrawAttributeItem qr = draw()->initCodeItem(std::nullopt, EditType::twoCode);
    VEKTextItem caption = ItemInit::textItemDef(QStringLiteral("123456"), draw()->findTabContext(),
                                                VEKTextUtilsItem::minTextStyle(draw()->findTabContext()));
    const double a = 3 * VEKTextItemDyCode::textRealHeight(caption);
    const double b = a > 5 ? (29 < 2 * a ? 14.5 : a) : 5;
    EXPECT_NEAR(one.size.width(), 2 * b, 1e-9);
    EXPECT_NEAR(one.size.height(), b, 1e-9);
    EXPECT_NEAR(qr.size.height(), 2 * b, 1e-9);
    EXPECT_EQ(one.textItem->content, "123456");
}

TEST_F(DrawManagerTest, PicturesAndMaterialsAndCancelledPicks) {
    open(label(40, 30));
    // The navigator's editor content closes with given bytes: 1200 x 600 px -> 20 x 10 mm.
    QByteArray editorAnswer = png(1200, 600);
    bool editorCancels = false;
    AppNavigator::setImageEditorContent([&](const DialogContext& dialog, const PageContext&, ImageCropConfig config) {
        auto* page = new QWidget();
        EXPECT_FALSE(config.imageBytes.isEmpty());
        QTimer::singleShot(0, page, [dialog, editorAnswer, editorCancels] {
            if (editorCancels) {
                dialog.pop();
            } else {
                dialog.pop(CropImageResult{editorAnswer, {}, false});
            }
        });
        return page;
    });
    QString picked = dir_.filePath(QStringLiteral("p.png"));
    writeFile(picked, png(30, 20));
    ImagePickerHandler::setFileChooser([&picked](bool) -> QCoro::Task<QStringList> {
        co_return picked.isEmpty() ? QStringList() : QStringList{picked};
    });

    int done = 0;
    awaitSafe(draw()->bottomBarAction([&done] { ++done; }, &window_, EditType::picture));
    EXPECT_EQ(done, 1);
    const DrawAttributeItem picture = draw()->currentItem().value();
    EXPECT_EQ(picture.editType, EditType::picture);
    EXPECT_EQ(picture.scaleMode, ScaleMode::equal);
    EXPECT_NEAR(picture.size.width(), 20, 1e-9);
    EXPECT_NEAR(picture.size.height(), 10, 1e-9);

    // Cancelled editing adds nothing and does not call done.
    const int shown = int(draw()->showDrawList().size());
    editorCancels = true;
    awaitSafe(draw()->bottomBarAction([&done] { ++done; }, &window_, EditType::picture));
    picked.clear();
    awaitSafe(draw()->bottomBarAction([&done] { ++done; }, &window_, EditType::picture));
    EXPECT_EQ(done, 1);
    EXPECT_EQ(draw()->showDrawList().size(), shown);
    AppNavigator::setImageEditorContent({});
    ImagePickerHandler::setFileChooser({});

    // A material 2:1 on a 60 mm label is 20 x 10; one whose file does not load adds nothing.
    open(label(60, 40));
    server.route("GET", "/m.svg", HttpTestResponse::text("<svg xmlns='http://www.w3.org/2000/svg'/>"));
    VEKMaterialItem material;
    material.imagePath = server.url(QStringLiteral("/m.svg")).toString();
    material.width = 200;
    material.height = 100;
    awaitSafe(draw()->putMaterial(material));
    ASSERT_TRUE(draw()->currentItem());
    EXPECT_EQ(draw()->currentItem()->size, QSizeF(20, 10));
    EXPECT_FALSE(SmartDialog::isLoadingShown());
    material.imagePath = server.url(QStringLiteral("/missing.svg")).toString();
    awaitSafe(draw()->putMaterial(material));
    EXPECT_EQ(draw()->showDrawList().size(), 1);
    EXPECT_FALSE(SmartDialog::isLoadingShown());
}

TEST_F(DrawManagerTest, CopiesMoveTwentyScreenPixelsWithFreshIds) {
    openThree();
    tap("a");
    const int before = records();
    draw()->copy();
    const DrawAttributeItem first = draw()->currentItem().value();
    draw()->copy();
    const DrawAttributeItem second = draw()->currentItem().value();
    const QRegularExpression form(QStringLiteral("^\\[#[0-9a-f]{5}\\]$"));
    EXPECT_TRUE(form.match(first.id).hasMatch()) << first.id.toStdString();
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(first.origin, item("a").origin + QPointF(5, 5));  // 20 px at zoom 4
    EXPECT_EQ(second.origin, first.origin + QPointF(5, 5));
    EXPECT_EQ(selectedIds(), QStringList{second.id});
    EXPECT_EQ(records(), before + 4);  // one record per copy, one at the end of each
}

TEST_F(DrawManagerTest, MovingResizingTurningAligningAndStacking) {
    openThree();
    tap("a");
    const QPointF start = item("a").origin;
    draw()->move(QPointF(10, 0));  // an arrow key at 4 px/mm: 2.5 mm
    draw()->move(QPointF(0, 50));  // with Shift: 12.5 mm
    EXPECT_EQ(item("a").origin, start + QPointF(2.5, 12.5));

    // A drag of two items with one locked: the callback runs per step, one record at the end.
    tap("b");
    commandTap("c");
    draw()->changeLock(true, item("c"));
    ASSERT_EQ(selectedIds(), (QStringList{"b", "c"}));
    const int before = records();
    int warnings = 0;
    for (int step = 0; step < 3; ++step) {
        draw()->move(QPointF(4, 4), false, [&warnings] { ++warnings; });
    }
    draw()->move(QPointF());
    EXPECT_EQ(warnings, 3);
    EXPECT_EQ(item("b").origin, QPointF(8, 13));
    EXPECT_EQ(item("c").origin, QPointF(20, 20));
    EXPECT_EQ(records(), before + 1);
    draw()->undo();
    EXPECT_EQ(item("b").origin, QPointF(5, 10));

    // A single-item drag leaves one record.
    draw()->checkItemOrOutSide(std::nullopt);
    tap("c");
    draw()->changeLock(false);
    tap("b");
    const int single = records();
    draw()->move(QPointF(8, 0), false);
    draw()->move(QPointF());
    EXPECT_EQ(records(), single + 1);

    // 270 degrees turns to 0.
    draw()->upDataBasic(item("b"), {.angle = 270});
    draw()->rotate();
    EXPECT_EQ(item("b").angle, 0);

    // Aligning one item at 90 degrees left: its turned bounds touch x = 0.5.
    draw()->upDataBasic(item("b"), {.angle = 90});
    draw()->upDataAlignment(MenuActionType::alignmentLeft);
    EXPECT_NEAR(DrawAttributesItemArg::rotatedAabb(item("b")).left(), 0.5, 1e-9);

    // Two items centred horizontally on their common bounds.
    commandTap("c");
    const QRectF common = state()->getMultipleBoxRect(QMarginsF());
    const int aligned = records();
    draw()->upDataAlignment(MenuActionType::alignmentCenterH);
    EXPECT_NEAR(DrawAttributesItemArg::rotatedAabb(item("b")).center().x(), common.center().x(), 1e-9);
    EXPECT_NEAR(DrawAttributesItemArg::rotatedAabb(item("c")).center().x(), common.center().x(), 1e-9);
    EXPECT_EQ(records(), aligned + 1);

    // Width for three selected: one record.
    tap("a");
    draw()->checkItemOrOutSide(std::nullopt);
    tap("a");
    commandTap("b");
    commandTap("c");
    const int sized = records();
    draw()->updatePositionOrSize(std::nullopt, std::nullopt, 30);
    EXPECT_EQ(records(), sized + 1);
    for (const QString id : {"a", "b", "c"}) {
        EXPECT_EQ(item(id).size.width(), 30);
    }

    // Layer moves record nothing; the top item cannot move up.
    draw()->checkItemOrOutSide(std::nullopt);
    tap("c");
    const int layered = records();
    draw()->upDataLayerIndex(ItemLayerMovePosition::moveUp);
    EXPECT_EQ(state()->items().last().id, "c");
    draw()->upDataLayerIndex(ItemLayerMovePosition::moveToBottom);
    EXPECT_EQ(state()->items().first().id, "c");
    EXPECT_EQ(records(), layered);
}

TEST_F(DrawManagerTest, ResizePinsTheTurnedTopLeftAndNormalisesShapes) {
    open(label(60, 40));
    state()->canvasScale().setValue(2);
    draw()->putDrawShape(ShapeType::roundedRectangle);
    DrawAttributeItem shape = draw()->currentItem().value();
    draw()->upDataBasic(shape, {.angle = 90});
    shape = draw()->currentItem().value();
    const QPointF corner = DrawAttributesItemArg::rotatedAabb(shape).topLeft();
    // During the drag the radius is not normalised; the end writes one record.
    const int before = records();
    awaitSafe(draw()->dragZoom(QPointF(-30, -30)));
    awaitSafe(draw()->zoomSize(true, QPointF()));  // recorded once, with the item
    const DrawAttributeItem resized = draw()->currentItem().value();
    EXPECT_NEAR(DrawAttributesItemArg::rotatedAabb(resized).left(), corner.x(), 1e-9);
    EXPECT_NEAR(DrawAttributesItemArg::rotatedAabb(resized).top(), corner.y(), 1e-9);
    EXPECT_LE(
        resized.shapeItem->roundedCorner,
        std::max(0.0, std::min(resized.size.width(), resized.size.height()) - 2 - resized.shapeItem->strokeWidth) / 2);
    EXPECT_EQ(records(), before + 1);
}

TEST_F(DrawManagerTest, PropertyUpdates) {
    open(label(40, 4, {textItem("t", "Hello")}));
    // Bold on a text and a barcode: both weights w700, one record.
    draw()->putDrawBarCode(EditType::oneCode);
    const QString code = draw()->currentItem()->id;
    modifiers = Qt::ControlModifier;
    draw()->checkItemOrOutSide(item("t"));
    modifiers = Qt::NoModifier;
    const int before = records();
    draw()->upDataFontStyle(true, FontStyleType::bold);
    EXPECT_EQ(item("t").textItem->textStyle.fontWeight, FontWeight::w700);
    EXPECT_EQ(item(code).textItem->textStyle.fontWeight, FontWeight::w700);
    EXPECT_EQ(records(), before + 1);

    // Fonts from a file list; the reference cleared drops the family.
    draw()->checkItemOrOutSide(std::nullopt);
    draw()->checkItemOrOutSide(item("t"));
    draw()->upDateDrawText(std::nullopt, std::nullopt, std::nullopt, std::nullopt, QStringList{"/f/A.ttf"});
    EXPECT_EQ(item("t").textItem->textStyle.fontFamily, "A");
    draw()->upDateDrawText(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true);
    EXPECT_FALSE(item("t").textItem->textStyle.fontFamily);
    EXPECT_FALSE(item("t").textItem->fontRef);

    // PDF417 halves a square code and back; another 1D symbology keeps the size.
    draw()->upDataBasic(item(code), {.size = QSizeF(30, 30)});
    draw()->checkItemOrOutSide(item(code));
    draw()->upDataCode(CodeEncodingType::pdf417);
    EXPECT_EQ(item(code).size, QSizeF(30, 15));
    draw()->upDataCode(CodeEncodingType::qrCode);
    EXPECT_EQ(item(code).size, QSizeF(30, 30));
    draw()->upDataCode(CodeEncodingType::code39);
    EXPECT_EQ(item(code).size, QSizeF(30, 30));

    // A horizontal line on 40 x 4: room 4 - 40 / 15, stroke capped at 1.3.
    draw()->putDrawShape(ShapeType::line);
    draw()->upDataDrawShape(5.0);
    EXPECT_NEAR(draw()->currentItem()->shapeItem->strokeWidth, 1.3, 1e-9);
    // A rectangle's corner radius stays 0.
    draw()->putDrawShape(ShapeType::rectangle);
    draw()->upDataDrawShape(std::nullopt, std::nullopt, 2.0);
    EXPECT_EQ(draw()->currentItem()->shapeItem->roundedCorner, 0);
    EXPECT_EQ(draw()->currentItem()->shapeItem->shapeType, ShapeType::rectangle);

    // Three locked at once: one record, then moves change nothing.
    modifiers = Qt::ControlModifier;
    draw()->chooseAllItem();
    modifiers = Qt::NoModifier;
    ASSERT_GE(selectedIds().size(), 3);
    const int locking = records();
    draw()->changeLock(true);
    EXPECT_EQ(records(), locking + 1);
    const QPointF origin = item("t").origin;
    draw()->move(QPointF(20, 20));
    EXPECT_EQ(item("t").origin, origin);

    // The default font on several texts writes no closing record.
    draw()->changeLock(false);
    const int fonts = records();
    awaitSafe(draw()->upDataFontName(false, {}, std::nullopt));
    EXPECT_EQ(records(), fonts);
}

TEST_F(DrawManagerTest, ASerialNumbersBoxFollowsItsTextOnOneLine) {
    open(label(50, 30));
    draw()->putDrawSerialNumber();
    const DrawAttributeItem plain = draw()->currentItem().value();
    for (const QString& prefix : {QStringLiteral("SN-"), QStringLiteral("BATCH-2026-")}) {
        draw()->upDateDrawSerialNumber(prefix);
        const DrawAttributeItem serial = draw()->currentItem().value();
        ASSERT_TRUE(serial.textItem->content.startsWith(prefix));
        // The whole text fits on one line of the box: as high as before, at least as wide as the line.
        const QSizeF line = VEKTextItemArg::onlyCalculateSize(*serial.textItem, QString());
        EXPECT_GE(serial.size.width(), line.width() - 1e-9) << prefix.toStdString();
        EXPECT_NEAR(serial.size.height(), plain.size.height(), 1e-6) << prefix.toStdString();
    }
}

TEST_F(DrawManagerTest, OnlyTheSecondOfTwoQuickReDithersIsWritten) {
    open(label(40, 30));
    EditAndFilterModel model;
    QByteArray bytes = png(120, 60);
    model.oriImageModel = NpFileImage{bytes, 120, 60};
    model.editedImageModel = model.oriImageModel;
    model = awaitSafe(EditAndFilterModel::fastModel(model.editedImageModel, std::make_shared<AdaptiveIntegralDither>(),
                                                    model.oriImageModel, QSizeF(10, 5)));
    draw()->putPicture(model);
    auto first = draw()->upDataDitherOrParams(std::make_shared<AdaptiveIntegralDither>(5, 0.5));
    auto second = draw()->upDataDitherOrParams(std::make_shared<AdaptiveIntegralDither>(25, 0.25));
    awaitSafe(std::move(first));
    awaitSafe(std::move(second));
    const auto* alg =
        dynamic_cast<const AdaptiveIntegralDither*>(draw()->currentItem()->pictureItem->imageModel.ditherAlg.get());
    ASSERT_NE(alg, nullptr);
    EXPECT_EQ(alg->at_t, 25);
    EXPECT_FALSE(SmartDialog::isLoadingShown());
}

TEST_F(DrawManagerTest, FontFamiliesFallBackAndComeBack) {
    DrawAttributeItem t = textItem("t", "Hello");
    t.textItem->textStyle.fontFamily = QStringLiteral("Fancy");
    DrawAttributeItem u = textItem("u", "World");
    u.textItem->textStyle.fontFamilyFallback = {QStringLiteral("Other")};
    DrawAttributeItem plain = textItem("p", "Plain");
    DrawAttributeItem unknown = textItem("k", "Unknown");
    unknown.textItem->fontRef =
        VekFontRef{QStringLiteral("x"), QStringLiteral("x.ttf"), std::nullopt, std::nullopt, VekFontSource::unknown};
    open(label(50, 30, {t, u, plain, unknown}));
    const int before = records();
    draw()->useDefaultFontFamilies({"t", "u", "p"});
    EXPECT_FALSE(item("t").textItem->textStyle.fontFamily);
    EXPECT_TRUE(item("u").textItem->textStyle.fontFamilyFallback.isEmpty());
    EXPECT_EQ(item("p"), plain);
    draw()->refreshFontFamilies({{"t", "Fancy"}, {"u", ""}});
    EXPECT_EQ(item("t").textItem->textStyle.fontFamily, "Fancy");
    EXPECT_FALSE(item("u").textItem->textStyle.fontFamily);
    EXPECT_EQ(records(), before);

    // Stripping unusable fonts for printing leaves unknown references and the tab alone.
    DrawAttributeItem withFile = textItem("w", "W");
    withFile.textItem->fontPaths = QStringList{QStringLiteral("/f/x.ttf")};
    withFile.textItem->textStyle.fontFamily = QStringLiteral("x");
    const QList<DrawAttributeItem> items{withFile, item("k")};
    EXPECT_EQ(CanvasStateShareDrawManager::withoutUnusableFonts(items, {}).constData(), items.constData());
    const QList<DrawAttributeItem> stripped = CanvasStateShareDrawManager::withoutUnusableFonts(items, {"/f/x.ttf"});
    EXPECT_FALSE(stripped[0].textItem->textStyle.fontFamily);
    EXPECT_EQ(stripped[1], item("k"));
}

}  // namespace
}  // namespace qp::test
