/*
 * Builds the print items for either kind of workspace. printItems picks the route: a picture state
 * goes through ipImageItems, a PDF state to PdfIpItemsExtension. For a picture, ipImageItem
 * compares the item's settings with the workspace's to decide whether its current result stays,
 * and sourceOf then copies the settings, the layout and a reusable result into the source that the
 * base class is built from.
 */
#include "quillet_pro_pc/pages/image/ip_picture_image_item.h"

#include "norvo_picture/dithers/dither_serializable_util.h"
#include "quillet_pro_pc/pages/image/ip_pdf_item.h"

namespace qp {

namespace {
IpImageItem::Source sourceOf(const PictureContentItem& item) {
    const PictureDitherSettings& settings = item.settings();
    IpImageItem::Source source;
    source.image = item.sourceImage();
    source.geometry = settings.geometry;
    source.printParams = item.resolveImagePrintLayout();
    source.ditherAlg = DitherAlgAlg::copyWith(*settings.ditherAlg);
    source.dpi = settings.dotsPerMM;
    // Without a reusable result both fields keep their defaults, and the item starts from the
    // source picture alone.
    if (ImageDitherResultPtr result = item.getReusableResult(settings)) {
        source.ditherResult = result->afterDither;
        source.previewImage = result->previewImage;
    }
    return source;
}
}  // namespace

// The base is initialised first, so sourceOf has read `item` before it is moved into item_.
IpPictureImageItem::IpPictureImageItem(PictureContentItem item) : IpImageItem(sourceOf(item)), item_(std::move(item)) {}

namespace PictureContentItemDy {
std::shared_ptr<IpPictureImageItem> ipImageItem(const PictureContentItem& item, const PictureDitherSettings& settings) {
    if (item.settings() == settings) {
        return std::make_shared<IpPictureImageItem>(item.copyWith(item.settings(), item.currentResult()));
    }
    return std::make_shared<IpPictureImageItem>(item.clearCurrentResult(settings));
}
}  // namespace PictureContentItemDy

namespace PictureImageStateManager {
QList<IpBaseItemPtr> ipImageItems(const ImageState& state) {
    const PictureDitherSettings settings = state.settings();
    QList<IpBaseItemPtr> items;
    for (const PictureContentItem& item : state.printList()) {
        items << PictureContentItemDy::ipImageItem(item, settings);
    }
    return items;
}
}  // namespace PictureImageStateManager

namespace ImageStateManager {
QList<IpBaseItemPtr> printItems(const ImageState& state) {
    if (state.isPicture()) {
        return PictureImageStateManager::ipImageItems(state);
    }
    // A state that is neither fails the cast, which gives null rather than an error, and ends in
    // the empty list.
    if (const auto* pdf = qobject_cast<const PdfState*>(&state)) {
        return PdfIpItemsExtension::ipPdfItems(*pdf);
    }
    return {};
}
}  // namespace ImageStateManager

}  // namespace qp
