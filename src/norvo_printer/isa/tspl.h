#pragma once

#include <optional>
#include <vector>

#include "norvo_printer/enums/printer_state.h"
#include "norvo_printer/isa/base_isa.h"
#include "norvo_printer/isa/print_task_result.h"

namespace qp {

// The text command language of the TSPL label printers: ASCII lines ended by CR LF, a BITMAP
// command carrying the raster (plain or zlib-compressed), binary device queries, and an unasked
// 11-byte report at the end of every printed page.
class TSPL : public BaseISA {
  public:
    QByteArray getPrinterType_CMD() const override;
    QByteArray getFirmwareVersion_CMD() const override;
    QByteArray getSN_CMD() const override;
    QByteArray getPrinterStatus_CMD() const override;
    QByteArray getSetDensity_CMD(int density) const override;
    // Written with exactly one decimal, a tie rounded away from zero (1.25 gives "1.3").
    QByteArray getSetSpeed_CMD(double speed) const;
    QByteArray getSetPaperType_CMD(PaperType paperType) const override;
    QByteArray getSetReference_CMD(int x, int y) const;
    QByteArray getSetFixDirection_CMD() const;
    QByteArray getSetAutoDotted_CMD(bool on) const override;
    QByteArray buildPrintImage(const PrintImageRequest& request) const override;

    CMDResponseHelper printerTypeResponseHelper() const override;
    CMDResponseHelper firmwareVersionResponseHelper() const override;
    CMDResponseHelper SNResponseHelper() const override;
    CMDResponseHelper printedLengthResponseHelper() const override;
    CMDResponseHelper printTaskLengthResponseHelper() const override;
    CMDResponseHelper printerStatusResponseHelper() const override;
    CMDResponseHelper printProgressResponseHelper() const override;
    CMDResponseHelper setPaperTypeResponseHelper() const override;

    // Bits 0 to 3: printing, lidOpen, outOfPaper, outOfVoltage; none of them set: [normal].
    static std::vector<PrinterState> parsePrinterStatus(uint8_t status);
    // The 11-byte report 1F F0 00, page id and index (unsigned 32-bit, big-endian); else none.
    static std::optional<PrintTaskResult> parsePrintTaskResult(QByteArrayView bytes);
    // The frame of the print-task report: 1F F0 00 and 11 bytes in all.
    static ISACMDStruct printTaskResultFrame();

    static QByteArray lineEnd() { return QByteArrayLiteral("\r\n"); }

  protected:
    // Text command followed by CR LF.
    static QByteArray line(const QByteArray& text);
};

// The older TSPL dialect: READC device queries, each followed by "READC X", and replies that end
// with four zero bytes.
class TSPLOld : public TSPL {
  public:
    QByteArray getPrinterType_CMD() const override;
    QByteArray getFirmwareVersion_CMD() const override;
    QByteArray getSN_CMD() const override;
    QByteArray getSetAutoDotted_CMD(bool on) const override;

    CMDResponseHelper printerTypeResponseHelper() const override;
    CMDResponseHelper firmwareVersionResponseHelper() const override;
    CMDResponseHelper SNResponseHelper() const override;
    CMDResponseHelper setAutoDottedResponseHelper() const override;
    CMDResponseHelper printedLengthResponseHelper() const override;
};

// CPCL: TSPL with the print job written as a CPCL page.
class CPCL : public TSPL {
  public:
    QByteArray buildPrintImage(const PrintImageRequest& request) const override;
};

// "SPEED" text of a speed: one decimal, ties away from zero, from the exact binary value.
QByteArray formatOneDecimal(double value);

}  // namespace qp
