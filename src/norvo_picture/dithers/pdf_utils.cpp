/*
 * Opens a PDF, measures its pages and turns them into PNG pages, handed to a sink or collected in
 * a list. The public methods only forward to coroutines that share one State, whose lock puts
 * opening and disposal in turn, so that callers at the same time end up with the same document. A
 * page passes through measuring, the choice of its pixel size, rendering by the helper, encoding
 * on a worker and the sink. Failures of the helper are logged and reach the caller as
 * PdfException.
 */
#include "norvo_picture/dithers/pdf_utils.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <deque>
#include <exception>
#include <opencv2/core.hpp>
#include <utility>

#include "fluxon_component/async/async_mutex.h"
#include "norvo_picture/dithers/cv_image_utils.h"
#include "norvo_picture/dithers/local_pdf_document.h"
#include "norvo_picture/utils/np_logger.h"
#include "norvo_picture/utils/worker.h"

namespace qp {

namespace {

// Ends in a space because the error name is appended to it.
const QString kLoadFailed = QStringLiteral("Failed to load PDF document ");
const char* const kRenderFailed = "render pdf page failed";
// The PDF library's name for an error it cannot say more about: the open of a failed helper.
const QString kUnknownError = QStringLiteral("Unknown");

void logHelperFailure(const PdfHelperFailure& failure) {
    NPLogger::warning(QStringLiteral("PDF: ") + QString::fromUtf8(failure.what()));
}

// Whole pixels of a rendered side: trunc of the real size, 0 for a size below one pixel or not a number.
int wholePixels(double v) {
    // Written as a negation because every comparison with NaN is false, so NaN ends up here too.
    if (!(v >= 1)) {
        return 0;
    }
    // Limited before the cast, since converting a double that is too large for an int is
    // undefined; 612.9 becomes 612.
    return static_cast<int>(std::trunc(std::min(v, SizeContainsIn::kPdfPageLimit)));
}

QString sizeText(const QSizeF& size) {
    return QString::number(size.width(), 'f', 2) + QStringLiteral(" x ") + QString::number(size.height(), 'f', 2);
}

}  // namespace

namespace SizeContainsIn {

// Shrinks a size to fit a square of kPdfPageLimit, keeps its proportions and never enlarges it.
// Were the limit 2000, a size of 2480 x 3508 would first be fitted by width to 2000 x 2829, which
// is still too tall, and then by height to about 1414 x 2000.
QSizeF containOrLessIn(const QSizeF& size) {
    const double limit = kPdfPageLimit;
    if (size.width() > limit) {
        const QSizeF r(limit, size.height() * limit / size.width());
        if (r.height() <= limit) {
            return r;
        }
    } else if (size.height() <= limit) {
        return size;
    }
    // Reached when the height decides: it alone is over the limit, or fitting the width still left
    // the page too tall.
    return {size.width() * limit / size.height(), limit};
}

}  // namespace SizeContainsIn

namespace PdfPageRender {

// A point is 1/72 inch, so 612 x 792 points are 8.5 x 11 inches and 2550 x 3300 pixels at 300 dpi.
// `dpi` is the resolution left after capping, and the bitmap's sides are computed from it.
Sizes sizesOf(const QSizeF& pointSize) {
    Sizes s;
    s.sizeMm = QSizeF(pointSize.width() * 25.4 / 72, pointSize.height() * 25.4 / 72);
    const double a = s.sizeMm.width() / 25.4;
    const double b = s.sizeMm.height() / 25.4;
    s.full300 = QSizeF(a * 300, b * 300);
    s.capped = SizeContainsIn::containOrLessIn(s.full300);
    // A page of zero width makes this 0 / 0, which is NaN; wholePixels turns that into 0 and the
    // bitmap size stays invalid.
    s.dpi = s.capped.width() / (a * 300) * 300;
    const int w = wholePixels(a * s.dpi);
    const int h = wholePixels(b * s.dpi);
    s.bitmap = (w > 0 && h > 0) ? QSize(w, h) : QSize();
    return s;
}

Outcome renderSync(const LocalPdfDocument& document, int index, QSize bitmap) {
    QElapsedTimer started;
    started.start();
    Outcome outcome;
    outcome.bitmap = document.renderOnWhite(index, bitmap);
    // Taken before the rows are repacked, so the time covers the rendering alone.
    outcome.renderMs = started.elapsed();
    if (!outcome.bitmap.isNull() && outcome.bitmap.bytesPerLine() != qsizetype(outcome.bitmap.width()) * 4) {
        outcome.bitmap = outcome.bitmap.copy();  // rows of exactly width x 4 bytes
    }
    return outcome;
}

// The matrix borrows the pixels, so `bitmap` has to live until the encoding is done. The
// const_cast is needed because cv::Mat takes a mutable pointer.
NpFileImage pngOfBitmap(const QImage& bitmap) {
    // B, G, R, A rows of the bitmap itself, without a copy.
    const cv::Mat bgra(bitmap.height(), bitmap.width(), CV_8UC4, const_cast<uchar*>(bitmap.constBits()),
                       static_cast<size_t>(bitmap.bytesPerLine()));
    return NpFileImage{CvImageUtils::pngBytesSync(bgra), bitmap.width(), bitmap.height(), NpFileImageType::png};
}

}  // namespace PdfPageRender

// Shared by the object and its running coroutines. `document` is replaced or cleared only under
// `lock`; `file` and `passwordProvider` are set once by the constructor.
struct PdfUtils::State {
    QString file;
    PdfPasswordProvider passwordProvider;
    AsyncMutex lock;
    std::shared_ptr<PdfDocument> document;
};

// The coroutines hold the state, not the object, so the object may go while they run.
class PdfUtilsTasks {
  public:
    using State = PdfUtils::State;

