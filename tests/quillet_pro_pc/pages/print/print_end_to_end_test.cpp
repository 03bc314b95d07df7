// A label from its template JSON to the printer's bytes: the template reader, the editor's capture
// of the label view, the preview's lists, the print tasks and the job runner on a TSPL session.
// Each BITMAP payload is read back into dots; its QR code decodes with zxing-cpp and the serial
// pages differ.
#include <QDir>
#include <QTemporaryDir>
#include <set>

#include "../edit_main/code_decoders.h"
#include "print_job_fixture.h"
#include "print_label_support.h"
#include "quillet_pro_pc/core/storage/storage_service.h"
#include "quillet_pro_pc/pages/print_preview/print_preview_bloc.h"
#include "quillet_pro_pc/pages/print_preview/print_preview_print_action.h"

namespace qp::test {
namespace {

class PrintEndToEnd : public PrintJobFixture {
  protected:
    void SetUp() override {
        PrintJobFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        StorageService::resetInstance();
        await(StorageService::instance().init(dir.filePath(QStringLiteral("settings.ini"))));
    }
    void TearDown() override {
        StorageService::resetInstance();
        PrintJobFixture::TearDown();
    }
    QTemporaryDir dir;
};

TEST_F(PrintEndToEnd, ASerialLabelFromItsTemplatePrintsPagesOneToFiveWithReadableCodes) {
    const PatternModel doc = printFixtureDocument();
    auto label = std::make_shared<IpLabelItem>(std::make_shared<QList<DrawAttributeItem>>(doc.drawInfo),
                                               geometryOf(doc.canvasInfo.size.width(), doc.canvasInfo.size.height()));
    PrintPreviewBloc preview({label},
                             []() -> QCoro::Task<std::optional<PrinterSettingData>> { co_return std::nullopt; });
    preview.add(PrintPreviewInitialEvent{});
    ASSERT_TRUE(spinUntil([&] { return preview.state().kind == PrintPreviewState::Kind::normal; }));
    ASSERT_EQ(preview.state().finalPrintItems.size(), 5u);
    const auto tasks = await(PrintPreviewPrintAction::generatePrintTasks(preview.state(), nullptr));
    start(tasks);
    ASSERT_TRUE(
        runUntil([&] { return hasType(PrintProgressStateType::done) || hasType(PrintProgressStateType::failed); }));
    ASSERT_TRUE(hasType(PrintProgressStateType::done));
    const auto bitmaps = bitmapCommands();
    ASSERT_EQ(bitmaps.size(), 5u);
    std::set<QByteArray> distinct;
    for (const QByteArray& b : bitmaps) {
        const QImage dots = tsplBitmapDots(b);
        EXPECT_EQ(dots.width(), 400);
        EXPECT_EQ(dots.height(), 240);
        QImage shown = dots;
        if (!decodeZxing(dots)) {
            shown.invertPixels();  // a language whose set bits are paper
        }
        QDir().mkpath(QStringLiteral(QP_ARTIFACT_DIR));
        shown.save(QStringLiteral(QP_ARTIFACT_DIR "/print_e2e_page%1.png").arg(distinct.size() + 1));
        EXPECT_EQ(decodeZxing(shown), std::optional<std::string>("QUILLET-PRO"));
        distinct.insert(b);
    }
    EXPECT_EQ(distinct.size(), 5u) << "each page carries its own serial number";
    preview.close();
}

}  // namespace
}  // namespace qp::test
