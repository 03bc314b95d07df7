// One fuzz input for the IPP message reader: the bytes decoded as a response and read the way the
// client reads its answers. Decoding may fail with the errors it names (IppDecodeException,
// std::invalid_argument, std::out_of_range) and the answer readers with IppTypeError; nothing may
// crash, and every attribute read lies within the bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ipp/ipp/ipp_package.h"
#include "ipp/ipp_printer/ipp_printer.h"

namespace qp::fuzz {

// Returns false when the decoded attributes hold more bytes than the message.
inline bool readIppMessage(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    IppPackage answer;
    try {
        answer = IppPackage::decode(bytes);
    } catch (const IppDecodeException&) {
        return true;
    } catch (const std::invalid_argument&) {
        return true;
    } catch (const std::out_of_range&) {
        return true;
    }
    qsizetype held = 0;
    for (const auto* list : {&answer.operationAttributes, &answer.jobAttributes, &answer.printerAttributes,
                             &answer.unsupportedAttributes}) {
        for (const auto& attribute : *list) {
            held += attribute->name().size() + attribute->encodedValueLength();
            attribute->toString();
        }
    }
    answer.toString();
    answer.isSuccessful();
    auto readAnswer = [&](auto&& read) {
        try {
            read();
        } catch (const IppTypeError&) {
        }
    };
    readAnswer([&] { IppPrinterAnswer::printerState(answer); });
    readAnswer([&] { IppPrinterAnswer::printerText(answer, QStringLiteral("printer-serial-number")); });
    readAnswer([&] { IppPrinterAnswer::printerText(answer, QStringLiteral("printer-firmware-string-version")); });
    readAnswer([&] { IppPrinterAnswer::jobId(answer); });
    readAnswer([&] { IppPrinterAnswer::jobAttributes(answer); });
    return held <= bytes.size();
}

}  // namespace qp::fuzz
