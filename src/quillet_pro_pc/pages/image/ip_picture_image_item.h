// Print items of the picture workspace: one per picture, printed with the settings it carries and
// starting with its finished result when that result is still good, so the preview and the job
// print what the canvas showed without dithering again.
//
//     auto items = PictureImageStateManager::ipImageItems(state);   // for the print preview
#pragma once

#include <QList>
#include <memory>

#include "quillet_pro_pc/pages/image/image_state.h"
#include "quillet_pro_pc/printing/ip_base_item.h"

namespace qp {

class IpPictureImageItem : public IpImageItem {
  public:
    // Printed with the item's own settings; an item without a reusable result is dithered when the
    // preview or the job first asks for it (the edited picture when there is one).
    explicit IpPictureImageItem(PictureContentItem item);

    const PictureContentItem& item() const { return item_; }

  private:
    PictureContentItem item_;
};

namespace PictureContentItemDy {
// The print item of the picture under the workspace's settings: its own current result when its
// settings are the workspace's, else only its last result where those settings allow it.
std::shared_ptr<IpPictureImageItem> ipImageItem(const PictureContentItem& item, const PictureDitherSettings& settings);
}  // namespace PictureContentItemDy

namespace PictureImageStateManager {
// One print item per picture, in order, under the state's current settings.
QList<IpBaseItemPtr> ipImageItems(const ImageState& state);
}  // namespace PictureImageStateManager

namespace ImageStateManager {
// The print items of the workspace (empty for a kind without any).
QList<IpBaseItemPtr> printItems(const ImageState& state);
}  // namespace ImageStateManager

}  // namespace qp
