// An open PDF document, kept in a helper process of its own (PdfHelper): the PDF library works
// there under a CPU time and memory limit, so a PDF that makes it loop or allocate without end ends
// that process, not the application. The application's side sends requests and reads the helper's
// replies as outside bytes. Used on the thread that opened it (the UI thread); every call yields to
// the event loop while the helper works.
#pragma once

#include <qcoro/qcorotask.h>

#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

#include "norvo_picture/dithers/pdf_helper.h"
#include "norvo_picture/models/image_edit_module/np_file_image.h"

namespace qp {

namespace PdfPageRender {
// One rendered page: its bitmap on white (QImage::Format_ARGB32, so B, G, R, A bytes with A = 255,
// each row width x 4 bytes), null when the PDF library gives no bitmap; and how long the render took.
struct Outcome {
    QImage bitmap;
    qint64 renderMs = 0;
};
}  // namespace PdfPageRender

// How the helper is started, for the whole process.
struct PdfHelperOptions {
    // The executable that has the helper mode; empty: the running executable.
    QString program;
    PdfHelper::Limits limits;
    // A request the helper has not answered by then ends it (a helper that waits on something
    // rather than computing never reaches its CPU limit).
    std::chrono::milliseconds replyDeadline = std::chrono::minutes(2);
};
PdfHelperOptions& pdfHelperOptions();

// The helper failed: it could not start, ended, overran a limit or the reply deadline, or broke the
// protocol. The text says which, for the log; it never holds a password.
class PdfHelperFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class PdfDocument {
  public:
    // The outcome of one open: the document, or the PDF library's error name ("IncorrectPassword"
    // for a missing or wrong password, "FileNotFound", "InvalidFileFormat", ...).
    struct Opened {
        std::shared_ptr<PdfDocument> document;
        QString error;
    };
    static inline const QString kIncorrectPassword = QStringLiteral("IncorrectPassword");

    // Starts a helper and opens the file at `path` there, with the password when one is given (sent
    // on the helper's input, never on its command line). PdfHelperFailure when the helper fails.
    static QCoro::Task<Opened> openFile(QString path, std::optional<QString> password);

    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    int pageCount() const { return pageCount_; }
    // False once the helper has failed; the document is then of no further use.
    bool isUsable() const;

    // The page's width and height in points; an invalid size for an index outside the pages.
    // PdfHelperFailure when the helper fails.
    QCoro::Task<QSizeF> pagePointSize(int index);
    // The page rendered at `bitmap` pixels on white, its pixels as the helper sent them (nothing
    // encoded or decoded on the way); a null bitmap when the PDF library gives none.
    // PdfHelperFailure when the helper fails.
    QCoro::Task<PdfPageRender::Outcome> render(int index, QSize bitmap);

    struct Channel;

  private:
    PdfDocument() = default;
    std::shared_ptr<Channel> channel_;
    int pageCount_ = 0;
};

}  // namespace qp
