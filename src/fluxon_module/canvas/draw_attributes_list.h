// Views and bulk operations on a page's item list (paint order: later items on top). Operations
// marked in place replace items of the given list; each replacement finds the first item with the
// same id at that moment and puts the changed copy at its position, so the order never changes.
#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

#include "fluxon_module/canvas/draw_attribute_item.h"
#include "fluxon_module/canvas/item_geometry.h"

namespace qp {

namespace DrawAttributesList {
QList<DrawAttributeItem> allSelectedList(const QList<DrawAttributeItem>& list);  // selection box included
QList<DrawAttributeItem> selectedList(const QList<DrawAttributeItem>& list);
QList<DrawAttributeItem> allShowList(const QList<DrawAttributeItem>& list);  // selection box included
QList<DrawAttributeItem> showList(const QList<DrawAttributeItem>& list);
// Every item locked (an empty list too).
bool locked(const QList<DrawAttributeItem>& list);
// Some item's content changes from printed page to page (real serial numbers and serial codes).
bool isHasDynamic(const QList<DrawAttributeItem>& list);
// [pictures with a picture payload, everything else], each in list order.
std::pair<QList<DrawAttributeItem>, QList<DrawAttributeItem>> separatePictureOrNormal(
    const QList<DrawAttributeItem>& list);
// The font files to load of every item with a text payload, in list order.
QStringList fontPaths(const QList<DrawAttributeItem>& list);
QList<DrawAttributeItem> realTimeDateItems(const QList<DrawAttributeItem>& list);
bool isHasRealTimeDate(const QList<DrawAttributeItem>& list);
QList<DrawAttributeItem> nonRealTimeItems(const QList<DrawAttributeItem>& list);
bool nonRealTimeItemsEqualTo(const QList<DrawAttributeItem>& list, const QList<DrawAttributeItem>& other);
// Same number of live dates, and at each position date payloads of the same structure.
bool realTimeDateStructureEqualTo(const QList<DrawAttributeItem>& list, const QList<DrawAttributeItem>& other);
// A copy in which every selected item is deselected.
QList<DrawAttributeItem> clearSelection(const QList<DrawAttributeItem>& list);

// In place: serial numbers and serial codes show the content of page `pageIndex`; serial numbers
// take the size the callback measures (or keep theirs), serial codes keep their size.
void dynamicFromPage(QList<DrawAttributeItem>& list, qint64 pageIndex, const TextMeasureCallback& measure);
// In place: real text items with empty content get `text`.
void processTextBeforeSave(QList<DrawAttributeItem>& list, const QString& text);
// In place: real pictures drop their dithered image.
void putBeforeDisposal(QList<DrawAttributeItem>& list);
// Registers every present font file of the list (under <folder>/fonts) and yields the missing font
// paths, each once, in first-seen order.
QCoro::Task<QStringList> checkAndLoadFonts(QList<DrawAttributeItem> list, QString folder);

// In place, all candidates at once, each item replaced as its task ends:
// Pictures with an algorithm but no dithered image are dithered again for their size. True when all
// succeed; the first re-dithering error is raised once every task has ended.
QCoro::Task<bool> filterPictureInBatch(QList<DrawAttributeItem>& list);
// Materials without their file get it through `fetch` (the shared download cache when none is
// given). False when any cannot be had; the others are still loaded.
QCoro::Task<bool> checkMaterialDownloadedToLoaded(QList<DrawAttributeItem>& list, MaterialFileFetcher fetch = {});
// Both of the above side by side on the same list; true when both are.
QCoro::Task<bool> checkAndProcessInBatch(QList<DrawAttributeItem>& list, MaterialFileFetcher fetch = {});
}  // namespace DrawAttributesList

namespace DrawAttributesItemListLabel {
// The item whose rotated bounds reach lowest (the later one on a tie); none for an empty list.
std::optional<DrawAttributeItem> maxYItem(const QList<DrawAttributeItem>& list);
// maxY of maxYItem; 0 for an empty list.
double itemMaxY(const QList<DrawAttributeItem>& list);
}  // namespace DrawAttributesItemListLabel

}  // namespace qp
