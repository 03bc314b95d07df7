#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <optional>
#include <vector>

#include "norvo_printer/enums/anti_wrinkle_type.h"
#include "norvo_printer/enums/paper_type.h"
#include "norvo_printer/isa/cmd_response_helper.h"
#include "norvo_printer/isa/value_replace.h"
#include "norvo_printer/printer_info_template/printer_setting.h"
#include "norvo_printer/printer_info_template/template_enums.h"

namespace qp {

// Everything the print path hands to a language for one raster image. Sizes, positions and the
// reference point are in dots.
struct PrintImageRequest {
    int canvasWidth = 0;
    int canvasHeight = 0;
    // One bit a dot, rows of whole bytes, most significant bit first, a set bit is a dot to print.
    QByteArray rasterBytes{};
    int imageWidth = 0;
    int imageHeight = 0;
    AntiWrinkleType antiWrinkle = AntiWrinkleType::off;
    bool compress = false;
    int dotsPerMM = 8;
    int x = 0;
    int y = 0;
    PrinterSetting setting{};
    int xReference = 0;
    int yReference = 0;
    // The model's substitution, given by the print path only when it compresses.
    std::optional<ValueReplaceUtil> valueReplaceUtil{};
};

// A printer command language: spells every command as finished bytes and supplies the reply
// recognisers. Members a language lacks return CMDResponseHelper::noneResponse() (recognisers) or
// throw UnimplementedError (commands).
class BaseISA {
  public:
    virtual ~BaseISA() = default;

    virtual QByteArray getPrinterType_CMD() const;
    virtual QByteArray getFirmwareVersion_CMD() const;
    virtual QByteArray getSN_CMD() const;
    virtual QByteArray getPrinterStatus_CMD() const;
    virtual QByteArray getSetDensity_CMD(int density) const;
    virtual QByteArray getSetPaperType_CMD(PaperType paperType) const;
    virtual QByteArray getSetAutoDotted_CMD(bool on) const;

    // The whole print job for one raster image.
    QCoro::Task<QByteArray> getPrintImage_CMD(PrintImageRequest request) const;
    // The same job, built synchronously.
    virtual QByteArray buildPrintImage(const PrintImageRequest& request) const;

    virtual CMDResponseHelper printerTypeResponseHelper() const;
    virtual CMDResponseHelper SNResponseHelper() const;
    virtual CMDResponseHelper firmwareVersionResponseHelper() const;
    virtual CMDResponseHelper printedLengthResponseHelper() const;
    virtual CMDResponseHelper printerStatusResponseHelper() const;
    virtual CMDResponseHelper setDensityResponseHelper() const;
    virtual CMDResponseHelper setPaperTypeResponseHelper() const;
    virtual CMDResponseHelper printTaskLengthResponseHelper() const;
    virtual CMDResponseHelper printProgressResponseHelper() const;
    virtual CMDResponseHelper setAutoDottedResponseHelper() const;
    // Further recognisers of a language, after the common ones.
    virtual std::vector<CMDResponseHelper> otherResponseHelpers() const;

    // The recognisers that can cut a reply out of the received stream, in the order that decides
    // which one claims a frame.
    virtual std::vector<CMDResponseHelper> needEnsuredTypeResponseHelpers() const;

    double minSpeed() const { return 0.5; }
    double maxSpeed() const { return 8.0; }
    int minDensity() const { return 0; }
    int maxDensity() const { return 15; }

    // Called on every connect.
    virtual void reset() {}

  protected:
    // The table behind `standard`; one table for the whole system.
    virtual const ByteSubstitutionTable& standardSubstitutionTable() const;
    // The raster data of a job: inverted when plain; substituted and zlib-compressed when compressed.
    QByteArray prepareRasterData(const PrintImageRequest& request) const;
};

// One zlib stream (RFC 1950) of the bytes at the default level and window.
QByteArray zlibCompress(QByteArrayView bytes);

}  // namespace qp
