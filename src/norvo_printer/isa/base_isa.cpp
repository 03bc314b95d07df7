/*
 * Gives a printer language its fallbacks and the shared steps for raster data. A command the
 * language does not override throws UnimplementedError, while a recogniser it does not override
 * comes back as noneResponse() and is later filtered out of the stream-cutting list. A print job
 * goes through getPrintImage_CMD to the language's buildPrintImage, which can call
 * prepareRasterData for the image bytes, and that ends in zlibCompress when the request asks for
 * compression. Nothing here keeps state between calls.
 */
#include "norvo_printer/isa/base_isa.h"

#include <zlib.h>

#include "norvo_printer/isa/isa_errors.h"

namespace qp {

QByteArray BaseISA::getPrinterType_CMD() const { throw UnimplementedError("getPrinterType_CMD"); }
QByteArray BaseISA::getFirmwareVersion_CMD() const { throw UnimplementedError("getFirmwareVersion_CMD"); }
QByteArray BaseISA::getSN_CMD() const { throw UnimplementedError("getSN_CMD"); }
QByteArray BaseISA::getPrinterStatus_CMD() const { throw UnimplementedError("getPrinterStatus_CMD"); }
QByteArray BaseISA::getSetDensity_CMD(int) const { throw UnimplementedError("getSetDensity_CMD"); }
QByteArray BaseISA::getSetPaperType_CMD(PaperType) const { throw UnimplementedError("getSetPaperType_CMD"); }
QByteArray BaseISA::getSetAutoDotted_CMD(bool) const { throw UnimplementedError("getSetAutoDotted_CMD"); }
// The error names getPrintImage_CMD, the asynchronous entry, even when buildPrintImage was called
// directly.
QByteArray BaseISA::buildPrintImage(const PrintImageRequest&) const { throw UnimplementedError("getPrintImage_CMD"); }

// The request is taken by value so that the coroutine frame owns it and a caller's temporary may
// end first. An exception from buildPrintImage reaches the caller when the task is awaited.
QCoro::Task<QByteArray> BaseISA::getPrintImage_CMD(PrintImageRequest request) const {
    co_return buildPrintImage(request);
}

CMDResponseHelper BaseISA::printerTypeResponseHelper() const { return CMDResponseHelper::noneResponse(); }
CMDResponseHelper BaseISA::SNResponseHelper() const { return CMDResponseHelper::noneResponse(); }
CMDResponseHelper BaseISA::firmwareVersionResponseHelper() const { return CMDResponseHelper::noneResponse(); }
CMDResponseHelper BaseISA::printedLengthResponseHelper() const { return CMDResponseHelper::noneResponse(); }
CMDResponseHelper BaseISA::printerStatusResponseHelper() const { return CMDResponseHelper::noneResponse(); }
CMDResponseHelper BaseISA::setDensityResponseHelper() const { return CMDResponseHelper::noneResponse(); }
CMDResponseHelper BaseISA::setPaperTypeResponseHelper() const { return CMDResponseHelper::noneResponse(); }
CMDResponseHelper BaseISA::printTaskLengthResponseHelper() const { return CMDResponseHelper::noneResponse(); }
CMDResponseHelper BaseISA::printProgressResponseHelper() const { return CMDResponseHelper::noneResponse(); }
CMDResponseHelper BaseISA::setAutoDottedResponseHelper() const { return CMDResponseHelper::noneResponse(); }
std::vector<CMDResponseHelper> BaseISA::otherResponseHelpers() const { return {}; }

std::vector<CMDResponseHelper> BaseISA::needEnsuredTypeResponseHelpers() const {
    std::vector<CMDResponseHelper> all{printerTypeResponseHelper(),     SNResponseHelper(),
                                       firmwareVersionResponseHelper(), printedLengthResponseHelper(),
                                       printerStatusResponseHelper(),   setDensityResponseHelper(),
                                       setPaperTypeResponseHelper(),    printTaskLengthResponseHelper(),
                                       printProgressResponseHelper(),   setAutoDottedResponseHelper()};
    // The returned vector lives until the loop ends, so its elements can be moved from.
    for (auto& h : otherResponseHelpers()) all.push_back(std::move(h));
    std::vector<CMDResponseHelper> out;
    // Filtering keeps the order, so common recognisers still come before the language's own. With
    // only SN and status frames defined, the result is those two, SN first.
    for (auto& h : all)
        if (h.hasLengthTest()) out.push_back(std::move(h));
    return out;
}

const ByteSubstitutionTable& BaseISA::standardSubstitutionTable() const { return ValueReplaceExt::standardTable(); }

QByteArray BaseISA::prepareRasterData(const PrintImageRequest& request) const {
    // This copy shares its bytes with the request until data() detaches it, so the request keeps
    // its raster unchanged.
    QByteArray data = request.rasterBytes;
    if (!request.compress) {
        char* p = data.data();
        // Inversion covers whole bytes, padding included: 0xA0 becomes 0x5F, and in a 12-dot row
        // the 4 zero padding bits become ones.
        for (qsizetype i = 0; i < data.size(); ++i) p[i] = static_cast<char>(~static_cast<unsigned char>(p[i]));
        return data;
    }
    // The substitution belongs to the compressed form only.
    if (request.valueReplaceUtil == ValueReplaceUtil::standard)
        data = ValueReplaceExt::applyTable(standardSubstitutionTable(), data);
    return zlibCompress(data);
}

QByteArray zlibCompress(QByteArrayView bytes) {
    // compressBound gives the worst-case size. compress2 reads `bound` as the capacity and
    // overwrites it with the length written, which is why the resize below must use it afterwards.
    // Empty input still yields a short, valid stream and not an empty array.
    uLongf bound = compressBound(static_cast<uLong>(bytes.size()));
    QByteArray out(static_cast<qsizetype>(bound), Qt::Uninitialized);
    const int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &bound, reinterpret_cast<const Bytef*>(bytes.data()),
                             static_cast<uLong>(bytes.size()), Z_DEFAULT_COMPRESSION);
    if (rc != Z_OK) throw std::runtime_error("zlib compression failed");
    out.resize(static_cast<qsizetype>(bound));
    return out;
}

}  // namespace qp
