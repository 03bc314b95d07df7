// The picture page's heavy steps. A 6000 x 4000 JPEG imported into the picture workspace up to its first
// dithered preview, with the longest gap a 5 ms timer on the event loop saw meanwhile (ui_gap_ms); the
// baseline is picking the same photo into a bounded record plus one dithering of it for the label.
// A change of the print effect for that photo on the 100 x 150 mm label (one of the three presets,
// or the threshold slider of the B/W one) up to its new dithered preview; the baseline is the same
// dithering of the decoded photo alone.
// One slider change in the crop dialog's view of a 3000 x 2000 picture up to its new preview; the
// baseline is the colour matrix applied to that picture alone.
#include <qcoro/qcorotask.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "bench_qt_main.h"
#include "data_bridge/models/image_edit_module/color_matrix_option.h"
#include "norvo_picture/dithers/dither_serializable_util.h"
#include "norvo_picture/dithers/print_image_preparation.h"
#include "quillet_pro_pc/pages/image/picture_image_state.h"
#include "quillet_pro_pc/pages/image_editor/image_editor_widget.h"
#include "quillet_pro_pc/panels/picture_info_side.h"
#include "quillet_pro_pc/widgets/image_picker/pc_image_picker_util.h"

namespace {

using namespace qp;

QImage photo(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, size.width(), size.height());
    sky.setColorAt(0, QColor::fromHsv(40, 160, 230));
    sky.setColorAt(1, QColor::fromHsv(220, 200, 90));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 300; ++i) {
        painter.setBrush(QColor::fromHsv((i * 53) % 360, 180, 200, 160));
        painter.drawEllipse(QPoint((i * 7919) % size.width(), (i * 104729) % size.height()), 40 + i % 120, 30 + i % 90);
    }
    return image;
}

// One 6000 x 4000 JPEG on disk for the import benchmarks.
struct PhotoFile {
    PhotoFile() { photo(QSize(6000, 4000)).save(path(), "JPEG", 90); }
    QString path() const { return dir.filePath(QStringLiteral("photo.jpg")); }
    QTemporaryDir dir;
};

const PhotoFile& photoFile() {
    static const PhotoFile file;
    return file;
}

