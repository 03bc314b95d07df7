/*
 * Assembles IPP requests, writes them out as bytes and parses response bodies back into the same
 * structure. A request passes through encode, which fills the fields and draws the id, and then
 * requestData, which writes header, attribute groups, end tag and document in wire order. A
 * response goes through decode, which walks the bytes once and sorts attributes into lists by the
 * last group tag seen. Callers then check isSuccessful and pick single attributes by name with
 * ippFindResponseAttribute.
 */
#include "ipp/ipp/ipp_package.h"

#include <QRandomGenerator>
#include <QStringList>

namespace qp {

IppRequestId IppRequestId::random() {
    IppRequestId id;
    auto* rng = QRandomGenerator::system();
    for (auto& v : id.values) {
        // The upper bound is excluded, so the top bit of each byte stays clear and the id is never
        // negative when read as a signed 32-bit number.
        v = int(rng->bounded(128u));
    }
    return id;
}

QByteArray IppRequestId::bytes() const {
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i) {
        out[i] = char(values[i] & 0xFF);
    }
    return out;
}

IppPackage IppPackage::encode(IppAttributeList operationAttributes, IppOperationId operationId,
                              IppAttributeList jobAttributes, std::optional<QByteArray> data) {
    IppPackage p;
    // The explicit length is needed because the second byte is zero and would otherwise end the
    // string after one byte.
    p.ippVersion = QByteArray("\x02\x00", 2);
    p.operationId = operationId;
    p.requestId = IppRequestId::random().bytes();
    p.operationAttributes = std::move(operationAttributes);
    p.jobAttributes = std::move(jobAttributes);
    p.data = std::move(data);
    return p;
}

// The order of the appends is the message format itself: version, operation id, request id,
// groups, end tag, document.
QByteArray IppPackage::requestData() const {
    QByteArray out;
    // Only a first guess to save reallocations; the array still grows if the attributes need more
    // than 512 bytes.
    out.reserve(512 + (data ? data->size() : 0));
    out.append('\x02');
    out.append('\x00');
    out.append(operationId ? IppOperationIdBytesExtension::bytes(*operationId) : QByteArray(2, '\0'));
    out.append(requestId);
    // The operation group tag is written even when its list is empty, whereas the job and printer
    // tags appear only with attributes to follow.
    out.append('\x01');
    for (const auto& a : operationAttributes) {
        out.append(a->requestytes());
    }
    if (!jobAttributes.empty()) {
        out.append('\x02');
        for (const auto& a : jobAttributes) {
            out.append(a->requestytes());
        }
    }
    if (!printerAttributes.empty()) {
        out.append('\x04');
        for (const auto& a : printerAttributes) {
            out.append(a->requestytes());
        }
    }
    // Must stay directly before the document, since the end tag is what separates attributes from
    // raw data.
    out.append('\x03');
    if (data) {
        out.append(*data);
    }
    return out;
}

QByteArray IppResponseDecodeExt::decodeVersion(const QByteArray& bytes) { return bytes.mid(0, 2); }

// Needs at least four bytes, because at() does not allow an index past the end; decode checks the
// length first. The bytes 04 06 give 0x0406, clientErrorNotFound.
std::optional<IppStatusCode> IppResponseDecodeExt::decodeStatusCode(const QByteArray& bytes) {
    const int code = (int(uint8_t(bytes.at(2))) << 8) | int(uint8_t(bytes.at(3)));
    return IppStatusCodeExt::fromValue(code);
}

QByteArray IppResponseDecodeExt::decodeRequestId(const QByteArray& bytes) { return bytes.mid(4, 4); }

