// The session of a Wi-Fi access-point printer: no command language goes to it. Each label is laid
// out on a full-page grey canvas and handed to the printer's IPP service as a PWG raster page of one
// streamed job (opened by beforePrint, ended by afterPrint), or, without an open job, as a Print-Job
// of its own. Queries (state, firmware, serial number) are IPP requests.
#pragma once

#include <QSizeF>
#include <opencv2/core.hpp>

#include "ipp/ipp_printer/ipp_printer.h"
#include "norvo_picture/models/image_edit_module/np_file_image.h"
#include "norvo_printer/src/commands/printer_commands.h"

namespace qp {

// Put on a label's progress stream when its single Print-Job was not accepted; the print-job logic
// prints that label again.
class ApPrinterPrintJobFailed : public std::runtime_error {
  public:
    ApPrinterPrintJobFailed() : std::runtime_error("ApPrinterPrintJobFailed") {}
};

namespace PrinterSettingSpeedExt {
// round((speed − 0.5) × 2): 0.5 → 0, 1.0 → 1, 4.0 → 7, 8.0 → 15.
int ippSpeed(double speed);
}  // namespace PrinterSettingSpeedExt

class IppPrinterCommands : public PrinterCommands {
  public:
    // The device must carry an IppDeviceModel (std::invalid_argument otherwise). No connect step
    // runs: the printer is reached over IPP only.
    static std::shared_ptr<IppPrinterCommands> create(BaseConnector* connector, PrinterDeviceModelPtr model);

    const IppPrinter& ippPrinter() const { return m_ippPrinter; }
    // The streamed job of the current print job; replaced by the next beforePrintInAp, never cleared.
    const std::shared_ptr<IppPrinterTaskStream>& printTaskStream() const { return m_printTaskStream; }

    // Get-Job-Attributes: (job state, sheets completed).
    QCoro::Task<std::pair<std::optional<IppJobState>, std::optional<int>>> getJobState(int jobId);

    QCoro::Task<bool> beforePrintInAp(PrinterSetting setting) override;
    QCoro::Task<bool> afterPrintInAp() override;
    QCoro::Task<std::optional<bool>> cancelPrintJobInAp(int jobId) override;
    bool hasSendDocumentDoneInAp() const override;

    // The page of one label as PNG: a white W × H print canvas with the turned image pasted at
    // (x + xr, y + yr); when the head prints fewer rows than H along the page (pageSizeMm is
    // (W / dpm, H / dpm)), the excess rows are removed, white rows first, then rows spread through
    // the content.
    QCoro::Task<NpFileImage> layoutImageToPaper(cv::Mat image, int x, int y, int H, QSizeF pageSizeMm, int W, int xr,
                                                int yr) const;
    // H − floor(pageHeightMm / realPixelWidthInMM) with a real head resolution, else 0.
    static int excessRows(const BasePrinterInfoTemplate& t, int H, double pageHeightMm);

  protected:
    // The network writer: the placed label becomes a PNG page (layoutImageToPaper), sent as a job of
    // its own, or its grey pixels go into the job opened before the print (beforePrintInAp).
    QCoro::Task<void> writeLabel(PlacedLabel label, PrinterSetting setting, LabelProgress progress) override;
    bool isIppSession() const override { return true; }
    QCoro::Task<std::optional<PrinterStateList>> getPrinterStateFromIpp() override;
    QCoro::Task<std::optional<QString>> getFirmwareVersionFromIpp() override;
    QCoro::Task<std::optional<QString>> getSNFromIpp() override;

  private:
    IppPrinterCommands(BaseConnector* connector, PrinterDeviceModelPtr model, IppPrinter printer);

    IppPrinter m_ippPrinter;
    std::shared_ptr<IppPrinterTaskStream> m_printTaskStream;
};

}  // namespace qp