void BM_ImportPhotoToFirstPreview(benchmark::State& state) {
    const QList<XFile> files{XFile{photoFile().path()}};
    qint64 longestGap = 0;
    for (auto _ : state) {
        auto workspace = PictureSessionManager::instance().create(pictureConfig());
        QElapsedTimer sinceTick;
        sinceTick.start();
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
        ticker.start(5);
        const QList<NpFileImage> pictures = QCoro::waitFor(XFileList::getImageNotOverSize(files, QSize(3000, 3000)));
        QCoro::waitFor(workspace->addImages(pictures));
        longestGap = std::max(longestGap, sinceTick.elapsed());
        ticker.stop();
        const auto& items = workspace->imageItems().value();
        if (items.size() != 1 || !items[0].currentResult()) {
            state.SkipWithError("the photo was not shown dithered");
            return;
        }
        state.PauseTiming();
        QCoro::waitFor(PictureSessionManager::instance().dispose());
        state.ResumeTiming();
    }
    state.counters["ui_gap_ms"] = static_cast<double>(longestGap);
}
BENCHMARK(BM_ImportPhotoToFirstPreview)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BaselinePickPhotoAndDitherOnce(benchmark::State& state) {
    const QList<XFile> files{XFile{photoFile().path()}};
    const PictureDitherSettings settings = pictureConfig().initialSettings;
    for (auto _ : state) {
        const QList<NpFileImage> pictures = QCoro::waitFor(XFileList::getImageNotOverSize(files, QSize(3000, 3000)));
        const ImageDitherResultPtr result = QCoro::waitFor(resolveDitherResult(settings, pictures.front()));
        benchmark::DoNotOptimize(result.get());
    }
}
BENCHMARK(BM_BaselinePickPhotoAndDitherOnce)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs the event loop until `done`, sleeping while nothing happens.
void waitUntil(const std::function<bool()>& done) {
    QTimer wake;
    wake.start(5);
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

bool previewShown(PictureImageState& workspace) {
    const auto& items = workspace.imageItems().value();
    return !workspace.isLoadingValue() && !items.isEmpty() && items[0].currentResult();
}

// Arg 0: a preset (the three in turn); 1: the B/W preset's threshold slider.
void BM_PrintEffectChangeToPreview(benchmark::State& state) {
    const bool slider = state.range(0) == 1;
    auto workspace = PictureSessionManager::instance().create(pictureConfig());
    const QList<NpFileImage> pictures =
        QCoro::waitFor(XFileList::getImageNotOverSize({XFile{photoFile().path()}}, QSize(3000, 3000)));
    QCoro::waitFor(workspace->addImages(pictures));
    waitUntil([&] { return previewShown(*workspace); });
    if (slider) {
        workspace->selectDitherAlg(PictureInfoSide::filterTabs().at(1));
        waitUntil([&] { return previewShown(*workspace); });
    }
    int step = 0;
    for (auto _ : state) {
        ++step;
        if (slider) {
            const DitherParamsList params = workspace->ditherAlgValue()->getAlgParams();
            workspace->updateDitherParam(params.front().copyWith(100 + 40 * (step % 3)));
        } else {
            workspace->selectDitherAlg(PictureInfoSide::filterTabs().at(step % 3));
        }
        waitUntil([&] { return previewShown(*workspace); });
    }
    QCoro::waitFor(PictureSessionManager::instance().dispose());
}
BENCHMARK(BM_PrintEffectChangeToPreview)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BaselineDitherDecodedPhoto(benchmark::State& state) {
    const QList<NpFileImage> pictures =
        QCoro::waitFor(XFileList::getImageNotOverSize({XFile{photoFile().path()}}, QSize(3000, 3000)));
    const PictureDitherSettings settings = pictureConfig().initialSettings;
    const cv::Mat decoded = CvImageUtils::imdecodeChecked(pictures.front().fileBytes, cv::IMREAD_UNCHANGED);
    for (auto _ : state) {
        std::shared_ptr<DitherAlg> alg = DitherAlgAlg::copyWith(*settings.ditherAlg);
        ImageAfterDither dots =
            QCoro::waitFor(alg->getImageDitherResultFromMat(decoded, settings.labelSize(), settings.dotsPerMM));
        benchmark::DoNotOptimize(QCoro::waitFor(dots.previewImage()).fileBytes.size());
    }
}
BENCHMARK(BM_BaselineDitherDecodedPhoto)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CropViewSliderChange(benchmark::State& state) {
    CropRotateView view(photo(QSize(3000, 2000)), false, -1);
    view.resize(560, 480);
    int step = 0;
    for (auto _ : state) {
        const double brightness = 0.5 + 0.05 * (step++ % 20);
        view.setColorMatrix(
            ColorMatrixOption::brightness(brightness).concat(ColorMatrixOption::contrast(1.2)).toList());
    }
}
BENCHMARK(BM_CropViewSliderChange)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BaselineColorMatrixOnPicture(benchmark::State& state) {
    const QImage picture = photo(QSize(3000, 2000)).convertToFormat(QImage::Format_RGB888);
    const cv::Mat mat(picture.height(), picture.width(), CV_8UC3, const_cast<uchar*>(picture.constBits()),
                      size_t(picture.bytesPerLine()));
    const std::vector<double> matrix =
        ColorMatrixOption::brightness(0.8).concat(ColorMatrixOption::contrast(1.2)).toList();
    for (auto _ : state) {
        benchmark::DoNotOptimize(MatExt::applyColorMatrixSync(mat, matrix).data);
    }
}
BENCHMARK(BM_BaselineColorMatrixOnPicture)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return qp::bench::runWithApplication<QApplication>(argc, argv); }
