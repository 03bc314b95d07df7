// The editor page of a label tab and its canvas manager on real tabs: start-up and release, the
// read-only page, zoom, pop-up placement, the font check with the loopback font server, item
// defaults and shape sizing, and the label-size lists over the real database and server.
#include <QFile>
#include <QLabel>

#include "editor_fixture.h"
#include "fluxon_component/timing/timer_source.h"
#include "quillet_pro_pc/core/database/canvas_info_dao.h"
#include "quillet_pro_pc/core/database/user_database_service.h"
#include "quillet_pro_pc/document/canvas_info_lists.h"
#include "quillet_pro_pc/document/canvas_info_model_provider.h"
#include "quillet_pro_pc/document/canvas_save_utils.h"
#include "quillet_pro_pc/document/excel/excel_state.h"
#include "quillet_pro_pc/document/item_defaults.h"
#include "quillet_pro_pc/pages/edit_main/item/shape_sizing.h"

namespace qp::test {
namespace {

// Drives whole label tabs through the fixture and checks what a user or the server would see. Most
// tests open a document, act on the tab's managers and read the items back; font and label-size
// tests also script the loopback server's answers first. Start-up, dialogs and pop-ups finish
// asynchronously, so the tests spin the event loop until a state is reached instead of checking at
// once. Hooks and timer sources replaced inside a test are process-wide and are put back before it
// ends.
class EditorScreenTest : public EditorFixture {
  protected:
    // The family is derived from the url, so the font at /fonts/One.ttf is expected back as "One"
    // once it has been downloaded.
    static DrawAttributeItem fontText(const QString& id, const QString& url) {
        DrawAttributeItem item = textItem(id, id);
        item.textItem->fontPaths = QStringList{url};
        item.textItem->textStyle.fontFamily = FontUploadPolicy::fontFamilyOf(url);
        return item;
    }
    // Gives empty bytes when the host lacks this font; the font routes then serve an empty body.
    static QByteArray dejaVu() {
        QFile file(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Searches the dialog's surface, or the route itself when it has none, and returns the first
    // message found or an empty string.
    static QString messageOf(DialogRoute* route) {
        QWidget* root = route->surface() != nullptr ? route->surface() : route;
        const auto texts = root->findChildren<MessageText*>();
        return texts.isEmpty() ? QString() : texts.first()->text();
    }
};

TEST_F(EditorScreenTest, StartUpLoadsTheDocumentAndDisposeReleasesEverything) {
    // A plain rectangle of 10 x 6 mm with a radius of 5, more than the box can hold, so that
    // loading has both a type and a radius to repair.
    DrawAttributeItem shape = ItemInit::drawAttributeItemDef(
        EditType::shape, {10, 6}, {1, 1}, {.shapeItem = VEKShapeItem{0.4, ShapeType::rectangle, false, QString(), 5}});
    shape.id = QStringLiteral("s");
    // Set so that the save check further down can see the selection being cleared.
    shape.selected = true;
    EditMainScreen* screen = open(label(50, 30, {textItem("t", ""), shape}), EnterEditType::localMinePattern);
    const QString tab = screen->tabID();
    EXPECT_TRUE(screen->ready().value());
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("ReadOnlyBanner")), nullptr);
    // The provider finds the tab from a widget inside the page. The window is the page's parent
    // and belongs to no tab, so the same lookup throws there.
    EXPECT_EQ(&LabelTabIDProvider::tab(screen->canvasArea()), &screen->tab());
    EXPECT_THROW(LabelTabIDProvider::tab(&window_), StateError);

    // Loading repaired the shape (rectangle with a radius -> rounded, radius within its box) and
    // the history starts at the opened state.
    EXPECT_EQ(item("s").shapeItem->shapeType, ShapeType::roundedRectangle);
    // The radius of 5 is cut to what the box allows: (6 - 0.4) / 2 - 1 = 1.8, from the shorter
    // side and the stroke.
    EXPECT_NEAR(item("s").shapeItem->roundedCorner, 1.8, 1e-9);
    EXPECT_FALSE(draw()->canUndo());
    // The scale is the smaller of 600 / 50 = 12 and 500 / 30 = 16.7, so the label fills the work
    // area's width.
    EXPECT_EQ(state()->canvasScale().value(), 12);
    EXPECT_EQ(state()->canvasPosition().value(), QPointF(345, 235));

