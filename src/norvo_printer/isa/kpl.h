#pragma once

#include <QString>
#include <atomic>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "norvo_printer/enums/paper_type.h"
#include "norvo_printer/enums/printer_state.h"
#include "norvo_printer/enums/timer_type.h"
#include "norvo_printer/isa/base_isa.h"
#include "norvo_printer/isa/kpl_struct.h"

namespace qp {

// One KPL command before framing; framed in its protocol version by resuestBytes.
struct KPLFuncDefines {
    uint8_t group = 0;
    uint8_t function = 0;
    KPLResponseIOType ioType = KPLResponseIOType::request;
    QByteArray data{};
    KPLDefine kplDefine = KPLDefine::KPLDefine;

    QByteArray resuestBytes() const { return getRequestCMD(group, function, ioType, data, kplDefine); }

    // A version-2 image data piece (group 5, function 27): 01, line width w (16 bits), 00 00, 01,
    // piece length (16 bits), the piece.
    static KPLFuncDefines zlibPrint(int lineWidth, const QByteArray& piece, KPLDefine kplDefine);

    // Settings the printer firmware understands but the application never sends; their data is
    // zero-filled (two bytes, three for the clock). setAutoShutdownTime's reply has a recogniser.
    static KPLFuncDefines setSpeed(KPLDefine kplDefine);
    static KPLFuncDefines setAutoShutdownTime(KPLDefine kplDefine);
    static KPLFuncDefines setClockTime(KPLDefine kplDefine);
    static KPLFuncDefines setCountdownTime(KPLDefine kplDefine);
};

// KPL paper codes: gap 0, blackMark 1, noGap 2, tattoo 4.
namespace PaperTypeKPLExt {
uint8_t kplValue(PaperType t);
// The paper type whose one-byte code list equals the data; none for other data (also longer data).
std::optional<PaperType> fromKPLValue(QByteArrayView data);
}  // namespace PaperTypeKPLExt

// Kind of an unasked KPL report, with the code of its first data byte.
enum class KplReportEventType { state = 0, heat = 1, paper = 2, cover = 3, lowBattery = 4, batteryLevel = 5 };

struct KplReportEvent {
    KplReportEventType type = KplReportEventType::state;
    std::vector<PrinterState> states{};
    std::optional<bool> lowBattery{};
    std::optional<int> batteryLevel{};

    // "KplReportEvent{type: KplReportEventType.state, states: [PrinterState.normal], lowBattery: null, batteryLevel:
    // null}"
    QString toString() const;
    friend bool operator==(const KplReportEvent&, const KplReportEvent&) = default;
};

// The raw data of an RFID report.
struct KplReportRFID {
    QByteArray data{};

    // Empty for no data or a single 00 byte; otherwise one character per byte.
    QString oriInfoString() const;
    friend bool operator==(const KplReportRFID&, const KplReportRFID&) = default;
};

// The (group, function) pair of each KPL reply kind.
namespace PrinterResponseContentTypeKPLExt {
// The pair of the kind; a kind without a KPL pair fails with std::invalid_argument "未定义的指令类型".
std::pair<uint8_t, uint8_t> kplFuncStruct(PrinterResponseContentType kind, KPLDefine version = KPLDefine::KPLDefine);
}  // namespace PrinterResponseContentTypeKPLExt

// Dot lines of a raster and their packing.
namespace KplImageUtil {
using DotLine = std::vector<uint8_t>;  // one entry (0 or 1) per dot
// `height` lines of ceil(width / 8) * 8 bits each. A raster shorter than height * ceil(width / 8)
// bytes fails with std::invalid_argument.
std::vector<DotLine> getPerLineBits(QByteArrayView bytes, int width, int height);
// 8 bits a byte, the first the most significant; a short last group is padded with zero bits.
QByteArray getBytesFromBits(const DotLine& bits);
}  // namespace KplImageUtil

// Run-length code of one dot line: each byte is value * 128 + (run length - 1), runs of 1 to 128.
namespace Dymo {
QByteArray encode(const KplImageUtil::DotLine& bits);
}  // namespace Dymo

// The binary command language of the maker's own printer series. One object serves the whole
// process (instance()); it builds frames in the protocol version the printer last answered in,
// version 1 after construction and after reset().
class KPL : public BaseISA {
  public:
    KPL();

    // The process-wide object.
    static std::shared_ptr<KPL> instance();

    KPLDefine kplDefine() const { return static_cast<KPLDefine>(m_version->load()); }
    void reset() override;

