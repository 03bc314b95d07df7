/*
 * Answers questions about a page's list of label elements and prepares that list for display,
 * printing or saving. The queries filter copies and leave the input alone, while the functions
 * taking a non-const list update it in place. Picture and material work runs as batches of
 * coroutines: candidates are picked first, one task is started for each, and each task writes its
 * result back into the shared list by id. The caller must therefore keep that list alive until the
 * returned task has finished, and ids must be unique within it.
 */
#include "fluxon_module/canvas/draw_attributes_list.h"

#include <exception>
#include <memory>
#include <vector>

#include "data_bridge/cache/custom_cache_manager.h"
#include "fluxon_component/extensions/kw_async_measure.h"
#include "fluxon_component/extensions/kw_list.h"
#include "fluxon_module/canvas/font_path_extension.h"

namespace qp {

namespace {

using Items = QList<DrawAttributeItem>;
using namespace DrawAttributesItemArg;

// Keeps the original order and returns copies, so changing a result does not change the source
// list.
template <typename Test>
Items where(const Items& list, Test&& test) {
    Items out;
    for (const DrawAttributeItem& item : list) {
        if (test(item)) {
            out.append(item);
        }
    }
    return out;
}

// Looks the element up by id rather than by index, so a batch task still finds its target if
// positions shifted while it was waiting.
void replaceById(Items& list, const DrawAttributeItem& item) {
    ListKW::kwReplaceElementByCondition(
        list, [&](const DrawAttributeItem& i) { return i.id == item.id; }, item);
}

// The first error of a batch, kept until every task has ended.
struct BatchOutcome {
    std::exception_ptr firstError;
};

// Failures are recorded in the shared outcome and reported as false instead of thrown. That way
// one bad picture does not stop allOf from waiting for the remaining tasks, which still write
// through the list pointer. Only the first error is kept.
QCoro::Task<bool> reditherOne(Items* list, DrawAttributeItem item, std::shared_ptr<BatchOutcome> outcome) {
    try {
        auto redither = EditAndFilterModelArg::copyWithToResetDither(item.pictureItem->imageModel, item.size);
        EditAndFilterModel model = co_await std::move(redither);
        DrawAttributeItem::Changes changes;
        changes.pictureItem = item.pictureItem->copyWith(std::move(model));
        replaceById(*list, item.copyWith(changes));
        co_return true;
    } catch (...) {
        if (!outcome->firstError) {
            outcome->firstError = std::current_exception();
        }
        co_return false;
    }
}

// Yields false and leaves the element as it was when the loader returns nothing.
QCoro::Task<bool> loadMaterialOne(Items* list, DrawAttributeItem item, MaterialFileFetcher fetch) {
    auto load = VEKMaterialItemArg::loadMaterialFileCanNull(*item.materialItem, std::move(fetch));
    std::optional<VEKMaterialItem> loaded = co_await std::move(load);
    if (!loaded) {
        co_return false;
    }
    DrawAttributeItem::Changes changes;
    changes.materialItem = std::move(*loaded);
    replaceById(*list, item.copyWith(changes));
    co_return true;
}

// Awaits every task (they already run side by side); true when all yielded true.
QCoro::Task<bool> allOf(std::vector<QCoro::Task<bool>> tasks) {
    bool all = true;
    for (QCoro::Task<bool>& task : tasks) {
        // The task is awaited before the results are combined. Folding the co_await into the &&
        // expression would skip the remaining tasks after the first false. Results true, false,
        // true still wait for all three and give false; an empty batch gives true.
        const bool ok = co_await std::move(task);
        all = all && ok;
    }
    co_return all;
}

// Picks pictures that have a dither algorithm but no dithered image yet, so finished ones are not
// computed again. A stored error is rethrown only after the whole batch has ended, by which time
// the successful results are already in the list.
QCoro::Task<bool> reditherAll(Items* list) {
    const Items candidates = where(*list, [](const DrawAttributeItem& i) {
        return isRealPicture(i) && i.pictureItem->imageModel.ditherAlg &&
               !i.pictureItem->imageModel.afterDitherImageModel;
    });
    auto outcome = std::make_shared<BatchOutcome>();
    std::vector<QCoro::Task<bool>> tasks;
    tasks.reserve(candidates.size());
    for (const DrawAttributeItem& item : candidates) {
        tasks.push_back(reditherOne(list, item, outcome));
    }
    auto waitAll = allOf(std::move(tasks));
    auto timed = AsyncMeasure::kwMeasureTime(std::move(waitAll),
                                             QStringLiteral("图片滤镜批处理:") + QString::number(candidates.size()));
    const bool all = co_await std::move(timed);
    if (outcome->firstError) {
        std::rethrow_exception(outcome->firstError);
    }
    co_return all;
}

MaterialFileFetcher sharedCacheFetcher() {
    return [](QString url) { return CustomCacheManager::instance().getFileToUint8List(std::move(url)); };
}

}  // namespace

Items DrawAttributesList::allSelectedList(const Items& list) {
    return where(list, [](const DrawAttributeItem& i) { return i.selected; });
}

// The selection box made by ItemInit::multipleBox is itself selected, so it shows up in
// allSelectedList and has to be excluded here.
Items DrawAttributesList::selectedList(const Items& list) {
    return where(list, [](const DrawAttributeItem& i) { return i.selected && !isMultipleBox(i); });
}

Items DrawAttributesList::allShowList(const Items& list) {
    return where(list, [](const DrawAttributeItem& i) { return i.isShow; });
}

Items DrawAttributesList::showList(const Items& list) {
    return where(list, [](const DrawAttributeItem& i) { return i.isShow && !isMultipleBox(i); });
}

// An empty list counts as locked, because all_of is true when there is nothing to test.
bool DrawAttributesList::locked(const Items& list) {
    return std::all_of(list.cbegin(), list.cend(), [](const DrawAttributeItem& i) { return i.locked; });
}

bool DrawAttributesList::isHasDynamic(const Items& list) {
    return std::any_of(list.cbegin(), list.cend(),
                       [](const DrawAttributeItem& i) { return isRealSerialNumber(i) || isRealCodeSerial(i); });
}

// Each element lands in exactly one half, in its original order. A picture element without its
// payload goes to the second half, so the first can be dereferenced freely.
std::pair<Items, Items> DrawAttributesList::separatePictureOrNormal(const Items& list) {
    std::pair<Items, Items> out;
    for (const DrawAttributeItem& item : list) {
        (item.editType == EditType::picture && item.pictureItem ? out.first : out.second).append(item);
    }
    return out;
}

// Paths are neither deduplicated nor checked for being empty; checkAndLoadFonts does both.
QStringList DrawAttributesList::fontPaths(const Items& list) {
    QStringList paths;
    for (const DrawAttributeItem& item : list) {
        if (item.textItem) {
            paths << item.textItem->fontLoadPaths();
        }
    }
    return paths;
}

Items DrawAttributesList::realTimeDateItems(const Items& list) { return where(list, isRealDateRealTime); }

bool DrawAttributesList::isHasRealTimeDate(const Items& list) { return !realTimeDateItems(list).isEmpty(); }

Items DrawAttributesList::nonRealTimeItems(const Items& list) {
    return where(list, [](const DrawAttributeItem& i) { return !isRealDateRealTime(i); });
}

// Uses the field-wise comparison of elements, so a mere change of selection or visibility already
// makes the lists differ. Order counts too, but where the real-time dates stand among the other
// elements does not.
bool DrawAttributesList::nonRealTimeItemsEqualTo(const Items& list, const Items& other) {
    return nonRealTimeItems(list) == nonRealTimeItems(other);
}

// Pairs the real-time dates by their order of appearance, not by id. Only the date payloads are
// compared, so moving or resizing such an element does not make a difference here.
bool DrawAttributesList::realTimeDateStructureEqualTo(const Items& list, const Items& other) {
    const Items mine = realTimeDateItems(list);
    const Items theirs = realTimeDateItems(other);
    if (mine.size() != theirs.size()) {
        return false;
    }
    for (qsizetype i = 0; i < mine.size(); ++i) {
        if (!VeKDateItemArg::isSameStructureAs(*mine[i].dateItem, *theirs[i].dateItem)) {
            return false;
        }
    }
    return true;
}

// Looping over the non-const copy detaches it from the caller's list, which keeps its selection.
Items DrawAttributesList::clearSelection(const Items& list) {
    Items out = list;
    for (DrawAttributeItem& item : out) {
        if (item.selected) {
            item.selected = false;
        }
    }
    return out;
}

void DrawAttributesList::dynamicFromPage(Items& list, qint64 pageIndex, const TextMeasureCallback& measure) {
    if (!isHasDynamic(list)) {
        return;
    }
    // The loop walks a snapshot because replaceById writes to list during the iteration.
    const Items snapshot = list;
    for (const DrawAttributeItem& item : snapshot) {
        if (isRealSerialNumber(item)) {
            const VEKSerialNumberItem serial = item.serialNumberItem->copyWith(std::nullopt, pageIndex);
            // The shown text is derived from the serial number after the page index is set, so the
            // two must be updated in this order and stored together.
            const VEKTextItem text =
                item.textItem->copyWith(std::nullopt, VekSerialNumberItemArg::showTextString(serial));
            std::optional<QSizeF> size;
            if (measure) {
                size = measure(TextMeasureRequest{text, item.size, item.editType, item.angle,
                                                  TextCalculateSizeType::upDataAttribute});
            }
            DrawAttributeItem::Changes changes;
            // The measured size is used if there is one; without a callback, or when it returns
            // nothing, the old size stays. An element of 20 x 5 measured as 24 x 5 becomes 24 x 5.
            changes.size = size.value_or(item.size);
            changes.serialNumberItem = serial;
            changes.textItem = text;
            replaceById(list, item.copyWith(changes));
        } else if (isRealCodeSerial(item)) {
            // Here the serial number is nested in the code payload, so it is put back through
            // codeItem. The size is left unchanged, as the text is not measured for codes.
            const VEKSerialNumberItem serial = item.codeItem->serialNumberItem->copyWith(std::nullopt, pageIndex);
            const VEKTextItem text =
                item.textItem->copyWith(std::nullopt, VekSerialNumberItemArg::showTextString(serial));
            DrawAttributeItem::Changes changes;
            changes.codeItem = item.codeItem->copyWith(std::nullopt, std::nullopt, SetField(serial));
            changes.textItem = text;
            replaceById(list, item.copyWith(changes));
        }
    }
}

// Applies to plain text elements only. Codes, dates and serial numbers with empty content are left
// as they are.
void DrawAttributesList::processTextBeforeSave(Items& list, const QString& text) {
    for (DrawAttributeItem& item : list) {
        if (isRealText(item) && item.textItem->content.isEmpty()) {
            item.textItem = item.textItem->copyWith(std::nullopt, text);
        }
    }
}

void DrawAttributesList::putBeforeDisposal(Items& list) {
    for (DrawAttributeItem& item : list) {
        if (isRealPicture(item)) {
            item.pictureItem = item.pictureItem->copyWith(item.pictureItem->imageModel.copyWith(std::nullopt, true));
        }
    }
}

// The list is taken by value, so the coroutine owns its copy while suspended. Fonts are checked
// one after another, and a missing path used by several elements is reported once, at the place
// where it first appeared.
QCoro::Task<QStringList> DrawAttributesList::checkAndLoadFonts(Items list, QString folder) {
    QStringList missing;
    for (const QString& path : fontPaths(list)) {
        if (path.isEmpty()) {
            continue;
        }
        auto check = FontPathExtension::checkReadLoad(path, folder);
        const bool isMissing = co_await std::move(check);
        if (isMissing && !missing.contains(path)) {
            missing << path;
        }
    }
    co_return missing;
}

QCoro::Task<bool> DrawAttributesList::filterPictureInBatch(Items& list) {
    auto all = reditherAll(&list);
    co_return co_await std::move(all);
}

// An empty fetcher is replaced by the shared cache. Materials that already hold their SVG bytes
// are skipped, so repeating the call only tries those still lacking them. The result is false as
// soon as one material could not be loaded, though the others are still stored.
QCoro::Task<bool> DrawAttributesList::checkMaterialDownloadedToLoaded(Items& list, MaterialFileFetcher fetch) {
    if (!fetch) {
        fetch = sharedCacheFetcher();
    }
    const Items candidates =
        where(list, [](const DrawAttributeItem& i) { return isRealMaterial(i) && !i.materialItem->svgOriginalBytes; });
    std::vector<QCoro::Task<bool>> tasks;
    tasks.reserve(candidates.size());
    for (const DrawAttributeItem& item : candidates) {
        tasks.push_back(loadMaterialOne(&list, item, fetch));
    }
    auto waitAll = allOf(std::move(tasks));
    auto timed = AsyncMeasure::kwMeasureTime(
        std::move(waitAll), QStringLiteral("素材资源下载并滤镜批处理:") + QString::number(candidates.size()));
    co_return co_await std::move(timed);
}

QCoro::Task<bool> DrawAttributesList::checkAndProcessInBatch(Items& list, MaterialFileFetcher fetch) {
    // Both batches are started before either is awaited, since a QCoro task begins running when it
    // is called. They overlap in time and write to the same list.
    auto materials = checkMaterialDownloadedToLoaded(list, std::move(fetch));
    auto pictures = filterPictureInBatch(list);
    // Materials first: a re-dithering error is raised only after they have ended too.
    const bool materialsLoaded = co_await std::move(materials);
    // Awaited into its own variable so that a false from the materials does not skip waiting for
    // the pictures.
    const bool picturesDone = co_await std::move(pictures);
    co_return materialsLoaded&& picturesDone;
}

std::optional<DrawAttributeItem> DrawAttributesItemListLabel::maxYItem(const Items& list) {
    std::optional<DrawAttributeItem> lowest;
    double lowestY = 0;
    for (const DrawAttributeItem& item : list) {
        const double y = maxY(item);
        // The first element is taken whatever its value, so a list lying wholly at negative
        // positions still gives a result. On a tie the later element wins: bottoms of 10, 30 and
        // 30 return the third.
        if (!lowest || y >= lowestY) {
            lowest = item;
            lowestY = y;
        }
    }
    return lowest;
}

// An empty list gives 0, which cannot be told apart from a lowest edge that really lies at 0.
double DrawAttributesItemListLabel::itemMaxY(const Items& list) {
    const std::optional<DrawAttributeItem> item = maxYItem(list);
    return item ? maxY(*item) : 0;
}

}  // namespace qp