    // Tries without a password first and asks the provider again after each incorrect one. It
    // gives up with a PdfException when the provider returns nothing, when there is no provider,
    // or on any other error.
    static QCoro::Task<std::shared_ptr<PdfDocument>> open(QString file, PdfPasswordProvider provider) {
        std::optional<QString> password;
        while (true) {
            PdfDocument::Opened opened;
            try {
                auto attempt = PdfDocument::openFile(file, password);
                opened = co_await std::move(attempt);
            } catch (const PdfHelperFailure& failure) {
                logHelperFailure(failure);
                // Given an error name like a refused open, so that the check below handles both.
                opened.error = kUnknownError;
            }
            if (opened.document) {
                co_return std::move(opened.document);
            }
            if (opened.error != PdfDocument::kIncorrectPassword || !provider) {
                throw PdfException((kLoadFailed + opened.error).toStdString());
            }
            auto ask = provider();
            password = co_await std::move(ask);
            if (!password) {
                throw PdfException((kLoadFailed + opened.error).toStdString());
            }
        }
    }

    // The guard is held for the whole open, password prompt included, so a second caller waits and
    // then gets the same document. If the open throws, `document` stays empty and the next caller
    // tries again.
    static QCoro::Task<std::shared_ptr<PdfDocument>> pdfDocument(std::shared_ptr<State> state) {
        auto locking = state->lock.scopedLock();
        AsyncMutex::Guard guard = co_await std::move(locking);
        // A document that has become unusable is dropped and opened afresh below. The password is
        // not kept in the state, so a protected file asks for it again.
        if (state->document && !state->document->isUsable()) {
            state->document.reset();
        }
        if (!state->document) {
            auto opening = open(state->file, state->passwordProvider);
            state->document = co_await std::move(opening);
        }
        // A copy, so the caller's document stays alive even if dispose() clears the state in the
        // meantime.
        co_return std::shared_ptr<PdfDocument>(state->document);
    }

    static QCoro::Task<int> pageCount(std::shared_ptr<State> state) {
        auto opening = pdfDocument(state);
        std::shared_ptr<PdfDocument> document = co_await std::move(opening);
        co_return document->pageCount();
    }

