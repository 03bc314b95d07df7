/*
 * Builds ready-made IPP attributes for printer queries and print jobs, each pairing a fixed name
 * with the value tag that decides its encoding. Most functions return one shared, immutable
 * attribute made through a common helper. The media size is a list instead, because IPP spells a
 * collection out as a run of attributes whose order carries the nesting. Callers must keep such
 * runs together and in order.
 */
#include "ipp/ipp/ipp_attributes.h"

#include <cmath>

namespace qp::IppAttributes {

namespace {
// T chooses the concrete class, which lets collection parts have types of their own. The value is
// encoded during construction, so one that does not suit the tag throws here and not when the
// message is sent.
template <typename T = IppAttributeRequest>
IppAttributePtr make(IppValueTag tag, const QString& name, IppValue value) {
    return std::make_shared<const T>(tag, name, std::move(value));
}
IppAttributePtr keyword(const QString& name, const QString& value) { return make(IppValueTag::keyword, name, value); }
IppAttributePtr integer(const QString& name, qint64 value) { return make(IppValueTag::integer, name, value); }
}  // namespace

IppAttributePtr charsetUTF8() {
    return make(IppValueTag::charset, QStringLiteral("attributes-charset"), QStringLiteral("utf-8"));
}
IppAttributePtr naturalLanguage() {
    return make(IppValueTag::naturalLanguage, QStringLiteral("attributes-natural-language"), QStringLiteral("zh-cn"));
}
IppAttributePtr printerUri(const QString& host) {
    return make(IppValueTag::uri, QStringLiteral("printer-uri"), QStringLiteral("ipp://localhost/printer/") + host);
}
IppAttributePtr printerStateReason() {
    return keyword(QStringLiteral("requested-attributes"), QStringLiteral("printer-state-reasons"));
}
// In IPP an attribute with an empty name is a further value of the one before it. This one must
// therefore directly follow an attribute such as printerStateReason(), whose list of requested
// names it extends.
IppAttributePtr printerStateWithoutNameAdditional() { return keyword(QString(), QStringLiteral("printer-state")); }
IppAttributePtr printerFirmwareStringVersion() {
    return keyword(QStringLiteral("requested-attributes"), QStringLiteral("printer-firmware-string-version"));
}
IppAttributePtr printerSerialNumber() {
    return keyword(QStringLiteral("requested-attributes"), QStringLiteral("printer-serial-number"));
}
IppAttributePtr jobCopies() { return integer(QStringLiteral("copies"), 1); }
IppAttributePtr jobSides() { return keyword(QStringLiteral("sides"), QStringLiteral("one-sided")); }
IppAttributePtr darkness(int density) { return integer(QStringLiteral("print-darkness"), density); }
IppAttributePtr speed(int speed) { return integer(QStringLiteral("print-speed"), speed); }
IppAttributePtr printScaling() { return keyword(QStringLiteral("print-scaling"), QStringLiteral("none")); }
IppAttributePtr printQuality() { return make(IppValueTag::enumTag, QStringLiteral("print-quality"), qint64(4)); }
IppAttributePtr documentFormat(const QString& format) {
    return make(IppValueTag::mimeMediaType, QStringLiteral("document-format"), format);
}
IppAttributePtr printPaperType(int paperType) { return integer(QStringLiteral("print-paper-type"), paperType); }
// The switch travels as the integer 1 or 0, not as an IPP boolean.
IppAttributePtr lineDotted(bool on) { return integer(QStringLiteral("print-dotted"), on ? 1 : 0); }
IppAttributePtr jobName() { return keyword(QStringLiteral("job-name"), QStringLiteral("test-doc")); }
IppAttributePtr lastDocument() { return make(IppValueTag::boolean, QStringLiteral("last-document"), true); }
IppAttributePtr jobId(int id) { return integer(QStringLiteral("job-id"), id); }
IppAttributePtr compression() { return keyword(QStringLiteral("compression"), QStringLiteral("gzip")); }

// IPP counts x-dimension and y-dimension in hundredths of a millimetre, so width and height are in
// millimetres. Fractions of a hundredth are cut off: 58.125 becomes 5812.
IppAttributeList mediaSize(double width, double height) {
    // The outer collection carries its name itself. A nested one is begun with an empty name,
    // because the member name before it already names it.
    auto begin = [](const QString& name) {
        return make<IppAttributeCollectionBegin>(IppValueTag::begCollection, name, std::monostate{});
    };
    auto end = [] { return make<IppAttributeCollectionEnd>(IppValueTag::endCollection, QString(), std::monostate{}); };
    // The member's name travels as the value of this attribute while its own name stays empty; the
    // attribute that follows holds the member's value.
    auto member = [](const QString& name) {
        return make<IppAttributeCollectionMemberName>(IppValueTag::memberAttrName, QString(), name);
    };
    auto value = [](qint64 v) { return make<IppAttributeCollectionMemberValue>(IppValueTag::integer, QString(), v); };
    // The first end closes media-size and the last closes media-col. The margins stand between the
    // two, which makes them members of media-col beside media-size; moving them above the first
    // end would put them inside media-size.
    return {
        begin(QStringLiteral("media-col")),
        member(QStringLiteral("media-size")),
        begin(QString()),
        member(QStringLiteral("x-dimension")),
        value(qint64(std::floor(width * 100.0))),
        member(QStringLiteral("y-dimension")),
        value(qint64(std::floor(height * 100.0))),
        end(),
        member(QStringLiteral("media-left-margin")),
        value(0),
        member(QStringLiteral("media-bottom-margin")),
        value(0),
        member(QStringLiteral("media-right-margin")),
        value(0),
        member(QStringLiteral("media-top-margin")),
        value(0),
        end(),
    };
}

}  // namespace qp::IppAttributes