    QByteArray getPrinterType_CMD() const override;
    QByteArray getSN_CMD() const override;
    QByteArray getFirmwareVersion_CMD() const override;
    QByteArray getPrinterStatus_CMD() const override;
    QByteArray getSetDensity_CMD(int density) const override;
    QByteArray getSetPaperType_CMD(PaperType paperType) const override;
    QByteArray getStartPrint_CMD() const;
    QByteArray getEndPrint_CMD() const;
    QByteArray getFirstTaskPaperWithdrawal_CMD() const;
    QByteArray getEndTaskFormfeed_CMD() const;
    QByteArray getStartPaperLocateWithoutResponse_CMD() const;
    QByteArray getSetXReferenceWithoutResponse_CMD(int x) const;
    QByteArray getSetPrintWidthWithoutResponse_CMD(int width) const;
    QByteArray getSetCanvasWidthWithoutResponse_CMD(int width) const;
    // Compression-rate setting; the rate is one byte.
    QByteArray getSetCompressRate(int rate) const;
    // The version-1 line record that skips one dot line (a run of one clear dot): 18 00.
    static QByteArray blankLineRecord();

    // The job of one raster: the compression-rate frame, then version-1 line records or version-2
    // zlib pieces, chosen by the protocol version. Uses the raster, the image size and dotsPerMM.
    // The rate is coded / plain * 100, truncated, and capped at 255 (it travels in one byte). An
    // image without dots, a raster shorter than its size or dotsPerMM below 1 fails with
    // std::invalid_argument.
    QByteArray buildPrintImage(const PrintImageRequest& request) const override;

    // ceil(a / b).
    static int getWidthParam(int a, int b);
    // Bits 0 to 4: printing, lidOpen, outOfPaper, outOfVoltage, overheat; none set: [normal].
    static std::vector<PrinterState> parsePrinterState(uint8_t state);
    // A timer reply: the kind carried by the first data byte; none for no data or an unknown value.
    static std::optional<TimerType> parseTimerType(QByteArrayView data);

    CMDResponseHelper printerTypeResponseHelper() const override;
    CMDResponseHelper SNResponseHelper() const override;
    CMDResponseHelper firmwareVersionResponseHelper() const override;
    CMDResponseHelper printerStatusResponseHelper() const override;
    CMDResponseHelper setDensityResponseHelper() const override;
    CMDResponseHelper setPaperTypeResponseHelper() const override;
    CMDResponseHelper hardwareVersionResponseHelper() const;
    CMDResponseHelper autoShutdownTimeResponseHelper() const;
    CMDResponseHelper setAutoShutdownTimeResponseHelper() const;
    CMDResponseHelper getDenistyResponseHelper() const;
    CMDResponseHelper getSpeedResponseHelper() const;
    CMDResponseHelper getPaperTypeResponseHelper() const;
    CMDResponseHelper startPaperLocateResponseHelper() const;
    CMDResponseHelper firstTaskPaperWithdrawalResponseHelper() const;
    CMDResponseHelper endTaskFormfeedResponseHelper() const;
    CMDResponseHelper startPrintResponseHelper() const;
    CMDResponseHelper endPrintResponseHelper() const;
    CMDResponseHelper setPrintWidthResponseHelper() const;
    CMDResponseHelper setCanvasWidthResponseHelper() const;
    CMDResponseHelper printerStatusNotifyHelper() const;
    CMDResponseHelper setXReferenceResponseHelper() const;
    CMDResponseHelper setCompressRateResponseHelper() const;
    CMDResponseHelper printerRFIDNotifyHelper() const;

    // The 22 recognisers, in the order that decides which one claims a frame.
    std::vector<CMDResponseHelper> needEnsuredTypeResponseHelpers() const override;

    // Version 2 compresses with a 1,024-byte window and sends the stream in pieces of this size.
    static constexpr int kZlibWindowBits = 10;
    static constexpr int kZlibPieceSize = 1024;

  private:
    QByteArray frame(uint8_t group, uint8_t function, KPLResponseIOType io, const QByteArray& data = {}) const;

    // Shared with the recognisers, which switch it when a reply carries the other version.
    std::shared_ptr<std::atomic<uint8_t>> m_version;
};

// One zlib stream (RFC 1950) at the default level with the given window bits.
QByteArray zlibCompressWindowBits(QByteArrayView bytes, int windowBits);

}  // namespace qp
