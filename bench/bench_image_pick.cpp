// Picked photos into bounded image records: ten 6000 x 4000 JPEGs decoded, scaled into 3000 x 3000
// and encoded as PNG on workers, as picking them from disk does. The counter ui_gap_ms is the
// longest the event loop went without running a 5 ms timer meanwhile: the UI thread stays free.
#include <qcoro/qcorotask.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include "bench_qt_main.h"
#include "quillet_pro_pc/widgets/image_picker/pc_image_picker_util.h"

namespace {

using namespace qp;

// A photo-like picture: a gradient with shapes and text, so the JPEG and PNG coders have detail.
QImage photo(QSize size, int seed) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, size.width(), size.height());
    sky.setColorAt(0, QColor::fromHsv((seed * 37) % 360, 160, 230));
    sky.setColorAt(1, QColor::fromHsv((seed * 37 + 180) % 360, 200, 90));
    painter.fillRect(image.rect(), sky);
    for (int i = 0; i < 400; ++i) {
        painter.setBrush(QColor::fromHsv((i * 53 + seed) % 360, 180, 200, 160));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPoint((i * 7919 + seed * 131) % size.width(), (i * 104729) % size.height()), 40 + i % 120,
                            30 + i % 90);
    }
    painter.setPen(Qt::black);
    QFont font = painter.font();
    font.setPixelSize(160);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Label %1").arg(seed));
    return image;
}

void BM_PickTenPhotos(benchmark::State& state) {
    QTemporaryDir dir;
    QList<XFile> files;
    for (int i = 0; i < 10; ++i) {
        const QString path = dir.filePath(QStringLiteral("photo-%1.jpg").arg(i));
        photo(QSize(6000, 4000), i).save(path, "JPEG", 90);
        files.append(XFile{path});
    }
    qint64 longestGap = 0;
    for (auto _ : state) {
        QElapsedTimer sinceTick;
        sinceTick.start();
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
        ticker.start(5);
        const QList<NpFileImage> images = QCoro::waitFor(XFileList::getImageNotOverSize(files, QSize(3000, 3000)));
        longestGap = std::max(longestGap, sinceTick.elapsed());
        ticker.stop();
        if (images.size() != 10 || images[0].width != 3000 || images[0].height != 2000) {
            state.SkipWithError("the photos did not become 3000 x 2000 records");
            return;
        }
    }
    state.counters["ui_gap_ms"] = static_cast<double>(longestGap);
    state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(BM_PickTenPhotos)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return qp::bench::runWithApplication<QGuiApplication>(argc, argv); }