    // The document to save: deselected items, empty texts with the placeholder text.
    const PatternModel saved = draw()->patternModel();
    // The item order is kept: index 0 is the empty text, index 1 the shape that was selected.
    ASSERT_EQ(saved.drawInfo.size(), 2);
    EXPECT_EQ(saved.drawInfo[0].textItem->content, "Double Click Edit");
    EXPECT_FALSE(saved.drawInfo[1].selected);
    EXPECT_EQ(saved.createTime, "1700000000000");

    // The draw manager keeps the document the tab was opened with.
    EXPECT_EQ(draw()->openedPatternModel()->canvasInfo.size, QSizeF(50, 30));

    // The tab owns the spreadsheet state until a second tab takes it.
    EXPECT_TRUE(spinUntil([&] { return ExcelState::instance().belongsTo(tab); }));
    // Besides taking the spreadsheet, this call moves labelTab_ to the new tab. The fixture
    // thereby stops holding the first one, without which the expiry checks below could not pass.
    EditMainScreen* other = open(label(40, 30));
    EXPECT_TRUE(spinUntil([&] { return ExcelState::instance().belongsTo(other->tabID()); }));
    EXPECT_FALSE(ExcelState::instance().belongsTo(tab));

    // Disposing the page releases the tab's objects once nothing else holds the tab.
    const std::weak_ptr<LabelTab> released = screen->tab().weak_from_this();
    // Weak pointers watch the objects without keeping them alive; one strong copy left in this
    // test would hide the release.
    const std::weak_ptr<CanvasStateShareDrawManager> releasedDraw = screen->tab().drawManager();
    const std::weak_ptr<CanvasManager> releasedCanvas = screen->tab().canvasManager();
    const std::weak_ptr<CanvasSaveUtils> releasedUtils = screen->tab().saveUtils();
    const std::weak_ptr<EditSaveTemplateState> releasedSave = screen->tab().saveState();
    delete screen;
    EXPECT_TRUE(released.expired());
    EXPECT_TRUE(releasedDraw.expired());
    EXPECT_TRUE(releasedCanvas.expired());
    EXPECT_TRUE(releasedUtils.expired());
    EXPECT_TRUE(releasedSave.expired());
    // Read before the delete, because disposing the page that owns the spreadsheet raises the
    // generation by one.
    const int generation = ExcelState::instance().generation();
    delete other;
    // labelTab_ still holds this tab, so the spreadsheet is given up by the page's disposal and
    // does not wait for the tab object to die.
    EXPECT_FALSE(ExcelState::instance().belongsTo(tab_));
    EXPECT_EQ(ExcelState::instance().generation(), generation + 1);
}

TEST_F(EditorScreenTest, ReadOnlyTemplatesShowTheBannerAndIgnoreThePointerBelowTheTitleBar) {
    PatternModel document = label(50, 30, {textItem("t", "x")});
    TemplateCompatResult blocked;
    // The compatibility result travels with the document, so the page learns of the block from the
    // model it is opened with.
    blocked.level = TemplateCompatLevel::blocked;
    document.compat = blocked;
    EditMainScreen* screen = open(document, EnterEditType::sharePattern);
    auto* banner = qobject_cast<QLabel*>(screen->readOnlyBanner());
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->text(), EditMainScreen::kReadOnlyText);
    for (QWidget* region :
         {screen->paletteSlot(), screen->quickBarSlot(), screen->canvasArea(), screen->propertyPanelSlot()}) {
        // With this attribute Qt delivers no mouse events to the region or its children, so one
        // flag per slot covers the controls inside it.
        EXPECT_TRUE(region->testAttribute(Qt::WA_TransparentForMouseEvents)) << region->objectName().toStdString();
    }
    EXPECT_FALSE(screen->titleBarSlot()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(EditorScreenTest, ZoomLimitsResetAndPopUpPlacement) {
    open(label(50, 30));
    canvas()->setCanvasScale(1000);
    // The limits follow the initial scale of 12: at most 3 x 12 = 36, at least 0.05 x 12 = 0.6.
    // Requests beyond them are clamped, not refused.
    EXPECT_EQ(state()->canvasScale().value(), 36);
    canvas()->setCanvasScale(0.01);
    EXPECT_DOUBLE_EQ(state()->canvasScale().value(), 0.6);
    EXPECT_TRUE(canvas()->needResetCanvas());
    canvas()->resetInitState();
    EXPECT_FALSE(canvas()->needResetCanvas());
    int changes = 0;
    QObject counting;  // the state outlives this test's locals: the counter goes with them
    QObject::connect(&state()->canvasScale(), &ObservableBase::changed, &counting, [&changes] { ++changes; });
    canvas()->resetInitState();
    // A reset of a canvas already in its initial state must not emit changed, or its observers
    // would redraw for nothing.
    EXPECT_EQ(changes, 0);

    // Shape pop-up: anchor + (100, offsetY), mirrored right to left.
    EXPECT_EQ(CanvasManager::shapeAttachTarget({40, 60}, 30, 5, false), QPointF(140, 65));
    // Mirrored, the pop-up lies left of the anchor: 40 - 100 - 30 = -90, where 30 is the width
    // passed in. The vertical offset stays 60 + 5.
    EXPECT_EQ(CanvasManager::shapeAttachTarget({40, 60}, 30, 5, true), QPointF(-90, 65));
    // Material pop-up widths for an anchor whose right edge is at 300.
    const QRectF anchor(250, 100, 50, 40);
    // The span is the second argument less the anchor's right edge and a further 57: 1000 - 300 -
    // 57 = 343. Both a span this narrow and one as wide as 843 give the width 700.
    EXPECT_EQ(CanvasManager::materialAttachGeometry(anchor, 1000, 0, false).width, 700);  // span 343
    EXPECT_EQ(CanvasManager::materialAttachGeometry(anchor, 1500, 0, false).width, 700);  // span 843
    // 1100 - 300 - 57 = 443 lies between those two cases and is used as it is.
    EXPECT_EQ(CanvasManager::materialAttachGeometry(anchor, 1100, 0, false).width, 443);

    // A shape anchor opens the chooser; its choice adds the shape and closes the pop-up.
    std::function<void(ShapeType)> choose;
    CanvasManager::shapeAttachBuilder() = [&choose](double, std::function<void(ShapeType)> onChoose) {
        choose = std::move(onChoose);
        return new QWidget();
    };
    auto* anchorView = new QWidget(&window_);
    anchorView->setGeometry(10, 10, 40, 40);
    anchorView->show();
    awaitSafe(canvas()->showSheet(EditType::shape, anchorView));
    ASSERT_NE(canvas()->currentPopup(), nullptr);
    choose(ShapeType::ellipse);
    // The pop-up may close a little after the choice, so its end is awaited; the shape added by
    // the choice is then the current item.
    EXPECT_TRUE(spinUntil([&] { return canvas()->currentPopup() == nullptr; }));
    EXPECT_EQ(draw()->currentItem()->shapeItem->shapeType, ShapeType::ellipse);
    CanvasManager::shapeAttachBuilder() = {};
    // Pictures, and shapes without an anchor, open nothing.
    awaitSafe(canvas()->showSheet(EditType::picture, anchorView));
    awaitSafe(canvas()->showSheet(EditType::shape));
    EXPECT_EQ(canvas()->currentPopup(), nullptr);
}

TEST_F(EditorScreenTest, MissingFontsFallBackAndAreOfferedForDownload) {
    QStringList urls;
    for (const char* name : {"/fonts/One.ttf", "/fonts/Two.ttf", "/fonts/Three.ttf"}) {
        urls << server.url(QString::fromLatin1(name)).toString();
        server.route("GET", QString::fromLatin1(name),
                     HttpTestResponse{200, {}, {{"Content-Type", "font/ttf"}}, dejaVu()});
    }
    TranslationScope::setRootViewMounted(true);
    // Three missing fonts: a 260 high question starting with 3; declining keeps the default font.
    EditMainScreen* screen =
        open(label(50, 30, {fontText("a", urls[0]), fontText("b", urls[1]), fontText("c", urls[2])}),
             EnterEditType::localMinePattern, false);
    // Start-up is held up by the question, which is why open() was told not to wait and the dialog
    // is awaited here.
    ASSERT_TRUE(spinUntil([] { return topDialog() != nullptr; }));
    EXPECT_EQ(boxSize(topDialog()), QSize(408, 260));
    EXPECT_TRUE(messageOf(topDialog()).startsWith(QStringLiteral("3"))) << messageOf(topDialog()).toStdString();
    // The missing family is already cleared while the question is still open, so the item does not
    // name a font that cannot be drawn.
    EXPECT_FALSE(item("a").textItem->textStyle.fontFamily);
    pressIn(topDialog(), "cancelButton");
    ASSERT_TRUE(spinUntil([screen] { return screen->isStarted(); }));
    EXPECT_FALSE(item("a").textItem->textStyle.fontFamily);
    EXPECT_FALSE(draw()->canUndo());  // undo cannot go back to the missing fonts

    // Two fonts, accepted: a 540 x 260 download dialog; the families come back.
    open(label(50, 30, {fontText("d", urls[0]), fontText("e", urls[1])}), EnterEditType::localMinePattern, false);
    ASSERT_TRUE(spinUntil([] { return topDialog() != nullptr; }));
    pressIn(topDialog(), "confirmButton");
    // The question goes before the download dialog arrives. For a moment there may be no route at
    // all, hence the null check before the size is compared.
    ASSERT_TRUE(spinUntil([] {
        DialogRoute* route = topDialog();
        return route != nullptr && boxSize(route) == QSize(540, 260);
    }));
    // Covers two downloads over the loopback server, so it gets a longer limit than the other
    // waits.
    ASSERT_TRUE(spinUntil([this] { return screens_.last()->isStarted(); }, std::chrono::seconds(20)));
    EXPECT_EQ(item("d").textItem->textStyle.fontFamily, "One");
    EXPECT_EQ(item("e").textItem->textStyle.fontFamily, "Two");
    // The first tab's items come back too once their fonts arrive.
    tab_ = screen->tabID();
    // Points the accessors back at the first tab, so that item() reads its document and not that
    // of the tab opened last.
    labelTab_ = screen->tab().shared_from_this();
    EXPECT_EQ(item("a").textItem->textStyle.fontFamily, "One");
    // Item c uses Three.ttf, which the second tab did not ask for, so it keeps the default font
    // although a came back.
    EXPECT_FALSE(item("c").textItem->textStyle.fontFamily);

    // A tab closed while its question is open runs no later step.
    EditMainScreen* closing = open(label(50, 30, {fontText("f", urls[2])}), EnterEditType::localMinePattern, false);
    ASSERT_TRUE(spinUntil([] { return topDialog() != nullptr; }));
    // The dialog belongs to the navigator and survives the page. Pressing its button afterwards
    // resumes the waiting start-up with the page already gone.
    delete closing;
    pressIn(topDialog(), "cancelButton");
    EXPECT_TRUE(spinUntil([] { return topDialog() == nullptr; }));
    TranslationScope::setRootViewMounted(false);
}

TEST_F(EditorScreenTest, FontInspectionBeforePrintingTimesOut) {
    open(label(50, 30));
    ManualTimerSource clock;
    // Installed after open(), so the tab starts on the ordinary timers; from here on the timeouts
    // move with clock.advance(). The source points at a local, so it is reset before the test
    // returns.
    TimerSource::setCurrent(&clock);
    Completion<FontFileInspection> never;
    // Inspections started and ended.
    auto inspections = std::make_shared<std::pair<int, int>>(0, 0);
    // The hook waits on a copy of never, which completes together with the outer one. Until the
    // test completes it, an inspection counts as started but not as ended.
    FontFileInspector::inspectHook() = [never, inspections](QString) -> QCoro::Task<FontFileInspection> {
        auto counts = inspections;  // in the frame: the closure may be gone when the wait ends
        ++counts->first;
        const FontFileInspection inspection = co_await never;
        ++counts->second;
        co_return inspection;
    };
    DrawAttributeItem local = textItem("l", "L");
    // A bare file name instead of a server url, so the text depends on a font on this machine.
    local.textItem->fontPaths = QStringList{QStringLiteral("Local.ttf")};
    // The report's inspection waits, gives up, and the question names the unreadable file; the
    // preview's own inspection then waits too.
    auto task = CanvasManager::prepareFontsForPreview(&window_, {local});
    // Both conditions matter: advancing the clock before the timeout timer is armed would not fire
    // it, and the question would not come.
    ASSERT_TRUE(spinUntil([&] { return inspections->first == 1 && clock.activeTimers() > 0; }));
    EXPECT_EQ(topDialog(), nullptr);
    clock.advance(CanvasManager::kInspectionTimeoutMs);
    ASSERT_TRUE(spinUntil([] { return topDialog() != nullptr; }));
    pressIn(topDialog(), "cancelButton");
    ASSERT_TRUE(spinUntil([] { return topDialog() == nullptr; }));
    // The count of 2 shows that the preview starts an inspection of its own after the report's was
    // abandoned. It needs a second full timeout, so the task is not ready yet.
    ASSERT_TRUE(spinUntil([&] { return inspections->first == 2 && clock.activeTimers() > 0; }));
    EXPECT_FALSE(task.isReady());
    clock.advance(CanvasManager::kInspectionTimeoutMs);
    const FontPrepareResult result = awaitSafe(std::move(task));
    never.complete(FontFileInspection{});  // the abandoned inspections end
    // The timeout leaves the inspection coroutines suspended. Completing never lets both run to
    // their end before the hook and the clock are taken away.
    EXPECT_TRUE(spinUntil([&] { return inspections->second == inspections->first; }));
    EXPECT_EQ(result.unavailableFonts, QSet<QString>{QStringLiteral("Local.ttf")});
    EXPECT_EQ(toastText(), "Some fonts are unavailable, the default font is used");
    FontFileInspector::inspectHook() = {};
    TimerSource::setCurrent(nullptr);
}

// The font size is a twentieth of the label's width, 300 / 20 = 15 and 100 / 20 = 5; for 10 mm
// that would be 0.5 and the result is 2 instead. The stroke also grows with the width, though not
// in strict proportion: 1.6 against 0.6 for three times the width.
TEST_F(EditorScreenTest, ItemDefaultsGrowWithTheLabel) {
    struct Case {
        double width;
        double fontSize;
        double stroke;
    };
    for (const Case c : {Case{300, 15, 1.6}, Case{100, 5, 0.6}, Case{10, 2, 0.2}}) {
        open(label(c.width, 30));
        // Taken anew after each open(), since draw() then belongs to another tab.
        const FindTabContext ctx = draw()->findTabContext();
        EXPECT_EQ(VEKTextUtilsItem::fontSize(ctx), c.fontSize) << c.width;
        EXPECT_DOUBLE_EQ(VEKShapeUtilsItem::strokeWidth(ctx), c.stroke) << c.width;
    }
    open(label(50, 50, {}, CanvasShape::circle));
    // On a round label the item is centred, (50 - 30) / 2 = 10 and (50 - 20) / 2 = 15, because a
    // corner would lie outside the circle. A rectangular label starts it 0.5 mm from the corner.
    EXPECT_EQ(CanvasItemInitSize::startOffsetToModel({30, 20}, save()->canvasInfoModel()), QPointF(10, 15));
    open(label(50, 50));
    EXPECT_EQ(CanvasItemInitSize::startOffsetToModel({30, 20}, save()->canvasInfoModel()), QPointF(0.5, 0.5));
    // The placeholder depends on the kind: a one-dimensional code starts with digits, a
    // two-dimensional one with the text prompt.
    EXPECT_EQ(VEKTextUtilsItem::showText(EditType::oneCode), "123456");
    EXPECT_EQ(VEKTextUtilsItem::showText(EditType::twoCode), "Double Click Edit");
}

TEST_F(EditorScreenTest, ShapeRules) {
    using namespace ShapeSizingConfig;
    // These limits agree with (shorter side - stroke) / 2 - 1: (10 - 1) / 2 - 1 = 3.5, and (3 - 1)
    // / 2 - 1 = 0.
    EXPECT_DOUBLE_EQ(maxRoundedCorner({20, 10}, 1), 3.5);
    EXPECT_DOUBLE_EQ(maxRoundedCorner({3, 3}, 1), 0);
    EXPECT_DOUBLE_EQ(maxStrokeWidth({30, 30}), 10);
    EXPECT_DOUBLE_EQ(maxStrokeWidth({10, 8}), 2);
    // A 3 x 3 shape leaves no room for a stroke; the limit is 0, not a negative number.
    EXPECT_DOUBLE_EQ(maxStrokeWidth({3, 3}), 0);

    struct Load {
        ShapeType type;
        double radius;
        ShapeType outType;
        double outRadius;
    };
    for (const Load c : {Load{ShapeType::rectangle, 2, ShapeType::roundedRectangle, 2},
                         Load{ShapeType::roundedRectangle, -1, ShapeType::roundedRectangle, 3},
                         Load{ShapeType::circle, -1, ShapeType::circle, 0}}) {
        // A radius of -1 stands for "not given": a rounded rectangle gets 3, a circle gets 0. A
        // plain rectangle with a real radius becomes a rounded one and keeps it.
        const VEKShapeItem out =
            ShapeItemCompatibility::normalizeLoadedShape(VEKShapeItem{1, c.type, false, {}, c.radius});
        EXPECT_EQ(out.shapeType, c.outType);
        EXPECT_EQ(out.roundedCorner, c.outRadius);
    }
    // Flag and pattern are completed from each other: a dashed line without values gets a default
    // pattern, and a line with values but no flag is marked as dashed.
    EXPECT_EQ(ShapeItemCompatibility::normalizeDashForOutput(VEKShapeItem{1, ShapeType::line, true, {}, 0}).dashValues,
              "1,1,1,1");
    EXPECT_TRUE(
        ShapeItemCompatibility::normalizeDashForOutput(VEKShapeItem{1, ShapeType::line, false, "2,2", 0}).isDash);

    open(label(300, 100));
    const FindTabContext ctx = draw()->findTabContext();
    DrawAttributeItem rect = ItemInit::drawAttributeItemDef(EditType::shape, {30, 10}, {0, 0},
                                                            {.shapeItem = VEKShapeItem{1, ShapeType::rectangle}});
    EXPECT_EQ(VEKShapeItemDy::getNewItemSize(VEKShapeItem{1, ShapeType::ellipse}, ctx, rect), QSizeF(30, 20));
    EXPECT_EQ(VEKShapeItemDy::getNewItemSize(VEKShapeItem{1, ShapeType::line}, ctx, rect), QSizeF(30, 20 + 1));
    DrawAttributeItem line = ItemInit::drawAttributeItemDef(EditType::shape, {30, 4}, {0, 0},
                                                            {.shapeItem = VEKShapeItem{1, ShapeType::line}});
    EXPECT_EQ(VEKShapeItemDy::getNewItemSize(VEKShapeItem{1, ShapeType::circle}, ctx, line), QSizeF(30, 30));

    // A drag is given in label axes. At 90 degrees a horizontal drag of 5 becomes a change in
    // height; at 45 and 180 degrees it stays a change in width.
    EXPECT_EQ(DrawAttributeItemDy::toSizeDelta({5, 0}, 90), QPointF(0, 5));
    EXPECT_EQ(DrawAttributeItemDy::toSizeDelta({5, 0}, 45), QPointF(5, 0));
    EXPECT_EQ(DrawAttributeItemDy::toSizeDelta({5, 0}, 180), QPointF(5, 0));
    // Without a rotation the top left corner stays put when the size changes, so the origin comes
    // back unaltered.
    EXPECT_EQ(DrawAttributeItemDy::pinnedOriginForSize(rect, {40, 40}), rect.origin);
}

TEST_F(EditorScreenTest, LabelSizeValuesAndTheUsersSizeList) {
    CanvasInfoData row;
    row.width = 50;
    row.height = 30;
    EXPECT_EQ(CanvasInfoExt::maxSize(), QSizeF(600, 500));
    // 50 x 30 is scaled by 12, the smaller of 600 / 50 and 500 / 30, which gives 600 x 360.
    EXPECT_EQ(CanvasInfoExt::showSize(row), QSizeF(600, 360));
    EXPECT_EQ(CanvasInfoExt::initScale(row), 12);
    EXPECT_DOUBLE_EQ(CanvasInfoExt::minScale(row), 0.6);
    EXPECT_EQ(CanvasInfoExt::maxScale(row), 36);
    EXPECT_EQ(CanvasInfoExt::initPosition(row), QPointF(345, 235));
    CanvasInfoData wide = row;
    wide.width = 100;
    wide.height = 90;  // fitted by its height
    // 500 / 90 = 5.6 is less than 600 / 100 = 6, so here the height sets the scale.
    EXPECT_EQ(CanvasInfoExt::showSize(wide).height(), 500);
    CanvasInfoData circleA = row, circleB = row;
    circleA.shapeType = circleB.shapeType = CanvasShape::circle;
    circleB.height = 99;
    // For circles the width alone decides: heights of 30 and 99 still count as the same size. The
    // same two rows as rectangles differ.
    EXPECT_TRUE(CanvasInfoExt::isSizeAndShapeEqual(circleA, circleB));
    circleA.shapeType = circleB.shapeType = CanvasShape::rectangle;
    EXPECT_FALSE(CanvasInfoExt::isSizeAndShapeEqual(circleA, circleB));
    const CanvasInfoData blank = CanvasInfoExtInit::init();
    EXPECT_EQ(blank.width, 100);
    EXPECT_EQ(blank.height, 150);
    EXPECT_EQ(blank.name, QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));

    // With no size stored the list waits for the server's list (stored as local rows).
    server.route(
        "GET", "/api/printer/canvasInfo/list",
        recordAnswer(Json::array({Json{{"cloudId", "5"}, {"width", 70.0}, {"height", 40.0}, {"shapeType", 2}}})));
    const auto fetched = awaitSafe(CanvasInfoSaveUtil::getCachedOrFetchCanvasInfoList());
    ASSERT_EQ(fetched.size(), 1);
    EXPECT_EQ(fetched[0].cloudId, "5");
    EXPECT_FALSE(fetched[0].localId.isEmpty());

    // Offline: the local row, with an empty cloud id and no background bytes.
    online = false;
    server.route("POST", "/api/printer/canvasInfo/addUserCanvas", HttpTestResponse::text("", 503));
    // Given on purpose, so that both the returned row and the stored rows can be checked to have
    // dropped the picture.
    row.bgUint8List = pngBytes();
    const auto first = awaitSafe(CanvasInfoSaveUtil::addCanvasInfoModel(row));
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->cloudId.isEmpty());
    EXPECT_FALSE(first->bgUint8List);
    // The same size again keeps its local id and gains a use; the server's answer gives a cloud id.
    online = true;
    server.route(
        "POST", "/api/printer/canvasInfo/addUserCanvas",
        recordAnswer(Json{{"cloudId", "9"}, {"width", 50.0}, {"height", 30.0}, {"shapeType", 2}, {"useNum", 1}}));
    const auto second = awaitSafe(CanvasInfoSaveUtil::addCanvasInfoModel(row));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->localId, first->localId);
    EXPECT_EQ(second->useNum, first->useNum + 1);
    EXPECT_EQ(second->cloudId, "9");
    const auto stored = awaitSafe(DatabaseService::instance().canvasInfoDao().getAllCanvasInfo());
    // The fetched 70 x 40 row and the 50 x 30 row, which was added twice but is stored once.
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_FALSE(stored[0].bgUint8List || stored[1].bgUint8List);

