// The one adapter over QtPdf (PDFium inside): opening a document, page sizes in points and
// rendering a page onto opaque white. Every call blocks. The application never calls it itself: it
// runs in the PDF helper process (PdfHelper), where a PDF that makes the library loop or allocate
// without end cannot take the application with it. QtPdf serialises all PDFium calls of a process
// under its own lock.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <memory>
#include <optional>

QT_BEGIN_NAMESPACE
class QIODevice;
class QPdfDocument;
QT_END_NAMESPACE

namespace qp {

class LocalPdfDocument {
  public:
    // The outcome of one open: the document, or QtPdf's error name ("IncorrectPassword" for a
    // missing or wrong password, "FileNotFound", "InvalidFileFormat", ...).
    struct Opened {
        std::shared_ptr<LocalPdfDocument> document;
        QString error;
    };

    // Opens the file at `path`, with the password when one is given. A path that names no regular
    // file (a directory, a FIFO, a device) fails with "FileNotFound" before anything reads it.
    static Opened openFile(const QString& path, const std::optional<QString>& password);
    // Opens a document held in memory (the bytes are kept while the document lives).
    static Opened openBytes(const QByteArray& bytes, const std::optional<QString>& password);

    ~LocalPdfDocument();
    LocalPdfDocument(const LocalPdfDocument&) = delete;
    LocalPdfDocument& operator=(const LocalPdfDocument&) = delete;

    int pageCount() const;

    // The page's width and height in points; an invalid size for an index outside the pages.
    // QtPdf reports single-precision values (595.28 comes back as 595.280029...); each side is
    // given as the shortest decimal that reads back to that float, so 595.28 stays 595.28.
    QSizeF pagePointSize(int index) const;

    // The whole page rendered at `size` pixels with its annotations, composited onto opaque
    // white: a Format_ARGB32 image whose bytes are B, G, R, A with A = 255 everywhere. A null
    // image when QtPdf gives no bitmap (an empty size, a page that cannot be loaded).
    QImage renderOnWhite(int index, QSize size) const;

  private:
    LocalPdfDocument();
    static Opened open(std::unique_ptr<QIODevice> device, const QString& path, const std::optional<QString>& password);

    std::unique_ptr<QIODevice> device_;  // the bytes of an in-memory document
    std::unique_ptr<QPdfDocument> document_;
};

namespace PdfNumbers {
// The shortest decimal that reads back to float(value), as a double (NaN and infinities pass).
double singlePrecisionDecimal(double value);
}  // namespace PdfNumbers

}  // namespace qp
