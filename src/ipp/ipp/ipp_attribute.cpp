/*
 * Turns attributes into the bytes of an IPP message and into text for people to read. A sent
 * attribute starts from a value and encodes it in its constructor; a received one starts from
 * bytes and decodes them there. Both offer their value bytes through the same virtual methods, so
 * one serializer in the base class serves both.
 */
#include "ipp/ipp/ipp_attribute.h"

namespace qp {

namespace {
// Keeps the low byte of each UTF-16 unit, so U+4E2D becomes 0x2D. The result has as many bytes as
// the text has units, which is why name_.size() can serve as the name length on the wire.
QByteArray latin1Low8(const QString& text) {
    QByteArray out(text.size(), '\0');
    for (qsizetype i = 0; i < text.size(); ++i) {
        out[i] = char(text.at(i).unicode() & 0xFF);
    }
    return out;
}
}  // namespace

QByteArray IppAttribute::requestytes() const {
    const QByteArray nameBytes = latin1Low8(name_);
    const QByteArray value = encodedValueBytes();
    QByteArray out;
    // The 5 covers one tag byte and two 2-byte lengths: a 6-character name with a 4-byte value
    // takes 15 bytes.
    out.reserve(5 + nameBytes.size() + value.size());
    out.append(char(IppValueTagExt::value(valueTag_)));
    out.append(Int2Uint8listExt::toUint8ListBE(name_.size(), 2));
    out.append(nameBytes);
    out.append(Int2Uint8listExt::toUint8ListBE(encodedValueLength(), 2));
    out.append(value);
    return out;
}

// Encoding reads the member, as the parameter has been moved from by then. This relies on
// requestValues_ being declared before encodedValueBytes_.
IppAttributeRequest::IppAttributeRequest(IppValueTag valueTag, QString name, IppValue requestValues)
    : IppAttribute(valueTag, std::move(name)),
      requestValues_(std::move(requestValues)),
      encodedValueBytes_(IppValueTagExt::encode(valueTag, requestValues_)) {}

QString IppAttributeRequest::toString() const {
    return QStringLiteral("IppAttributeRequest{name: ") + name() + QStringLiteral(", valueTag: ") +
           IppValueTagExt::toString(valueTag()) + QStringLiteral(", requestValues: ") +
           ippValueToString(requestValues_) + QStringLiteral(", encodedValueLength: ") +
           QString::number(encodedValueLength()) + QStringLiteral(", encodedValueBytes: ") +
           QString::number(encodedValueBytes_.size()) + QStringLiteral("}");
}

// Decoding likewise reads the stored bytes, so responseValueBytes_ must stay declared before
// decodedValue_.
IppAttributeResponse::IppAttributeResponse(IppValueTag valueTag, QString name, QByteArray responseValueBytes)
    : IppAttribute(valueTag, std::move(name)),
      responseValueBytes_(std::move(responseValueBytes)),
      decodedValue_(IppValueTagExt::decode(valueTag, responseValueBytes_)) {}

QString IppAttributeResponse::toString() const {
    return QStringLiteral("IppAttributeResponse{name: ") + name() + QStringLiteral(", valueTag: ") +
           IppValueTagExt::toString(valueTag()) + QStringLiteral(", responseValueBytes: ") +
           QString::number(responseValueBytes_.size()) + QStringLiteral(", decodedValue: ") +
           ippValueToString(decodedValue_) + QStringLiteral(" hexvalue:") + Uint8ListHex::hex(responseValueBytes_) +
           QStringLiteral("}");
}

}  // namespace qp
