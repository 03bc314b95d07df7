/*
 * Turns the pages of the PDF workspace into print items. ipPdfItems reads the workspace's settings
 * once and hands each page to ipPdfItem, which decides whether the page may keep its current
 * result. pdfSourceOf then fills the image source, from a reusable result if there is one.
 * oriImageBeforeDitherAsync produces the picture afresh and corrects the print layout to match it.
 */
#include "quillet_pro_pc/pages/image/ip_pdf_item.h"

#include "norvo_picture/dithers/dither_serializable_util.h"

namespace qp {

namespace {
IpImageItem::Source pdfSourceOf(const PDFImageContentItem& page, const PdfDitherSettings& settings) {
    IpImageItem::Source source;
    source.image = page.item.sourceImage();
    source.geometry = settings.geometry;
    source.ditherAlg = DitherAlgAlg::copyWith(*settings.ditherAlg);
    source.dpi = settings.dotsPerMM;
    QSizeF size = page.item.sourceImage().size();
    // The layout must follow the picture that is printed: a trimmed or turned preview can differ
    // in size from the source, so a reusable result replaces the size as well.
    if (ImageDitherResultPtr result = page.getReusableResult(settings)) {
        source.ditherResult = result->afterDither;
        source.previewImage = result->previewImage;
        size = result->previewImage.size();
    }
    source.printParams = settings.resolveImagePrintLayout(size);
    return source;
}
}  // namespace

IpPdfItem::IpPdfItem(PDFImageContentItem page, PdfDitherSettings settings)
    : IpImageItem(pdfSourceOf(page, settings)), page_(std::move(page)), settings_(std::move(settings)) {}

QCoro::Task<NpFileImage> IpPdfItem::oriImageBeforeDitherAsync(int) {
    auto dither = page_.resolveDitherToResult(settings_);
    ImageDitherResultPtr result = co_await std::move(dither);
    // The layout set at construction may rest on the source's size, and the fresh preview can have
    // another, so it is worked out again here.
    setPrintParams(settings_.resolveImagePrintLayout(result->previewImage.size()));
    co_return result->previewImage;
}

namespace PDFImageContentItemDy {

PdfDitherSettings ownSettings(const PDFImageContentItem& page, const PdfDitherSettings& workspace) {
    if (!page.lastResultPdfSettings) {
        return PdfDitherSettings(page.item.settings(), workspace.isAi, workspace.rotateOptions);
    }
    return PdfDitherSettings(page.item.settings(), page.lastResultPdfSettings->first,
                             page.lastResultPdfSettings->second);
}

std::shared_ptr<IpPdfItem> ipPdfItem(const PDFImageContentItem& page, const PdfDitherSettings& settings) {
    // A page last finished with the trim on differs from a workspace with the trim off even if the
    // picture settings match, so it takes the path below.
    if (ownSettings(page, settings) == settings) {
        return std::make_shared<IpPdfItem>(page, settings);
    }
    PDFImageContentItem copy = page;
    copy.item = page.item.clearCurrentResult(settings).copyWithSettings(settings);
    return std::make_shared<IpPdfItem>(std::move(copy), settings);
}

}  // namespace PDFImageContentItemDy

namespace PdfIpItemsExtension {
QList<IpBaseItemPtr> ipPdfItems(const PdfState& state) {
    const PdfDitherSettings settings = state.pdfSettings();
    QList<IpBaseItemPtr> items;
    for (const PDFImageContentItem& page : state.pdfItems()) {
        items << PDFImageContentItemDy::ipPdfItem(page, settings);
    }
    return items;
}
}  // namespace PdfIpItemsExtension

}  // namespace qp
