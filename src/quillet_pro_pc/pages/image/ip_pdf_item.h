// Print items of the PDF workspace: one per page or cut label, starting with its finished result
// when that result is still good; otherwise the page is rendered, fitted and dithered afresh with
// the item's own settings when the preview or the job first asks for it.
//
//     auto items = PdfIpItemsExtension::ipPdfItems(state);   // for the print preview
#pragma once

#include <QList>
#include <memory>

#include "quillet_pro_pc/pages/image/pdf_state.h"
#include "quillet_pro_pc/printing/ip_base_item.h"

namespace qp {

class IpPdfItem : public IpImageItem {
  public:
    IpPdfItem(PDFImageContentItem page, PdfDitherSettings settings);

    const PDFImageContentItem& page() const { return page_; }
    const PdfDitherSettings& pdfSettings() const { return settings_; }
    // The page dithered afresh with the item's settings (no cached result); its preview is the picture.
    QCoro::Task<NpFileImage> oriImageBeforeDitherAsync(int page) override;

  private:
    PDFImageContentItem page_;
    PdfDitherSettings settings_;
};

namespace PDFImageContentItemDy {
// The item's own settings: its picture settings with the trim and turn of its last result (the
// workspace's when it has none).
PdfDitherSettings ownSettings(const PDFImageContentItem& page, const PdfDitherSettings& workspace);
// Under the workspace's settings: its own current result when its settings are the workspace's,
// else only its last result where those settings allow it.
std::shared_ptr<IpPdfItem> ipPdfItem(const PDFImageContentItem& page, const PdfDitherSettings& settings);
}  // namespace PDFImageContentItemDy

namespace PdfIpItemsExtension {
// One print item per item, in order, under the state's current settings.
QList<IpBaseItemPtr> ipPdfItems(const PdfState& state);
}  // namespace PdfIpItemsExtension

}  // namespace qp
