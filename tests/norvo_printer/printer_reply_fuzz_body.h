// One fuzz input for the printer reply readers. Byte 0 chooses the command language (its value
// modulo 8: KPL, VXLink, VXLink A4, TSPL, old TSPL, CPCL, colour protocol, IPP) and the size of the
// pieces the reply stream arrives in (its value divided by 8; 0: one piece). The rest is what the
// printer sent. Every recogniser of the language and the frame decoders read it; the stream cutter
// cuts it. Failures other than the ones the languages name fail the run, and so do claims beyond
// the bytes, a claim that changes with the bytes after it, and a cut that loses or repeats bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "fluxon_component/format_exception.h"
#include "norvo_printer/isa/colorful_print_isa.h"
#include "norvo_printer/isa/ipp_isa.h"
#include "norvo_printer/isa/isa_errors.h"
#include "norvo_printer/isa/kpl.h"
#include "norvo_printer/isa/response_stream_cutter.h"
#include "norvo_printer/isa/tspl.h"
#include "norvo_printer/isa/vxlink_a4.h"

namespace qp::fuzz {

inline std::unique_ptr<BaseISA> replyLanguage(int index) {
    switch (index % 8) {
        case 0:
            return std::make_unique<KPL>();
        case 1:
            return std::make_unique<Vxlink>();
        case 2:
            return std::make_unique<VxlinkA4>();
        case 3:
            return std::make_unique<TSPL>();
        case 4:
            return std::make_unique<TSPLOld>();
        case 5:
            return std::make_unique<CPCL>();
        case 6:
            return std::make_unique<ColorfulPrintISA>();
        default:
            return std::make_unique<IppISA>();
    }
}

// Every recogniser the language has (those it lacks throw UnimplementedError when asked).
inline std::vector<CMDResponseHelper> everyRecogniser(const BaseISA& isa) {
    std::vector<CMDResponseHelper> all;
    const std::vector<std::function<CMDResponseHelper()>> asks{
        [&] { return isa.printerTypeResponseHelper(); },     [&] { return isa.SNResponseHelper(); },
        [&] { return isa.firmwareVersionResponseHelper(); }, [&] { return isa.printedLengthResponseHelper(); },
        [&] { return isa.printerStatusResponseHelper(); },   [&] { return isa.setDensityResponseHelper(); },
        [&] { return isa.setPaperTypeResponseHelper(); },    [&] { return isa.printTaskLengthResponseHelper(); },
        [&] { return isa.printProgressResponseHelper(); },   [&] { return isa.setAutoDottedResponseHelper(); }};
    for (const auto& ask : asks) {
        try {
            all.push_back(ask());
        } catch (const UnimplementedError&) {
        }
    }
    for (auto& h : isa.otherResponseHelpers()) {
        all.push_back(std::move(h));
    }
    return all;
}

// The frame decoders of the binary languages, on the bytes as they are.
inline void decodeBinaryFrames(const QByteArray& bytes) {
    KPLStruct::fromBTBytes(bytes);
    KPLStruct::framePrefixLength(bytes);
    VXLinkStatusParser::parsePrinterStatus(bytes);
    VXLinkCmdResponseHelper::decodeHardwareAndSoftwareVersion(bytes);
    VxlinkFinishPrintResponse::fromBytes(bytes);
    VxlinkA4CmdResponse::decodePrinterStatus(bytes);
    VxlinkA4PrintProgress::fromParamData(bytes);
    VxlinkA4StartSendResult::fromTLVBytes(bytes);
    VxlinkA4CommandResultExt::fromResponseBytes(bytes);
    PaperTypeKPLExt::fromKPLValue(bytes);
    try {
        VxlinkA4WifiResult::fromBytes(bytes);
    } catch (const VxlinkTLVError&) {
    }
    try {
        VxlinkTLVUtil::splitTLVBytes(bytes);
    } catch (const VxlinkTLVError&) {
    }
    try {
        VxlinkA4WifiListItemModel::decodeListFromResponseBytes(bytes);
    } catch (const VxlinkA4JsonError&) {
    }
}

// Returns false when a recogniser or the cutter broke one of the rules above.
inline bool readPrinterReplies(const uint8_t* data, size_t size) {
    if (size == 0) {
        return true;
    }
    const std::unique_ptr<BaseISA> isa = replyLanguage(data[0]);
    const qsizetype piece = data[0] / 8;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1);

    for (const CMDResponseHelper& h : everyRecogniser(*isa)) {
        if (const auto n = h.hasThisCommandEnsure(bytes)) {
            if (*n <= 0 || *n > bytes.size() || h.hasThisCommandEnsure(bytes.first(*n)) != n) {
                return false;
            }
        }
        if (const auto n = h.frameLengthIfPrefix(bytes); n && *n <= bytes.size()) {
            return false;
        }
        h.isThisCommandPossible(bytes);
        try {
            h.parseContent(bytes);
        } catch (const FormatException&) {
        } catch (const VxlinkTLVError&) {
        } catch (const VxlinkA4JsonError&) {
        }
    }
    decodeBinaryFrames(bytes);

    // Cut whole and cut as a stream of pieces: every byte comes out exactly once, in order, and a
    // claimed piece is exactly what its recogniser claims.
    std::vector<CMDResponseHelper> cutters;
    try {
        cutters = isa->needEnsuredTypeResponseHelpers();
    } catch (const UnimplementedError&) {
    }
    auto checkPieces = [&](const std::vector<ReceivedDataSegment>& pieces, QByteArray& joined) {
        for (const auto& p : pieces) {
            joined += p.data;
            if (p.responseHelper && p.responseHelper->hasThisCommandEnsure(p.data) != p.data.size()) {
                return false;
            }
        }
        return true;
    };
    QByteArray joined;
    if (!checkPieces(splitDataByCmd(bytes, cutters), joined) || joined != bytes) {
        return false;
    }
    if (piece > 0) {
        ResponseStreamCutter cutter(cutters);
        QByteArray streamed;
        for (qsizetype at = 0; at < bytes.size(); at += piece) {
            if (!checkPieces(cutter.feed(QByteArrayView(bytes).sliced(at, std::min(piece, bytes.size() - at))),
                             streamed)) {
                return false;
            }
        }
        if (!checkPieces(cutter.flush(), streamed) || streamed != bytes) {
            return false;
        }
    }
    return true;
}

}  // namespace qp::fuzz
