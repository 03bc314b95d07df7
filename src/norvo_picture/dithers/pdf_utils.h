// PDF pages as pictures: one PdfUtils per opened file opens it (asking for a password when the
// document needs one) and renders its pages to PNG images at 300 dots per inch, scaled down so
// that neither side exceeds 2000 pixels. The document is open in a PDF helper process (PdfDocument),
// which renders one page at a time and hands back its bitmap; the PNG is made on a worker while the
// helper renders the next page.
#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "norvo_picture/dithers/decoded_picture.h"
#include "norvo_picture/dithers/pdf_document.h"
#include "norvo_picture/models/image_edit_module/np_file_image.h"

namespace qp {
class LocalPdfDocument;
}

namespace qp {

// A PDF that cannot be opened ("Failed to load PDF document " + QtPdf's error name, "Unknown" when
// the helper failed: it overran its CPU time or memory limit, hung or ended) or a page that gives
// no bitmap or whose render failed the helper ("render pdf page failed").
class PdfException : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Asked for the password to try each time the document reports a missing or wrong password. It
// answers a password, or nothing to give up; a failure of its own ends the opening with it.
using PdfPasswordProvider = std::function<QCoro::Task<std::optional<QString>>()>;

// One rendered page: a PNG picture of the bitmap's pixel size.
struct NpPdfPage {
    NpFileImage image;
    bool operator==(const NpPdfPage&) const = default;
};

// Takes the pages of PdfUtils::renderPdfPagesInTurn one at a time: the page, the bitmap it was
// encoded from (what decoding the PNG gives back), its index and the page count. Answers whether it
// wants the next page.
using PdfPageSink = std::function<QCoro::Task<bool>(NpPdfPage page, DecodedPicture pixels, int index, int count)>;

// One page of an open document: its index and size in points. It keeps the document alive.
struct PdfPage {
    int index = 0;
    QSizeF pointSize;
    std::shared_ptr<PdfDocument> document;
};

namespace SizeContainsIn {
inline constexpr double kPdfPageLimit = 2000;
// The size fitted into 2000 x 2000 keeping its aspect ratio; a size within it stays as it is.
QSizeF containOrLessIn(const QSizeF& size);
}  // namespace SizeContainsIn

namespace PdfPageRender {

// The sizes of one page, computed in this order from its size in points.
struct Sizes {
    QSizeF sizeMm;   // points × 25.4 / 72
    QSizeF full300;  // inches × 300
    QSizeF capped;   // containOrLessIn(full300)
    double dpi = 0;  // capped.width / full300.width × 300
    QSize bitmap;    // trunc(inches × dpi); empty for a page without area
};
Sizes sizesOf(const QSizeF& pointSize);

// Renders one page on the calling thread: the bitmap on white, each row exactly width x 4 bytes; a
// null bitmap when QtPdf gives none. (The PDF helper's own work.)
Outcome renderSync(const LocalPdfDocument& document, int index, QSize bitmap);

// The PNG picture of a rendered bitmap (encoded unchanged: decoding it gives the same B, G, R, A).
NpFileImage pngOfBitmap(const QImage& bitmap);

}  // namespace PdfPageRender

class PdfUtils {
  public:
    PdfUtils(QString file, PdfPasswordProvider passwordProvider);
    ~PdfUtils();
    PdfUtils(const PdfUtils&) = delete;
    PdfUtils& operator=(const PdfUtils&) = delete;

    // The open document: under the lock, opens the file when no document is open yet (or the
    // helper of the open one has failed). First without a password; every time QtPdf reports a
    // missing or wrong password, with the provider's next answer. A provider that answers nothing
    // fails with "Failed to load PDF document IncorrectPassword"; any other QtPdf error fails with
    // "Failed to load PDF document " and its name, a failed helper with "Failed to load PDF
    // document Unknown". A failed open leaves the object closed, and the next use tries again.
    QCoro::Task<std::shared_ptr<PdfDocument>> pdfDocument();
    QCoro::Task<int> pageCount();
    // An index outside the pages fails with std::out_of_range.
    QCoro::Task<PdfPage> getPdfPage(int index);
    // Pages 0 .. lastIndex in page order, the helper one page ahead of the encoding. One failing
    // page fails the whole call (after every page has ended); -1 gives an empty list.
    QCoro::Task<QList<NpPdfPage>> renderPdfPages(int lastIndex);
    QCoro::Task<QList<NpPdfPage>> renderAllPdfPages();
    // Every page in page order, each handed to `sink` as soon as it is ready while the helper
    // renders the next one. Ends after the last page or when `sink` wants no more (the page being
    // rendered then is dropped); the first failing page fails the call, after the pages before it
    // were handed on.
    QCoro::Task<void> renderPdfPagesInTurn(PdfPageSink sink);
    // Releases the document (after an open in progress has ended) and forgets it; a later use
    // opens the file again. Renders still running finish with the document they hold; the helper
    // ends with the last of them.
    QCoro::Task<void> dispose();

    bool isOpen() const;

  private:
    friend class PdfUtilsTasks;
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace qp