    static QCoro::Task<PdfPage> getPdfPage(std::shared_ptr<State> state, int index) {
        auto opening = pdfDocument(state);
        std::shared_ptr<PdfDocument> document = co_await std::move(opening);
        const int count = document->pageCount();
        // Refused here, before the helper is asked; out_of_range goes to the caller as it is, not
        // as a PdfException.
        if (index < 0 || index >= count) {
            throw std::out_of_range("page index " + std::to_string(index) + " not in range 0.." +
                                    std::to_string(count - 1));
        }
        QSizeF size;
        try {
            auto measuring = document->pagePointSize(index);
            size = co_await std::move(measuring);
        } catch (const PdfHelperFailure& failure) {
            logHelperFailure(failure);
            throw PdfException((kLoadFailed + kUnknownError).toStdString());
        }
        // The page carries the document along, which keeps it alive until the page has been
        // rendered.
        co_return PdfPage{index, size, std::move(document)};
    }

    // The page's bitmap as the helper renders it.
    static QCoro::Task<QImage> renderBitmap(QCoro::Task<PdfPage> measuring, int index) {
        // A failure to open or measure comes out here, so it counts as the failure of this page's
        // bitmap.
        PdfPage page = co_await std::move(measuring);
        const PdfPageRender::Sizes sizes = PdfPageRender::sizesOf(page.pointSize);
        NPLogger::trace([&sizes]() {
            return QStringLiteral("页面原始大小：") + sizeText(sizes.sizeMm) + QStringLiteral(" mm，300dpi：") +
                   sizeText(sizes.full300) + QStringLiteral("，限制后：") + sizeText(sizes.capped) +
                   QStringLiteral("（") + QString::number(sizes.dpi, 'f', 2) + QStringLiteral(" dpi）");
        });
        PdfPageRender::Outcome outcome;
        try {
            auto rendering = page.document->render(index, sizes.bitmap);
            outcome = co_await std::move(rendering);
        } catch (const PdfHelperFailure& failure) {
            logHelperFailure(failure);
            throw PdfException(kRenderFailed);
        }
        NPLogger::trace(QStringLiteral("渲染时间： ") + QString::number(outcome.renderMs) + QStringLiteral("ms"));
        // A page the helper answered without an image fails with the same exception as a helper
        // that broke down.
        if (outcome.bitmap.isNull()) {
            throw PdfException(kRenderFailed);
        }
        co_return std::move(outcome.bitmap);
    }

