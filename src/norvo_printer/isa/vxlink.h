#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "norvo_printer/enums/printer_state.h"
#include "norvo_printer/isa/base_isa.h"

namespace qp {

// One VXLink command: 1D, 00, n + 5 (16 bits), group, command, type, n (16 bits), data, CRC-32 of
// group up to the end of the data (the KPL frame checksum), 1E. Numbers little-endian.
struct VXLinkFuncDefinesCommon {
    uint8_t group = 0;
    uint8_t command = 0;
    uint8_t type = 1;
    QByteArray data{};

    // Data longer than 65,530 bytes is refused with std::length_error.
    QByteArray requestBytes() const;
};

// The payload builders of the VXLink language.
struct VXLinkFuncDefines : VXLinkFuncDefinesCommon {
    // Group 6, command 7, data 01.
    static VXLinkFuncDefines setPrintQuality();
    // Group 6, command 3: tag 1 (2 bytes) the low 16 bits of taskId, tag 2 (4 bytes) the low 32
    // bits of dataLength, tag 3 (4 bytes) zero.
    static VXLinkFuncDefines startPrintTask(qint64 dataLength, qint64 taskId);
    // Group 6, command 4: the low 16 bits of taskId.
    static VXLinkFuncDefines finishPrintTask(qint64 taskId);
};

// The query commands of the A4 member.
struct VXLinkA4FuncDefines : VXLinkFuncDefinesCommon {};

struct VxlinkSoftwareVersion {
    QString version{};
    static VxlinkSoftwareVersion fromString(const QString& s) { return {s}; }
    friend bool operator==(const VxlinkSoftwareVersion&, const VxlinkSoftwareVersion&) = default;
};

struct VxlinkHardwareVersion {
    QString version{};
    static VxlinkHardwareVersion fromString(const QString& s) { return {s}; }
    friend bool operator==(const VxlinkHardwareVersion&, const VxlinkHardwareVersion&) = default;
};

struct VxlinkFinishPrintResponse {
    int taskId = 0;
    uint8_t printResult = 0;

    bool isSuccess() const { return printResult == 0; }
    // Records of the reply: tag 1 (at least 2 bytes) the task id, tag 2 (at least 1 byte) the
    // result; the walk ends at a record that runs past the end.
    static VxlinkFinishPrintResponse fromBytes(QByteArrayView data);
    // "FinishPrintTaskResponse{taskId: 5, printResult: 0x00, isSuccess: true}"
    QString toString() const;
    friend bool operator==(const VxlinkFinishPrintResponse&, const VxlinkFinishPrintResponse&) = default;
};

namespace VXLinkStatusParser {
// The six status bytes of a VXLink printer; fewer than 6 bytes read as [normal].
std::vector<PrinterState> parsePrinterStatus(QByteArrayView bytes);
}  // namespace VXLinkStatusParser

// Recognisers of VXLink replies. A frame is recognised when the bytes are exactly one frame of
// the recogniser's group and command; its type byte, data length and checksum are not checked.
namespace VXLinkCmdResponseHelper {

// The frame length when the bytes are exactly one frame of this group and command, else none.
std::optional<int> hasThisCommandEnsure(QByteArrayView bytes, uint8_t group, uint8_t command);
// When the bytes can be the start of such a frame that has not fully arrived, its length.
std::optional<int> framePrefixLength(QByteArrayView bytes, uint8_t group, uint8_t command);
// The data of a recognised frame, cut by its data-length field; none when the frame is not
// recognised or the field claims bytes that are not there.
std::optional<QByteArray> frameData(QByteArrayView bytes, uint8_t group, uint8_t command);

qint64 decodeInt(QByteArrayView data);
// True when the first byte is 0; false for no bytes.
bool decodeBool(QByteArrayView data);
std::vector<PrinterState> decodePrinterStatus(QByteArrayView data);
// The (hardware, software) version texts of the version records (tag 2 and tag 1).
std::pair<VxlinkHardwareVersion, VxlinkSoftwareVersion> decodeHardwareAndSoftwareVersion(QByteArrayView data);
VxlinkSoftwareVersion decodeSoftwareVersion(QByteArrayView data);
VxlinkHardwareVersion decodeHardwareVersion(QByteArrayView data);

template <typename D, typename F = D>
struct Recipe {
    PrinterResponseContentType kind;
    uint8_t group;
    uint8_t command;
    PrinterResponseType responseType = PrinterResponseType::response;
    // Decodes the data of a recognised frame; absent: the recogniser only cuts frames.
    std::function<std::optional<D>(const QByteArray& data)> decode{};
    std::function<std::optional<F>(const D&)> parseFinalContent{};
};

// Logs "VXLinkCmdResponseHelper解析数据: [..]" on every parse.
void logParse(const QByteArray& bytes);

template <typename D, typename F = D>
CMDResponseHelper make(Recipe<D, F> recipe) {
    const uint8_t g = recipe.group;
    const uint8_t c = recipe.command;
    auto decode = std::move(recipe.decode);
    return CMDResponseHelper::create<D, F>({
        .contentType = recipe.kind,
        .responseType = recipe.responseType,
        .hasThisCommandEnsure = [g, c](QByteArrayView b) { return hasThisCommandEnsure(b, g, c); },
        .framePrefix = [g, c](QByteArrayView b) { return framePrefixLength(b, g, c); },
        .isThisCommandPossible = [](QByteArrayView) { return true; },
        .parseContentFromOriBytes = [g, c, decode](const QByteArray& b) -> std::optional<D> {
            logParse(b);
            const auto data = frameData(b, g, c);
            if (!data || !decode) return std::nullopt;
            return decode(*data);
        },
        .parseFinalContent = std::move(recipe.parseFinalContent),
    });
}

}  // namespace VXLinkCmdResponseHelper

// The VXLink language. Print jobs go through the print-task commands, not the generic image
// command, which it refuses.
class Vxlink : public BaseISA {
  public:
    QByteArray getPrinterStatus_CMD() const override;
    QByteArray getSN_CMD() const override;
    QByteArray getFirmwareVersion_CMD() const override;
    // Refused (UnimplementedError with the language's message).
    QByteArray getSetDensity_CMD(int density) const override;
    QByteArray getSetPaperType_CMD(PaperType paperType) const override;
    QByteArray getPrinterType_CMD() const override;
    QByteArray buildPrintImage(const PrintImageRequest& request) const override;

    CMDResponseHelper SNResponseHelper() const override;
    CMDResponseHelper firmwareVersionResponseHelper() const override;
    CMDResponseHelper printerStatusResponseHelper() const override;
    virtual CMDResponseHelper startPrintTaskResponseHelper() const;
    virtual CMDResponseHelper finishPrintTaskResponseHelper() const;
    virtual CMDResponseHelper hardwareVersionResponseHelper() const;
    virtual CMDResponseHelper printVerticalLineSampleResponseHelper() const;
    virtual CMDResponseHelper setVerticalLineParameterResponseHelper() const;
    virtual CMDResponseHelper setPrintQualityResponseHelper() const;

    std::vector<CMDResponseHelper> needEnsuredTypeResponseHelpers() const override;
};

}  // namespace qp
