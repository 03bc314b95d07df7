// Property changes of the selected items: text and style, dates, serial numbers, codes, shapes,
// picture dithering and re-editing, locks; and the font operations.
#include <QFileInfo>
#include <QPointer>

#include "fluxon_component/extensions/kw_geometry.h"
#include "norvo_picture/dithers/print_image_preparation.h"
#include "norvo_picture/dithers/threshold_filters.h"
#include "quillet_pro_pc/core/font_file_manager.h"
#include "quillet_pro_pc/core/navigation/app_navigator.h"
#include "quillet_pro_pc/document/item_defaults.h"
#include "quillet_pro_pc/pages/edit_main/draw_manager/canvas_state_share_draw_manager.h"
#include "quillet_pro_pc/pages/edit_main/item/shape_sizing.h"
#include "text_layout_kit/vek_text_item_measure.h"
#include "ui_kit/overlay/kw_smart_dialog_utils.h"

namespace qp {

namespace {

// Keeps what follows the last slash or backslash, then drops the last extension:
// "fonts\Arial.Bold.ttf" gives "Arial.Bold". With no separator lastIndexOf gives -1, so the cut
// starts at 0 and the whole string is used. A dot in first place is not taken as an extension, so
// ".ttf" stays ".ttf".
QString baseNameWithoutExtension(const QString& path) {
    const QString name =
        path.mid(std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1);
    const auto dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

// Overlays a sparse style on a full one: a field left unset in the given style keeps the base
// value. It follows that a merge cannot clear a field, which is why removing a family goes through
// textStyleWithoutFontFamily instead.
TextStyle mergedStyle(const TextStyle& base, const TextStyle& given) {
    TextStyle style = base;
    if (given.fontSize) style.fontSize = given.fontSize;
    if (given.fontStyle) style.fontStyle = given.fontStyle;
    if (given.fontWeight) style.fontWeight = given.fontWeight;
    if (given.decoration) style.decoration = given.decoration;
    if (given.height) style.height = given.height;
    if (given.letterSpacing) style.letterSpacing = given.letterSpacing;
    if (given.color) style.color = given.color;
    if (given.fontFamily) style.fontFamily = given.fontFamily;
    return style;
}

// Tests whether a field is present, not whether its value differs, so setting the size an item
// already has still counts. Colour is left out because it does not move any glyphs.
bool changesLayout(const TextStyle& given) {
    return given.fontSize || given.letterSpacing || given.wordSpacing || given.fontWeight || given.fontStyle ||
           given.decoration || given.height;
}

}  // namespace

// Measures the new text inside the item's present size. The payload is first put into a copy of
// the item, because layoutText works from an item and would otherwise see the old text. When no
// measurement comes back the old size stands, so callers can use the result without a check.
QSizeF CanvasStateShareDrawManager::remeasured(const DrawAttributeItem& item, const VEKTextItem& payload) {
    DrawAttributeItem next = item;
    next.textItem = payload;
    const auto size = VekTextItemMeasure::measureSize(payload, item.editType, DrawAttributeItemDy::layoutText(next),
                                                      item.size, VEKTextUtilsItem::showText(item.editType));
    return size ? *size : item.size;
}

// Applies one change to each selected item; an argument left empty means "leave as it is". The
// result is what upDataBasic gave for the last item handled, or nothing when there is no
// selection.
std::optional<DrawAttributeItem> CanvasStateShareDrawManager::upDateDrawText(
    std::optional<QString> string, std::optional<Alignment> alignment, std::optional<TextStyle> textStyle,
    std::optional<double> lineHeight, std::optional<QStringList> fontPaths, std::optional<VekFontRef> fontRef,
    bool clearFontRef, std::optional<bool> reverseWrite) {
    if (!hasSelected()) {
        return std::nullopt;
    }
    std::optional<DrawAttributeItem> last;
    for (const DrawAttributeItem& item : selectedList()) {
        // Items without text can still take the colour and the reversed printing, so a mixed
        // selection changes together. The other arguments do not apply to them.
        if (!isTextBearing(item)) {
            last =
                upDataBasic(item, {.color = textStyle ? textStyle->color : std::nullopt, .reverseWrite = reverseWrite});
            continue;
        }
        const VEKTextItem& p = *item.textItem;
        std::optional<QString> family;
        // The family has three states: unset leaves the style alone, an empty string removes the
        // family, and a name replaces it. Clearing wins over everything; next comes the file name
        // of the new font reference, or of the item's own one, and last the first path.
        if (fontPaths || clearFontRef) {
            if (clearFontRef) {
                family = QString();
            } else if (const auto ref = fontRef ? fontRef : p.fontRef) {
                family = baseNameWithoutExtension(ref->fileName);
            } else {
                // Reading fontPaths needs no check of its own here: clearing was handled above, so
                // the outer condition can only have held because paths were given.
                family = !fontPaths->isEmpty() && !fontPaths->first().isEmpty()
                             ? baseNameWithoutExtension(fontPaths->first())
                             : QString();
            }
        }
        // The family is set after this merge, so a family derived from the font replaces one that
        // came in with textStyle.
        TextStyle style = textStyle ? mergedStyle(p.textStyle, *textStyle) : p.textStyle;
        if (family) {
            if (family->isEmpty()) {
                style = textStyleWithoutFontFamily(style);
            } else {
                style.fontFamily = *family;
            }
        }
        KWFieldUpdate<QStringList> pathsUpdate;
        if (fontPaths) {
            pathsUpdate = SetField(*fontPaths);
        }
        VEKTextItem payload = p.copyWith(alignment, string, pathsUpdate, {}, lineHeight, std::nullopt, style);
        // The reference is changed in a step of its own because leaving it alone, replacing it and
        // removing it are three different cases. When both arguments are given, clearing wins.
        if (fontRef || clearFontRef) {
            payload = payload.withFont(clearFontRef ? std::nullopt : fontRef);
        }
        // The calculation mode is migrated only when the text or its metrics change. A change of
        // alignment or colour alone keeps the mode of the payload, though the size is measured
        // again in both cases.
        if (string || fontPaths || lineHeight || clearFontRef || (textStyle && changesLayout(*textStyle))) {
            payload = VEKTextItemCalcModeExt::migratedCalc(payload);
        }
        const QSizeF size = remeasured(item, payload);
        // The colour comes from the merged style, not from the argument, so the item's own colour
        // stays equal to that of its text even when the call did not touch it.
        last =
            upDataBasic(item, {.size = size, .color = style.color, .reverseWrite = reverseWrite, .textItem = payload});
    }
    // The common box depends on the sizes of the items, so it is refreshed once all of them have
    // been updated.
    upDataMultipleBoxRect();
    addMultipleHistory();
    return last;
}

// Packs the arguments into a sparse style; those left empty stay unset and mergedStyle then keeps
// each item's own value for them.
void CanvasStateShareDrawManager::upDataTextStyle(std::optional<double> fontSize, std::optional<FontWeight> fontWeight,
                                                  std::optional<FontStyle> fontStyle,
                                                  std::optional<double> letterSpacing,
                                                  std::optional<TextDecoration> decoration) {
    TextStyle style;
    style.fontSize = fontSize;
    style.fontWeight = fontWeight;
    style.fontStyle = fontStyle;
    style.letterSpacing = letterSpacing;
    style.decoration = decoration;
    upDateDrawText(std::nullopt, std::nullopt, style);
}

// Switching off writes an explicit plain value, since an unset field would mean "unchanged" to
// mergedStyle. Bold off therefore always lands on w400, whatever weight the text had before.
void CanvasStateShareDrawManager::upDataFontStyle(bool on, FontStyleType type) {
    switch (type) {
        case FontStyleType::bold:
            upDataTextStyle(std::nullopt, on ? FontWeight::w700 : FontWeight::w400);
            break;
        case FontStyleType::underLine:
            upDataTextStyle(std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                            on ? TextDecoration::underline() : TextDecoration::none());
            break;
        case FontStyleType::italic:
            upDataTextStyle(std::nullopt, std::nullopt, on ? FontStyle::italic : FontStyle::normal);
            break;
    }
}

// Changes the current item alone and gives nothing back unless it is a date item that carries both
// its date and its text. The shown text is derived from the date, so both are replaced in one
// update and cannot drift apart.
std::optional<DrawAttributeItem> CanvasStateShareDrawManager::upDateDrawDate(std::optional<LabelDateTime> ymdDateTime,
                                                                             std::optional<LabelDateTime> hmsDateTime,
                                                                             std::optional<QString> ymdFormat,
                                                                             std::optional<QString> hmsFormat,
                                                                             std::optional<bool> isRealTime,
                                                                             std::optional<qint64> timeOffset) {
    const auto item = currentItem();
    if (!item || item->editType != EditType::date || !item->dateItem || !item->textItem) {
        return std::nullopt;
    }
    // copyWith takes the time of day before the calendar date, the reverse of this method's
    // parameters. The two pairs have the same types, so a swap would compile unnoticed.
    const VEKDateItem date =
        item->dateItem->copyWith(hmsDateTime, hmsFormat, isRealTime, timeOffset, ymdDateTime, ymdFormat);
    // The text is built from the updated date, and must be in place before the size is calculated
    // from it.
    VEKTextItem text = item->textItem->copyWith(std::nullopt, VeKDateItemArg::showDateTimeText(date));
    text = VEKTextItemCalcModeExt::migratedCalc(text);
    const QSizeF size = VEKTextItemDy::calculateSize(text, EditType::date, item->size).value_or(item->size);
    return upDataBasic(*item, {.size = size, .textItem = text, .dateItem = date});
}

// Rebuilds the number and its shown text together, as for dates. Anything but a serial number item
// with both parts present is left untouched.
void CanvasStateShareDrawManager::upDateDrawSerialNumber(std::optional<QString> prefix, std::optional<QString> suffix,
                                                         std::optional<QString> startNumberStr,
                                                         std::optional<qint64> interval) {
    const auto item = currentItem();
    if (!item || !item->serialNumberItem || !item->textItem || item->editType != EditType::serialNumber) {
        return;
    }
    // The prefix, start number and suffix are all optional strings passed by position, so the
    // compiler would not notice if two of them changed places.
    const VEKSerialNumberItem serial =
        item->serialNumberItem->copyWith(interval, std::nullopt, prefix, startNumberStr, suffix);
    VEKTextItem text = item->textItem->copyWith(std::nullopt, VekSerialNumberItemArg::showTextString(serial));
    text = VEKTextItemCalcModeExt::migratedCalc(text);
    // A serial number is one line: the box widens to the line before the height is measured, so a
    // longer prefix never breaks the number over what lies below.
    QSizeF box = item->size;
    // The width only grows: a box 30 wide stays 30 for a line of 20 and becomes 42 for a line of
    // 42.
    box.setWidth(
        std::max(box.width(),
                 VEKTextItemArg::onlyCalculateSize(text, VEKTextUtilsItem::showText(EditType::serialNumber)).width()));
    // If no size can be calculated, the widened box is used rather than the item's old size.
    const QSizeF size = VEKTextItemDy::calculateSize(text, EditType::serialNumber, box).value_or(box);
    upDataBasic(*item, {.size = size, .textItem = text, .serialNumberItem = serial});
}

void CanvasStateShareDrawManager::upDataCode(std::optional<CodeEncodingType> barCodeType,
                                             std::optional<PTextPosition> textPosition,
                                             std::optional<CodeTextAlignment> textAlignment) {
    const auto item = currentItem();
    if (!item || !DrawAttributesItemArg::isRealCode(*item)) {
        return;
    }
    const VEKCodeItem code = item->codeItem->copyWith(barCodeType, std::nullopt, {}, textAlignment, textPosition);
    QSizeF size = item->size;
    const CodeEncodingType present = item->codeItem->barCodeType;
    // The box is reshaped only when the type changes to or from pdf417. The width is kept: a code
    // 40 wide becomes 40 x 20 on the way in and 40 x 40 on the way out. A change between two other
    // types keeps the size.
    if (barCodeType && *barCodeType != present &&
        (*barCodeType == CodeEncodingType::pdf417 || present == CodeEncodingType::pdf417)) {
        const double w = item->size.width();
        size = *barCodeType == CodeEncodingType::pdf417 ? QSizeF(w, w / 2) : QSizeF(w, w);
    }
    upDataBasic(*item, {.size = size, .codeItem = code});
}

// Gives the upper limit that upDataDrawShape puts on a requested stroke. Items without a shape get
// a flat 10, closed shapes ask ShapeSizingConfig, and lines are limited by the label itself.
double CanvasStateShareDrawManager::paperMaxStrokeWidth(const DrawAttributeItem& item) const {
    if (!item.shapeItem) {
        return 10;
    }
    const QSizeF label = labelSize();
    if (!VeKShapeItemArg::isLine(*item.shapeItem)) {
        return ShapeSizingConfig::maxStrokeWidth(label);
    }
    const double allLineSpace = label.width() / 300 * 10 * 2;
    // A line grows thicker across its direction, so a vertical one is limited by the label's width
    // and others by its height. On a 60 x 12 label the space kept free is 60 / 300 * 10 * 2 = 4,
    // which leaves 8 as the limit. The floor at 0 matters because std::clamp needs an upper bound
    // no lower than the lower one.
    const double room =
        std::max(0.0, (DrawAttributesItemArg::isVerticalAngle(item) ? label.width() : label.height()) - allLineSpace);
    return std::clamp(10.0, 0.0, room);
}

void CanvasStateShareDrawManager::upDataDrawShape(std::optional<double> strokeWidth, std::optional<QString> dashValues,
                                                  std::optional<double> roundedCorner) {
    const auto current = currentItem();
    if (!current || current->editType != EditType::shape || !current->shapeItem) {
        return;
    }
    const DrawAttributeItem item = *current;
    const FindTabContext ctx = findTabContext();
    VEKShapeItem shape = *item.shapeItem;
    if (strokeWidth) {
        shape.strokeWidth = *strokeWidth;
    }
    // An empty dash string is a valid request and means a solid line, which is why it also
    // switches isDash off.
    if (dashValues) {
        shape.dashValues = *dashValues;
        shape.isDash = !dashValues->isEmpty();
    }
    // A plain rectangle always has square corners, so a radius passed along with it is dropped.
    if (shape.shapeType == ShapeType::rectangle) {
        shape.roundedCorner = 0;
    } else if (roundedCorner) {
        shape.roundedCorner = *roundedCorner;
    }
    const bool keep = ShapeTypeExt::scaleModeFromAngle(shape.shapeType) == ScaleMode::equal;
    // The size depends on the stroke width, so it has to be worked out again whenever the stroke
    // of the shape changes, as happens below when the cap applies.
    auto sizeFor = [&](const VEKShapeItem& s) {
        return ShapeSizeFit::normalizedShapeSize(s, VEKShapeItemDy::getNewItemSize(s, ctx, item, s.strokeWidth), keep);
    };
    QSizeF size = sizeFor(shape);
    if (strokeWidth) {
        // Rounds the limit down to a step of 0.1, so 7.26 becomes 7.2. The small addition absorbs
        // floating point error: 0.3 / 0.1 comes out just under 3 and would otherwise drop to 0.2.
        double cap = std::floor((paperMaxStrokeWidth(item) + 1e-9) / 0.1) * 0.1;
        // A stroke that is already thicker than the limit is not cut back, but cannot grow either:
        // with a limit of 7.2 and a present width of 9, a request for 12 gives 9 and one for 8
        // gives 8.
        cap = std::max(cap, item.shapeItem->strokeWidth);
        if (*strokeWidth > cap) {
            shape.strokeWidth = cap;
            size = sizeFor(shape);
        }
    }
    // Runs after the cap, because it fits the shape to a size that must be final by then. The
    // origin moves only if that size differs from the present one.
    shape = ShapeItemCompatibility::normalizedShapeForSize(shape, size);
    const QPointF origin = size == item.size ? item.origin : DrawAttributeItemDy::pinnedOriginForSize(item, size);
    upDataBasic(item, {.origin = origin, .size = size, .shapeItem = shape});
}

// Dithers the picture of the current item again with the given algorithm. The work can be
// cancelled, and the item is changed only if a finished model comes back.
QCoro::Task<void> CanvasStateShareDrawManager::upDataDitherOrParams(std::shared_ptr<const DitherAlg> ditherAlg) {
    const auto current = currentItem();
    if (!current || !DrawAttributesItemArg::isRealPicture(*current)) {
        co_return;
    }
    // The item is copied before the first suspension, so the update below goes to the picture the
    // work was started for, even if the selection changes meanwhile.
    const DrawAttributeItem item = *current;
    const auto state = canvasState();
    (void)KWSmartDialogUtils::showLoading(QColor(Qt::transparent));
    auto operation = state->upDataCancelableOperation(
        EditAndFilterModelArg::resetDitherArgToModel(item.pictureItem->imageModel, item.size, std::move(ditherAlg)));
    std::optional<EditAndFilterModel> model;
    try {
        auto waiting = operation.valueOrCancellation();
        if (auto value = co_await std::move(waiting)) {
            model = std::move(*value);
        }
    } catch (...) {
        // A failure is treated like a cancellation: the model stays empty and the picture keeps
        // its present dithering. The overlay is dismissed after this handler, since co_await is
        // not allowed inside one, and so one call serves every outcome.
        model = std::nullopt;
    }
    auto dismissing = KWSmartDialogUtils::dismissLoading();
    co_await std::move(dismissing);
    if (model) {
        upDataBasic(item, {.pictureItem = item.pictureItem->copyWith(*model)});
    }
}

// Opens the stored original image in the editor and replaces the picture with the result. The item
// is taken by value, so it lives in the coroutine while the dialog is open. Locked items are
// refused.
QCoro::Task<void> CanvasStateShareDrawManager::modifyPictureData(DrawAttributeItem item, QWidget* context) {
    if (item.locked || !DrawAttributesItemArg::isRealPicture(item)) {
        co_return;
    }
    canvasState()->hideMenu();
    QPointer<QWidget> view(context);
    auto editing = AppNavigator::showImageEditorDialog(context, item.pictureItem->imageModel.oriImageModel.fileBytes);
    const std::optional<QByteArray> edited = co_await std::move(editing);
    if (!edited) {
        co_return;
    }
    (void)KWSmartDialogUtils::showLoading();
    auto decoding = NpFileImageExt::fromFileBytes(*edited);
    const NpFileImage image = co_await std::move(decoding);
    // Aims at half the label in each direction, so on a 60 x 40 label the picture is fitted to 30
    // x 20. The minimum size is applied afterwards and therefore wins on a very small label.
    QSizeF size = KWSize::kwContainIn(NpFileImageArg::dot12ToSizeMm(image), labelSize() / 2, true);
    size = KWSize::kwEnsureMinMaxSize(size, VEKAttributesUtilsItem::minSize(findTabContext()), true);
    const EditAndFilterModel& old = item.pictureItem->imageModel;
    // An algorithm chosen earlier is carried over to the edited image; the default serves only
    // pictures that had none.
    std::shared_ptr<const DitherAlg> alg =
        old.ditherAlg ? old.ditherAlg : std::make_shared<AdaptiveIntegralDither>(15, 0.125);
    auto dithering = EditAndFilterModel::fastModel(image, alg, old.oriImageModel, size);
    const EditAndFilterModel model = co_await std::move(dithering);
    // Without both a dithered image and its algorithm the item stays as it was. The item's size is
    // read from the dithered image rather than from the size asked for, so box and pixels agree.
    if (model.afterDitherImageModel && model.ditherAlg) {
        upDataBasic(item, {.size = NpFileImageArg::dot12ToSizeMm(*model.afterDitherImageModel),
                           .pictureItem = item.pictureItem->copyWith(model)});
    }
    auto dismissing = KWSmartDialogUtils::dismissLoading();
    co_await std::move(dismissing);
}

// Without curItem the lock is set on the whole selection. With it only the selected item of the
// same id changes, and nothing does if that item is not selected.
void CanvasStateShareDrawManager::changeLock(bool locked, const std::optional<DrawAttributeItem>& curItem) {
    const bool several = isMultipleSelected();
    for (const DrawAttributeItem& item : selectedList()) {
        if (curItem && item.id != curItem->id) {
            continue;
        }
        // With several items selected the single updates add no record of their own; the history
        // is left to the call after the loop.
        upDataBasic(item, {.addRecord = !several, .locked = locked});
        if (curItem) {
            break;
        }
    }
    addMultipleHistory();
}

// ---- fonts --------------------------------------------------------------------------------------

TextStyle CanvasStateShareDrawManager::textStyleWithoutFontFamily(const TextStyle& style) {
    TextStyle out = style;
    // The fallback list has to go as well, because useDefaultFontFamilies counts an item with
    // either one as still having a font of its own.
    out.fontFamily.reset();
    out.fontFamilyFallback.clear();
    return out;
}

// Looks through all items of the label, not just the selection, and takes the families from those
// whose id is given. Font paths and references stay, and no history record is added.
void CanvasStateShareDrawManager::useDefaultFontFamilies(const QSet<QString>& itemIds) {
    if (itemIds.isEmpty()) {
        return;
    }
    for (const DrawAttributeItem& item : allDrawList()) {
        if (!itemIds.contains(item.id) || !isTextBearing(item)) {
            continue;
        }
        const TextStyle& style = item.textItem->textStyle;
        const bool hasFamily = style.fontFamily && !style.fontFamily->isEmpty();
        // Items that already use the default are skipped, which saves a measurement and an update.
        if (!hasFamily && style.fontFamilyFallback.isEmpty()) {
            continue;
        }
        VEKTextItem payload = *item.textItem;
        payload.textStyle = textStyleWithoutFontFamily(style);
        upDataBasic(item, {.addRecord = false, .size = remeasured(item, payload), .textItem = payload});
    }
}

// Sets a family for each item id in the map, without a history record. Ids that are absent or map
// to an empty name leave the item alone, so this cannot be used to remove a family; the fallback
// list is kept.
void CanvasStateShareDrawManager::refreshFontFamilies(const std::map<QString, QString>& familiesById) {
    if (familiesById.empty()) {
        return;
    }
    for (const DrawAttributeItem& item : allDrawList()) {
        const auto found = familiesById.find(item.id);
        if (found == familiesById.end() || found->second.isEmpty() || !isTextBearing(item)) {
            continue;
        }
        VEKTextItem payload = *item.textItem;
        payload.textStyle.fontFamily = found->second;
        upDataBasic(item, {.addRecord = false, .size = remeasured(item, payload), .textItem = payload});
    }
}

// Works on copies and leaves the canvas alone: the result has the same items in the same order,
// with the font taken off those that need an unusable file. Sizes are not measured again here.
QList<DrawAttributeItem> CanvasStateShareDrawManager::withoutUnusableFonts(const QList<DrawAttributeItem>& items,
                                                                           const QSet<QString>& unusableFontPaths) {
    if (unusableFontPaths.isEmpty()) {
        return items;
    }
    QList<DrawAttributeItem> out;
    out.reserve(items.size());
    for (const DrawAttributeItem& item : items) {
        // Items without text have no font to lose, and a reference of unknown source is kept even
        // if its path is in the set.
        if (!item.textItem || (item.textItem->fontRef && item.textItem->fontRef->source == VekFontSource::unknown)) {
            out.append(item);
            continue;
        }
        const QStringList paths = item.textItem->fontLoadPaths();
        // One unusable path among those an item loads is enough to take its font away.
        const bool unusable =
            std::any_of(paths.cbegin(), paths.cend(), [&](const QString& p) { return unusableFontPaths.contains(p); });
        if (!unusable) {
            out.append(item);
            continue;
        }
        DrawAttributeItem copy = item;
        VEKTextItem payload = *item.textItem;
        payload.textStyle = textStyleWithoutFontFamily(payload.textStyle);
        copy.textItem = payload.withFont(std::nullopt);
        out.append(copy);
    }
    return out;
}

// With paths given, the change runs through upDateDrawText. An empty list means going back to the
// default font, and then neither fontRef nor clearFontRef is looked at.
QCoro::Task<void> CanvasStateShareDrawManager::upDataFontName(bool clearFontRef, QStringList fontPaths,
                                                              std::optional<VekFontRef> fontRef) {
    if (!fontPaths.isEmpty()) {
        if (!fontPaths.first().isEmpty()) {
            // The font is loaded before the text changes, because upDateDrawText measures at once
            // and the box should be sized with the new glyphs.
            auto loading = FontFileManagerString::readBytesToLoadFont(fontPaths.first());
            co_await std::move(loading);
        }
        upDateDrawText(std::nullopt, std::nullopt, std::nullopt, std::nullopt, fontPaths, fontRef, clearFontRef);
        co_return;
    }
    for (const DrawAttributeItem& item : selectedList()) {
        if (!isTextBearing(item)) {
            continue;
        }
        // Both the reference and the family are removed before measuring, so the new size belongs
        // to the default font.
        VEKTextItem payload = item.textItem->withFont(std::nullopt);
        payload.textStyle = textStyleWithoutFontFamily(payload.textStyle);
        upDataBasic(item, {.size = remeasured(item, payload), .color = payload.textStyle.color, .textItem = payload});
    }
}

}  // namespace qp
