/*
 * Asks a printer for its network list and turns the text reply into separate names. The recogniser
 * accepts bytes only once they end in a line feed, then decodes and splits them. The remaining
 * response helpers throw when called, before any recogniser exists.
 */
#include "norvo_printer/isa/ipp_isa.h"

#include <QStringDecoder>

#include "norvo_printer/isa/isa_errors.h"

namespace qp {

QByteArray IppISA::getSSIDList_CMD() const { return QByteArrayLiteral("get ssid list \r\n"); }

CMDResponseHelper IppISA::getSSIDListResponseHelper() const {
    return CMDResponseHelper::create<QStringList>({
        .contentType = PrinterResponseContentType::getSSIDList,
        .isThisCommandPossible = [](QByteArrayView b) { return !b.isEmpty() && b.back() == '\n'; },
        .parseContentFromOriBytes = [](const QByteArray& b) -> std::optional<QStringList> {
            // Stateless keeps nothing back between calls, so a character cut off at the end of the
            // reply counts as an error.
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString text = decoder.decode(b);
            // decode() converts lazily, so hasError() means something only after the QString above
            // has been built.
            if (decoder.hasError()) throw FormatException("network list is not valid UTF-8");
            return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        },
    });
}

#define QP_IPP_UNIMPLEMENTED(member) \
    CMDResponseHelper IppISA::member() const { throw UnimplementedError("IppISA::" #member); }

QP_IPP_UNIMPLEMENTED(printerTypeResponseHelper)
QP_IPP_UNIMPLEMENTED(SNResponseHelper)
QP_IPP_UNIMPLEMENTED(firmwareVersionResponseHelper)
QP_IPP_UNIMPLEMENTED(printedLengthResponseHelper)
QP_IPP_UNIMPLEMENTED(printerStatusResponseHelper)
QP_IPP_UNIMPLEMENTED(setDensityResponseHelper)
QP_IPP_UNIMPLEMENTED(setPaperTypeResponseHelper)
QP_IPP_UNIMPLEMENTED(printTaskLengthResponseHelper)
QP_IPP_UNIMPLEMENTED(printProgressResponseHelper)
QP_IPP_UNIMPLEMENTED(setAutoDottedResponseHelper)

#undef QP_IPP_UNIMPLEMENTED

}  // namespace qp
