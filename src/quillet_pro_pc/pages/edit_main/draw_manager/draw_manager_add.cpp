// Adding items: each kind's payload, size and place; duplicating.
#include <QPointer>
#include <QRandomGenerator>
#include <QWidget>

#include "data_bridge/cache/custom_cache_manager.h"
#include "fluxon_component/extensions/kw_geometry.h"
#include "fluxon_component/extensions/kw_number.h"
#include "fluxon_module/canvas/draw_attributes_list.h"
#include "norvo_picture/dithers/print_image_preparation.h"
#include "norvo_picture/dithers/threshold_filters.h"
#include "quillet_pro_pc/core/database/material_info_dao.h"
#include "quillet_pro_pc/core/global_callbacks.h"
#include "quillet_pro_pc/core/navigation/app_navigator.h"
#include "quillet_pro_pc/document/item_defaults.h"
#include "quillet_pro_pc/pages/edit_main/draw_manager/canvas_state_share_draw_manager.h"
#include "quillet_pro_pc/pages/edit_main/item/shape_sizing.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"
#include "quillet_pro_pc/widgets/image_picker/pc_image_picker_util.h"
#include "text_layout_kit/vek_text_item_measure.h"
#include "ui_kit/overlay/kw_smart_dialog_utils.h"

namespace qp {

// Builds new items for the label and puts them on the canvas. The put methods prepare a payload,
// work out a size from it, and pass both to initDrawItem, which finds a start position when the
// caller gives none. putDrawItem then hands the item to the shared canvas state and refits the
// selection box. The picture and material paths are coroutines that wait for picking, editing,
// dithering or loading, and put their item on the canvas only after those steps have delivered a
// result. copy starts from items already on the canvas, so it talks to the state directly and
// decides itself what is recorded.
DrawAttributeItem CanvasStateShareDrawManager::initDrawItem(EditType kind, ScaleMode scaleMode, const QSizeF& size,
                                                            std::optional<QPointF> origin,
                                                            const ItemInit::Payloads& payloads) {
    const QPointF start =
        origin ? *origin : CanvasItemInitSize::startOffsetToModel(size, saveState_->canvasInfoModel());
    return ItemInit::drawAttributeItemDef(kind, size, start, payloads, scaleMode);
}

void CanvasStateShareDrawManager::putDrawItem(const DrawAttributeItem& item, bool addRecord) {
    // The old selection has to go before the new item arrives. It is kept when a command key is
    // held or several items are already selected.
    if (!multipleOptions()) {
        unCheckList();
    }
    canvasState()->putItem(addRecord, item);
    // Runs after putItem because the box is measured from the selection as it stands once the item
    // is in the list.
    upDataMultipleBoxRect();
}

QCoro::Task<void> CanvasStateShareDrawManager::bottomBarAction(std::function<void()> done, QWidget* context,
                                                               EditType kind) {
    switch (kind) {
        case EditType::picture: {
            // The widget may be destroyed while the picker is open, and the QPointer then turns
            // null. A context that was given but has gone ends the action, whereas a context that
            // was null from the start does not.
            QPointer<QWidget> view(context);
            auto picking = PcImagePickerUtil::pickSingleImage(context);
            const auto picked = co_await std::move(picking);
            if (!picked || (context != nullptr && !view)) {
                co_return;
            }
            auto editing = AppNavigator::showImageEditorDialog(view, picked->first.fileBytes);
            const std::optional<QByteArray> edited = co_await std::move(editing);
            if (!edited) {
                co_return;
            }
            auto decoding = NpFileImageExt::fromFileBytes(*edited);
            const NpFileImage image = co_await std::move(decoding);
            // The context and the label size are read after the waits, so the picture is sized for
            // the label as it is once editing has finished.
            const FindTabContext ctx = findTabContext();
            // The box for the picture is half the label in each direction, 25 × 15 on a 50 × 30
            // label. The minimum size is applied afterwards, and dithering comes last because it
            // needs the final size.
            QSizeF size = KWSize::kwContainIn(NpFileImageArg::dot12ToSizeMm(image), labelSize() / 2, true);
            size = KWSize::kwEnsureMinMaxSize(size, VEKAttributesUtilsItem::minSize(ctx), true);
            auto dithering = EditAndFilterModel::fastModel(image, std::make_shared<AdaptiveIntegralDither>(15, 0.125),
                                                           picked->first, size);
            const EditAndFilterModel model = co_await std::move(dithering);
            putPicture(model);
            break;
        }
        case EditType::text:
            putDrawText();
            break;
        case EditType::oneCode:
        case EditType::twoCode:
            putDrawBarCode(kind);
            break;
        case EditType::serialNumber:
            putDrawSerialNumber();
            break;
        case EditType::date:
            putDrawDate();
            break;
        default:
            break;
    }
    // Reached by kinds without a case of their own too, but not when the user leaves the picker or
    // the editor without a result: those paths return earlier and done is not called.
    if (done) {
        done();
    }
}

void CanvasStateShareDrawManager::putDrawText() {
    const FindTabContext ctx = findTabContext();
    const VEKTextItem payload = ItemInit::textItemDef(QString(), ctx);
    const QSizeF size = VEKTextItemDy::defCalculateSize(payload, EditType::text, ctx);
    putDrawItem(initDrawItem(EditType::text, ScaleMode::widthOnly, size, std::nullopt, {.textItem = payload}));
}

void CanvasStateShareDrawManager::putDrawDate() {
    const FindTabContext ctx = findTabContext();
    const VEKDateItem date = ItemInit::dateItemDef(true);
    // The date is turned into its display text first, since the size is measured from text. The
    // item carries both payloads: the text that is shown and the date it came from.
    const VEKTextItem text = ItemInit::textItemDef(VeKDateItemArg::showDateTimeText(date), ctx);
    const QSizeF size = VEKTextItemDy::defCalculateSize(text, EditType::date, ctx);
    putDrawItem(
        initDrawItem(EditType::date, ScaleMode::widthOnly, size, std::nullopt, {.textItem = text, .dateItem = date}));
}

void CanvasStateShareDrawManager::putDrawSerialNumber() {
    const FindTabContext ctx = findTabContext();
    const VEKSerialNumberItem serial = ItemInit::serialNumberItemDef();
    // As with dates, the formatted number becomes the text payload that gives the size, and the
    // serial payload travels beside it.
    const VEKTextItem text = ItemInit::textItemDef(VekSerialNumberItemArg::showTextString(serial), ctx);
    const QSizeF size = VEKTextItemDy::defCalculateSize(text, EditType::serialNumber, ctx);
    putDrawItem(initDrawItem(EditType::serialNumber, ScaleMode::widthOnly, size, std::nullopt,
                             {.textItem = text, .serialNumberItem = serial}));
}

void CanvasStateShareDrawManager::putDrawBarCode(EditType kind) { putDrawItem(initCodeItem(std::nullopt, kind)); }

DrawAttributeItem CanvasStateShareDrawManager::initCodeItem(std::optional<CodeEncodingType> encoding, EditType kind,
                                                            std::optional<QString> codeValue) {
    const FindTabContext ctx = findTabContext();
    const QSizeF label = labelSize();
    // An encoding passed in wins; the kind only picks the default, Code 128 for oneCode and QR
    // otherwise.
    const CodeEncodingType symbology =
        encoding ? *encoding : (kind == EditType::oneCode ? CodeEncodingType::code128 : CodeEncodingType::qrCode);
    const VEKCodeItem code = ItemInit::codeItemDef(symbology);
    VEKTextItem text =
        ItemInit::textItemDef(codeValue.value_or(QStringLiteral("123456")), ctx, VEKTextUtilsItem::minTextStyle(ctx));
    // b is half the width of the code, and starts as a sixth of the label's shorter side. It grows
    // to a, three text heights, when that is more, but 2 * b then stays within the shorter side
    // less 1. On a 50 × 30 label b starts at 5; a text height of 2 gives a = 6, and as 12 is below
    // c = 29, b becomes 6. On a 10 × 10 label with the same text, c = 9 is less than 12, so b
    // becomes 4.5 and the code is 9 wide.
    const double a = 3 * VEKTextItemDyCode::textRealHeight(text);
    double b = std::min(label.width(), label.height()) / 3 / 2;
    const double c = std::min(label.width() - 1, label.height() - 1);
    if (a > b) {
        b = c < 2 * a ? c / 2 : a;
    }
    // The font follows the final b, a third of it, which mirrors the three text heights in a. It
    // must be set after b is settled, or the text would not match the code's size.
    text.textStyle.fontSize = ConvertDoubleKW::fixed1ToZeroOrFive(DoubleTextFontSize::calculateFontSize(b / 3));
    // PDF417 is laid out wide like a one-dimensional code even when the kind is twoCode. With b =
    // 6 the flat form is 12 × 6 and the others are 12 × 12. The scale mode below goes by the kind
    // alone.
    const bool flat = kind == EditType::oneCode || symbology == CodeEncodingType::pdf417;
    const QSizeF size(2 * b, flat ? b : 2 * b);
    const QPointF origin = CanvasItemInitSize::startOffsetToModel(size, saveState_->canvasInfoModel());
    return initDrawItem(kind, kind == EditType::twoCode ? ScaleMode::equal : ScaleMode::nonEqual, size, origin,
                        {.textItem = text, .codeItem = code});
}

void CanvasStateShareDrawManager::putPicture(const EditAndFilterModel& imageEditModel) {
    // The dithered image decides the size when there is one; the edited image is only the fallback
    // for a model that has not been dithered.
    const QSizeF size = imageEditModel.afterDitherImageModel
                            ? NpFileImageArg::dot12ToSizeMm(*imageEditModel.afterDitherImageModel)
                            : NpFileImageArg::dot12ToSizeMm(imageEditModel.editedImageModel);
    putDrawItem(initDrawItem(EditType::picture, ScaleMode::equal, size, std::nullopt,
                             {.pictureItem = VEKPictureItem{imageEditModel}}));
}

void CanvasStateShareDrawManager::putDrawShape(ShapeType shapeType) {
    const FindTabContext ctx = findTabContext();
    const VEKShapeItem payload = ItemInit::shapeItemDef(ctx, shapeType);
    QSizeF size = VEKShapeItemDy::getNewItemSize(payload, ctx);
    // keep affects only the first fit of the size. The scale mode stored with the item is chosen
    // separately below, by shape type.
    const bool keep = ShapeTypeExt::scaleModeFromAngle(shapeType) == ScaleMode::equal;
    size = ShapeSizeFit::normalizedShapeSize(payload, size, keep);
    const ScaleMode mode = shapeType == ShapeType::line     ? ScaleMode::widthOnly
                           : shapeType == ShapeType::circle ? ScaleMode::equal
                                                            : ScaleMode::nonEqual;
    putDrawItem(initDrawItem(EditType::shape, mode, size, std::nullopt, {.shapeItem = payload}));
}

QCoro::Task<void> CanvasStateShareDrawManager::putMaterial(VEKMaterialItem materialItem) {
    (void)KWSmartDialogUtils::showLoading();
    const FindTabContext ctx = findTabContext();
    const double width = CanvasItemInitSize::initSize(labelSize()).width();
    // A material of 400 × 200 has the ratio 2, so its height is half the start width. A height of
    // zero gives the ratio 1, and a ratio of zero or less falls back to the width as height; both
    // give a square and avoid a division by zero.
    const double ratio = materialItem.height > 0 ? materialItem.width / materialItem.height : 1.0;
    QSizeF size(width, ratio > 0 ? width / ratio : width);
    size = KWSize::kwEnsureMinMaxSize(size, VEKAttributesUtilsItem::minSize(ctx), true);
    MaterialFileFetcher fetch = [](QString url) {
        return CustomCacheManager::instance().getFileToUint8List(std::move(url));
    };
    auto loading = VEKMaterialItemArg::loadMaterialFileCanNull(materialItem, std::move(fetch));
    // Declared outside the try block so that a failed load simply leaves it empty. Control then
    // skips the block below and still reaches the dismissal of the loading overlay, which cannot
    // be awaited inside a handler because C++ forbids co_await there.
    std::optional<VEKMaterialItem> loaded;
    try {
        loaded = co_await std::move(loading);
    } catch (const std::exception& error) {
        AppLogger::warning(QStringLiteral("Material load failed: ") + QString::fromUtf8(error.what()));
    }
    // A load that returns without SVG bytes counts as a failure as well: nothing is placed, stored
    // or announced.
    if (loaded && loaded->svgOriginalBytes) {
        putDrawItem(initDrawItem(EditType::decal, ScaleMode::equal, size, std::nullopt, {.materialItem = *loaded}));
        // The item is already on the canvas here, so a failed database write is only logged. It
        // neither takes the item back nor stops the event that follows.
        try {
            // The DAO outlives the write it starts.
            MaterialInfoDao dao = MaterialInfoDao::forCurrentUser();
            auto storing = dao.insertMaterialItem(*loaded);
            co_await std::move(storing);
        } catch (const std::exception& error) {
            AppLogger::warning(QStringLiteral("Material not recorded: ") + QString::fromUtf8(error.what()));
        }
        kwEventBus().add(std::any(EventBusAddMaterialEvent{}));
    }
    auto dismissing = KWSmartDialogUtils::dismissLoading();
    co_await std::move(dismissing);
}

DrawAttributeItem CanvasStateShareDrawManager::putExcelBindingText(const QString& columnName) {
    const FindTabContext ctx = findTabContext();
    const VEKTextItem text = ItemInit::textItemDef(columnName, ctx);
    const QSizeF measured = VEKTextItemDy::defCalculateSize(text, EditType::text, ctx);
    const QSizeF label = labelSize();
    // The column text gets nine tenths of the label's width whatever its own width is, and only
    // the height is measured. On a label 50 wide that is 45, and the origin's x is 2.5, which
    // centres it. The y comes from the items shown before this one is added.
    const QSizeF size(0.9 * label.width(), measured.height());
    const QPointF origin((label.width() - size.width()) / 2, DrawAttributesItemListLabel::itemMaxY(allShowDrawList()));
    const DrawAttributeItem item = initDrawItem(EditType::text, ScaleMode::widthOnly, size, origin, {.textItem = text});
    putDrawItem(item);
    return item;
}

namespace {
// "[#" + five lowercase hexadecimal digits + "]", drawn again while the id is taken.
QString copyId(const DrawItemRefList& list) {
    for (;;) {
        // The mask keeps 20 bits, which is just what five hexadecimal digits hold, so the padded
        // form has a fixed length: 42 becomes "[#0002a]".
        const quint32 bits = QRandomGenerator::global()->generate() & 0xFFFFF;
        const QString id = QStringLiteral("[#%1]").arg(bits, 5, 16, QLatin1Char('0'));
        const bool taken = std::any_of(list.cbegin(), list.cend(), [&](const DrawItemRef& i) { return i->id == id; });
        if (!taken) {
            return id;
        }
    }
}
}  // namespace

void CanvasStateShareDrawManager::copy(const std::optional<DrawAttributeItem>& curItem) {
    const auto state = canvasState();
    // A list taken before the loop, because unCheckList and putItem change the selection while the
    // copies are made.
    const DrawItemList selected = selectedList();
    // The shift is 20 pixels on the screen at any zoom: at scale 2 it is 10 in canvas units.
    const double step = 20 / state->canvasScale().value();
    for (const DrawAttributeItem& item : selected) {
        if (curItem && item.id != curItem->id) {
            continue;
        }
        DrawAttributeItem duplicate = item;
        // The id is checked against the live list, so a copy made earlier in this loop is taken
        // into account too.
        duplicate.id = copyId(state->drawList());
        duplicate.selected = true;
        duplicate.origin = item.origin + QPointF(step, step);
        // When several items are copied together, each copy goes in without a record of its own.
        const bool record = curItem ? true : selected.size() == 1;
        // With a single item selected and no command key held, the original is deselected and the
        // copy takes its place as the selection. With several selected, the originals are not
        // deselected here.
        if (!multipleOptions()) {
            unCheckList();
        }
        state->putItem(record, duplicate);
        upDataMultipleBoxRect();
    }
    upDataMultipleBoxRect();
    addMultipleHistory();
}

}  // namespace qp