    // Pages 0 .. lastIndex one after another. Every page's size is asked for at once; the helper
    // is asked for the next two pages' bitmaps while page i is encoded on a worker and handed to the
    // sink, so that it always finds a request waiting and no more than three bitmaps are held at a
    // time. A failing page ends the run at once, or, `toTheEnd`, once every page has been rendered
    // (nothing is handed on after it); the first failure is passed on.
    static QCoro::Task<void> renderInTurn(std::shared_ptr<State> state, int lastIndex, PdfPageSink sink,
                                          bool toTheEnd) {
        constexpr int kAhead = 2;
        std::deque<QCoro::Task<PdfPage>> measuring;
        // QCoro tasks start when they are called, so each push already sets off its work. A
        // lastIndex of -1, from a document with no pages, leaves both loops without a turn.
        for (int i = 0; i <= lastIndex; ++i) {
            measuring.push_back(getPdfPage(state, i));
        }
        std::deque<QCoro::Task<QImage>> ahead;
        int asked = 0;
        const auto askAhead = [&] {
            while (asked <= lastIndex && int(ahead.size()) < kAhead) {
                // The front of `measuring` belongs to page `asked`, because the two advance
                // together.
                ahead.push_back(renderBitmap(std::move(measuring.front()), asked++));
                measuring.pop_front();
            }
        };
        // With pages 0 to 3 this asks for 0 and 1. Once page 0 has arrived, page 2 is asked for,
        // so 1 and 2 are under way while 0 is encoded.
        askAhead();
        std::exception_ptr failure;
        for (int i = 0; i <= lastIndex; ++i) {
            // Never empty here: each turn takes one task, and askAhead refills the queue as long
            // as pages remain.
            QCoro::Task<QImage> next = std::move(ahead.front());
            ahead.pop_front();
            QImage bitmap;
            try {
                bitmap = co_await std::move(next);
            } catch (...) {
                if (!toTheEnd) {
                    throw;
                }
                if (!failure) {
                    failure = std::current_exception();
                }
            }
            // Called after a failure as well, which is what lets a `toTheEnd` run get through the
            // remaining pages.
            askAhead();
            if (failure) {
                continue;
            }
            // Capturing the QImage by value only shares its pixels, and the original is still
            // needed for the sink below.
            auto encoding = runOnWorker([bitmap] { return PdfPageRender::pngOfBitmap(bitmap); });
            NpFileImage image = co_await std::move(encoding);
            auto handing =
                sink(NpPdfPage{std::move(image)}, DecodedPictureExt::ofBgraImage(std::move(bitmap)), i, lastIndex + 1);
            // A sink that returns false stops the run without an error, and the pages after it are
            // not handed on.
            if (!co_await std::move(handing)) {
                co_return;
            }
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
    }

    // Gives back either all the pages or an exception, never a partial list: the run goes to the
    // end and then rethrows the first failure.
    static QCoro::Task<QList<NpPdfPage>> renderPdfPages(std::shared_ptr<State> state, int lastIndex) {
        auto pages = std::make_shared<QList<NpPdfPage>>();
        PdfPageSink collect = [pages](NpPdfPage page, DecodedPicture, int, int) -> QCoro::Task<bool> {
            pages->append(std::move(page));
            co_return true;
        };
        auto rendering = renderInTurn(std::move(state), lastIndex, std::move(collect), true);
        co_await std::move(rendering);
        co_return QList<NpPdfPage>(*pages);
    }

    // With no pages the last index is -1 and the list comes back empty.
    static QCoro::Task<QList<NpPdfPage>> renderAllPdfPages(std::shared_ptr<State> state) {
        auto counting = pageCount(state);
        const int count = co_await std::move(counting);
        auto rendering = renderPdfPages(std::move(state), count - 1);
        co_return co_await std::move(rendering);
    }

    // Passes false for `toTheEnd`, so the first failing page ends the run; pages handed over
    // before it stay with the sink.
    static QCoro::Task<void> renderPdfPagesInTurn(std::shared_ptr<State> state, PdfPageSink sink) {
        auto counting = pageCount(state);
        const int count = co_await std::move(counting);
        auto rendering = renderInTurn(std::move(state), count - 1, std::move(sink), false);
        co_await std::move(rendering);
    }

    // Waits for the lock, so an open under way finishes first. The file and the provider stay in
    // the state, so a later call opens the document again.
    static QCoro::Task<void> dispose(std::shared_ptr<State> state) {
        auto locking = state->lock.scopedLock();
        AsyncMutex::Guard guard = co_await std::move(locking);
        // The helper ends with the last holder of the document.
        state->document.reset();
    }
};

// Opens nothing yet; the first call that needs the document does.
PdfUtils::PdfUtils(QString file, PdfPasswordProvider passwordProvider) : state_(std::make_shared<State>()) {
    state_->file = std::move(file);
    state_->passwordProvider = std::move(passwordProvider);
}

PdfUtils::~PdfUtils() = default;

QCoro::Task<std::shared_ptr<PdfDocument>> PdfUtils::pdfDocument() { return PdfUtilsTasks::pdfDocument(state_); }

QCoro::Task<int> PdfUtils::pageCount() { return PdfUtilsTasks::pageCount(state_); }

QCoro::Task<PdfPage> PdfUtils::getPdfPage(int index) { return PdfUtilsTasks::getPdfPage(state_, index); }

QCoro::Task<QList<NpPdfPage>> PdfUtils::renderPdfPages(int lastIndex) {
    return PdfUtilsTasks::renderPdfPages(state_, lastIndex);
}

QCoro::Task<QList<NpPdfPage>> PdfUtils::renderAllPdfPages() { return PdfUtilsTasks::renderAllPdfPages(state_); }

QCoro::Task<void> PdfUtils::renderPdfPagesInTurn(PdfPageSink sink) {
    return PdfUtilsTasks::renderPdfPagesInTurn(state_, std::move(sink));
}

QCoro::Task<void> PdfUtils::dispose() { return PdfUtilsTasks::dispose(state_); }

// Tells whether a document is held, even one whose isUsable() has turned false, because that one
// is dropped only at the next pdfDocument() call.
bool PdfUtils::isOpen() const { return state_->document != nullptr; }

}  // namespace qp