    // A rename or delete the server refuses keeps the local row.
    server.route("POST", "/api/printer/canvasInfo/updateUserCanvas", recordAnswer(nullptr, 500));
    server.route("DELETE", "/api/printer/canvasInfo/deleteUserCanvas", recordAnswer(nullptr, 500));
    EXPECT_FALSE(awaitSafe(DrawSizeApis::renameMyDrawSize(QStringLiteral("new"), *second)));
    EXPECT_FALSE(awaitSafe(DrawSizeApis::deleteMyDrawSize(*second)));
    // Looks the row up in the database by local id, because a returned model would not prove what
    // was stored. An unknown id gives an empty name.
    auto nameOf = [](const QString& localId) {
        for (const CanvasInfoData& row : awaitSafe(DatabaseService::instance().canvasInfoDao().getAllCanvasInfo())) {
            if (row.localId == localId) {
                return row.name;
            }
        }
        return QString();
    };
    EXPECT_EQ(awaitSafe(DatabaseService::instance().canvasInfoDao().getAllCanvasInfo()).size(), 2u);
    EXPECT_NE(nameOf(second->localId), "new");
    // A local-only size renames in the database alone.
    CanvasInfoData local = *second;
    // An empty cloud id marks the size as local. The update route still answers 500, so a rename
    // that asked the server would be refused as before.
    local.cloudId.clear();
    const auto renamed = awaitSafe(DrawSizeApis::renameMyDrawSize(QStringLiteral("mine"), local));
    ASSERT_TRUE(renamed);
    EXPECT_EQ(nameOf(second->localId), "mine");
}

}  // namespace
}  // namespace qp::test