IppPackage IppPackage::decode(const QByteArray& bytes) {
    if (bytes.size() < 10) {
        throw IppDecodeException("response data length is too short");
    }
    IppPackage p;
    p.ippVersion = IppResponseDecodeExt::decodeVersion(bytes);
    p.statusCode = IppResponseDecodeExt::decodeStatusCode(bytes);
    p.requestId = IppResponseDecodeExt::decodeRequestId(bytes);

    enum class Group { operation, job, printer, unsupported, future };
    // Attributes that come before any group tag are filed as operation attributes.
    Group group = Group::operation;
    const auto* d = reinterpret_cast<const uint8_t*>(bytes.constData());
    const qsizetype n = bytes.size();
    // Takes the exclusive end of the next read and has to run before the bytes are touched; an end
    // equal to n is still allowed.
    auto need = [&](qsizetype end) {
        if (end > n) {
            throw std::out_of_range("IPP attribute runs past the end of the response (" + std::to_string(end) + " > " +
                                    std::to_string(n) + ")");
        }
    };
    // Attributes start after the eight header bytes. The loop ends at the end tag or, without an
    // error, when the bytes run out exactly between two attributes.
    qsizetype pos = 8;
    while (pos < n) {
        const int tag = d[pos];
        if (tag == 0x03) {
            break;
        }
        if (tag == 0x01 || tag == 0x02 || tag == 0x04 || tag == 0x05) {
            group = tag == 0x01   ? Group::operation
                    : tag == 0x02 ? Group::job
                    : tag == 0x04 ? Group::printer
                                  : Group::unsupported;
            ++pos;
            continue;
        }
        // Tags 0x01 to 0x05 are handled above, so this catches 0x00 and 0x06 to 0x0F. Larger
        // numbers are value tags and start an attribute.
        if (tag <= 0x0F && IntInIppDelimiterTagsExt::isFutureGroupTags(tag)) {
            group = Group::future;
            ++pos;
            continue;
        }
        need(pos + 3);
        const qsizetype nameLength = (qsizetype(d[pos + 1]) << 8) | d[pos + 2];
        // The extra 2 covers the value length field, which is read before the value itself can be
        // checked.
        need(pos + 3 + nameLength + 2);
        const QString name = QString::fromLatin1(reinterpret_cast<const char*>(d + pos + 3), nameLength);
        const qsizetype valueAt = pos + 3 + nameLength;
        const qsizetype valueLength = (qsizetype(d[valueAt]) << 8) | d[valueAt + 1];
        need(valueAt + 2 + valueLength);
        QByteArray value(reinterpret_cast<const char*>(d + valueAt + 2), valueLength);
        // Runs for attributes of future groups too, so an unknown value tag there also fails the
        // whole decode.
        const IppValueTag valueTag = IppValueTagExt::fromInt(tag);
        // An attribute with an empty name, which IPP uses for a further value of the one before,
        // is kept as its own entry, so list order matters.
        auto attribute = std::make_shared<const IppAttributeResponse>(valueTag, name, std::move(value));
        switch (group) {
            case Group::operation:
                p.operationAttributes.push_back(attribute);
                break;
            case Group::job:
                p.jobAttributes.push_back(attribute);
                break;
            case Group::printer:
                p.printerAttributes.push_back(attribute);
                break;
            case Group::unsupported:
                p.unsupportedAttributes.push_back(attribute);
                break;
            case Group::future:
                break;  // read and dropped
        }
        // The 5 is one tag byte plus two length fields of two bytes. A 6-byte name with a 4-byte
        // value moves on by 15.
        pos += 5 + nameLength + valueLength;
    }
    return p;
}

bool IppPackage::isSuccessful() const {
    // A code that fromValue could not map counts as failure, whatever its range.
    if (!statusCode) {
        return false;
    }
    const int v = IppStatusCodeExt::value(*statusCode);
    return v >= 0x0000 && v <= 0x00FF;
}

QString IppPackage::toString() const {
    auto list = [](const IppAttributeList& l) {
        QStringList parts;
        for (const auto& a : l) {
            parts << a->toString();
        }
        return QStringLiteral("[") + parts.join(QStringLiteral(", ")) + QStringLiteral("]");
    };
    return QStringLiteral("IppPackage{ippVersion: ") + Uint8ListHex::hex(ippVersion) +
           QStringLiteral(", operationId: ") +
           (operationId ? kIppOperationIdTable.toString(*operationId) : QStringLiteral("null")) +
           QStringLiteral(", statusCode: ") +
           (statusCode ? kIppStatusCodeTable.toString(*statusCode) : QStringLiteral("null")) +
           QStringLiteral(", requestId: ") + Uint8ListHex::hex(requestId) + QStringLiteral(", operationAttributes: ") +
           list(operationAttributes) + QStringLiteral(", jobAttributes: ") + list(jobAttributes) +
           QStringLiteral(", printerAttributes: ") + list(printerAttributes) +
           QStringLiteral(", unsupportedAttributes: ") + list(unsupportedAttributes) + QStringLiteral(", data: ") +
           (data ? Uint8ListHex::hex(*data) : QStringLiteral("null")) + QStringLiteral("}");
}

std::shared_ptr<const IppAttributeResponse> ippFindResponseAttribute(const IppAttributeList& list,
                                                                     const QString& name) {
    for (const auto& a : list) {
        // The first name match settles the result: if that entry is not a response attribute, the
        // cast gives null and later entries are not tried.
        if (a->name() == name) {
            return std::dynamic_pointer_cast<const IppAttributeResponse>(a);
        }
    }
    return nullptr;
}

}  // namespace qp
