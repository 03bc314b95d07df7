#include "norvo_picture/dithers/local_pdf_document.h"

#include <QBuffer>
#include <QFileInfo>
#include <QMetaEnum>
#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>
#include <charconv>
#include <cmath>
#include <system_error>

namespace qp {

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "Format_ARGB32 pixels are read as B, G, R, A bytes");

namespace {

// The error's name as QtPdf declares it.
QString errorName(QPdfDocument::Error error) {
    const char* key = QMetaEnum::fromType<QPdfDocument::Error>().valueToKey(static_cast<int>(error));
    return key ? QString::fromLatin1(key) : QStringLiteral("Unknown");
}

// QtPdf draws onto a transparent bitmap with straight (not premultiplied) alpha; blending each
// pixel over white gives the page as it looks on paper.
void compositeOnWhite(QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        uchar* p = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x, p += 4) {
            const int a = p[3];
            if (a == 255) {
                continue;
            }
            const int white = 255 * (255 - a);
            for (int c = 0; c < 3; ++c) {
                p[c] = static_cast<uchar>((p[c] * a + white + 127) / 255);
            }
            p[3] = 255;
        }
    }
}

}  // namespace

namespace PdfNumbers {

double singlePrecisionDecimal(double value) {
    const float single = static_cast<float>(value);
    if (!std::isfinite(single)) {
        return single;
    }
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, single);
    double result = single;
    std::from_chars(text, written.ptr, result);
    return result;
}

}  // namespace PdfNumbers

LocalPdfDocument::LocalPdfDocument() = default;

LocalPdfDocument::~LocalPdfDocument() {
    // The document reads from the device until it is closed, so it goes first.
    document_.reset();
    device_.reset();
}

LocalPdfDocument::Opened LocalPdfDocument::openFile(const QString& path, const std::optional<QString>& password) {
    // Only a regular file is read: opening a FIFO waits for a writer, and a device may never end. QtPdf
    // cannot open a directory either and calls that FileNotFound; so is anything else that is no file.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        return {nullptr, errorName(QPdfDocument::Error::FileNotFound)};
    }
    return open(nullptr, path, password);
}

LocalPdfDocument::Opened LocalPdfDocument::openBytes(const QByteArray& bytes, const std::optional<QString>& password) {
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    return open(std::move(buffer), QString(), password);
}

LocalPdfDocument::Opened LocalPdfDocument::open(std::unique_ptr<QIODevice> device, const QString& path,
                                                const std::optional<QString>& password) {
    std::shared_ptr<LocalPdfDocument> result(new LocalPdfDocument());
    result->document_ = std::make_unique<QPdfDocument>();
    if (password) {
        result->document_->setPassword(*password);
    }
    QPdfDocument::Error error;
    if (device) {
        result->document_->load(device.get());
        error = result->document_->error();
    } else {
        error = result->document_->load(path);
    }
    if (error != QPdfDocument::Error::None) {
        result->document_.reset();
        return {nullptr, errorName(error)};
    }
    result->device_ = std::move(device);
    // The objects are made and used on worker threads and never receive events: they belong to
    // no thread, so whichever thread drops the last reference may delete them.
    result->document_->moveToThread(nullptr);
    if (result->device_) {
        result->device_->moveToThread(nullptr);
    }
    return {std::move(result), QString()};
}

int LocalPdfDocument::pageCount() const { return document_->pageCount(); }

QSizeF LocalPdfDocument::pagePointSize(int index) const {
    if (index < 0 || index >= document_->pageCount()) {
        return {};
    }
    const QSizeF size = document_->pagePointSize(index);
    if (!size.isValid()) {
        return size;
    }
    return {PdfNumbers::singlePrecisionDecimal(size.width()), PdfNumbers::singlePrecisionDecimal(size.height())};
}

QImage LocalPdfDocument::renderOnWhite(int index, QSize size) const {
    if (size.isEmpty() || index < 0 || index >= document_->pageCount()) {
        return {};
    }
    QPdfDocumentRenderOptions options;
    options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
    QImage image = document_->render(index, size, options);
    if (image.isNull() || image.size() != size) {
        return {};
    }
    if (image.format() != QImage::Format_ARGB32) {
        image.convertTo(QImage::Format_ARGB32);
    }
    compositeOnWhite(image);
    return image;
}

}  // namespace qp
