/*
 * Recognises printer replies in a byte stream and decodes them. ISACMDStruct tests the start of
 * the bytes against a fixed-length frame: getCommandEndIndex accepts a whole frame and
 * framePrefixLength one that is still arriving. CMDResponseHelper forwards each question to the
 * function stored for it and answers none, false or an empty std::any where there is no function.
 * Decoding runs in up to two stages, the second fed by the result of the first.
 */
#include "norvo_printer/isa/cmd_response_helper.h"

#include <array>

namespace qp {

namespace {
// Indexed by the enumerator's number, so the names must stand in the same order as
// PrinterResponseContentType.
constexpr std::array<std::string_view, 33> kContentTypeNames{"printerType",
                                                             "sn",
                                                             "firmwareVersion",
                                                             "hardwareVersion",
                                                             "printerStatus",
                                                             "printerStatusReport",
                                                             "RFIDReport",
                                                             "getDensity",
                                                             "getSpeed",
                                                             "getPaperType",
                                                             "getAutoShutdownTime",
                                                             "setDensity",
                                                             "setPaperType",
                                                             "setAutoShutdownTime",
                                                             "setCanvasWidth",
                                                             "setPrintWidth",
                                                             "setXReference",
                                                             "setCompressRate",
                                                             "setVerticalLineParameter",
                                                             "setPrintPageId",
                                                             "startPaperLocate",
                                                             "firstTaskPaperWithdraw",
                                                             "endTaskFormfeed",
                                                             "startPrint",
                                                             "endPrint",
                                                             "printProgress",
                                                             "printedLength",
                                                             "printTaskLength",
                                                             "printVerticalLineSample",
                                                             "inkHeadClean",
                                                             "getSSIDList",
                                                             "getWifiStatus",
                                                             "deleteWifi"};
// Stops the build when an enumerator is added without enlarging this table: deleteWifi is 32, and
// 32 + 1 matches 33 entries. It compares counts only, so two swapped names would pass.
static_assert(static_cast<size_t>(PrinterResponseContentType::deleteWifi) + 1 == kContentTypeNames.size());

QString closureText(bool present) { return present ? QStringLiteral("Closure") : QStringLiteral("null"); }
}  // namespace

std::string_view printerResponseContentTypeName(PrinterResponseContentType t) {
    return kContentTypeNames[static_cast<size_t>(t)];
}

std::string_view printerResponseTypeName(PrinterResponseType t) {
    return t == PrinterResponseType::notify ? "notify" : "response";
}

std::optional<int> ISACMDStruct::getCommandEndIndex(QByteArrayView bytes) const {
    // The size test must come before first(length) below, which requires that many bytes to be
    // present. A default-constructed struct has length 0 and matches nothing.
    if (length <= 0 || bytes.size() < length) return std::nullopt;
    if (!bytes.startsWith(leading)) return std::nullopt;
    if (!bytes.first(length).endsWith(trailing)) return std::nullopt;
    return length;
}

// Complements getCommandEndIndex: with n bytes at hand it answers only for 0 < n < length. Bytes
// between the leading and trailing parts are not checked, since their content varies from reply to
// reply.
std::optional<int> ISACMDStruct::framePrefixLength(QByteArrayView bytes) const {
    const qsizetype n = bytes.size();
    if (n == 0 || n >= length) return std::nullopt;
    const qsizetype lead = std::min<qsizetype>(n, leading.size());
    if (bytes.first(lead) != QByteArrayView(leading).first(lead)) return std::nullopt;
    // With length 10 and two trailing bytes, trailStart is 8. Eight received bytes skip the loop,
    // while nine compare bytes[8] with trailing[0]. The lower limit of 0 keeps the index into the
    // bytes from going negative should trailing be longer than the frame.
    const qsizetype trailStart = length - trailing.size();
    for (qsizetype i = std::max<qsizetype>(trailStart, 0); i < n; ++i)
        if (bytes[i] != trailing[i - trailStart]) return std::nullopt;
    // This is the full frame length, not the number of bytes still to come.
    return length;
}

CMDResponseHelper CMDResponseHelper::noneResponse() { return CMDResponseHelper(); }

std::optional<int> CMDResponseHelper::hasThisCommandEnsure(QByteArrayView bytes) const {
    // Calling an empty std::function throws std::bad_function_call, so each forwarder tests its
    // function first. That lets a noneResponse() helper be queried like any other.
    return m_ensure ? m_ensure(bytes) : std::nullopt;
}

std::optional<int> CMDResponseHelper::frameLengthIfPrefix(QByteArrayView bytes) const {
    return m_prefix ? m_prefix(bytes) : std::nullopt;
}

bool CMDResponseHelper::isThisCommandPossible(QByteArrayView bytes) const {
    return m_possible ? m_possible(bytes) : false;
}

std::any CMDResponseHelper::parseContentFromOriBytes(const QByteArray& bytes) const {
    return m_parseRaw ? m_parseRaw(bytes) : std::any();
}

// Without a first stage there is nothing to decode. When the first stage gives a value and a final
// stage exists, the final result stands, even if it is empty; there is no falling back to the raw
// value.
std::any CMDResponseHelper::parseContent(const QByteArray& bytes) const {
    if (!m_parseRaw) return std::any();
    std::any raw = m_parseRaw(bytes);
    if (raw.has_value() && m_parseFinal) return m_parseFinal(raw);
    // Reached when the raw result is empty or no final stage exists. A helper declared with Raw
    // int and Final QString but no final parser yields none here, so an int never passes for the
    // final content.
    if (m_sameResultTypes) return raw;
    return std::any();
}

// Shows which functions are set, not what they do; the prefix test is left out. For noneResponse()
// the content type and all three functions read "null", and the response type reads "response".
QString CMDResponseHelper::toString() const {
    const QString kind =
        m_contentType ? QStringLiteral("PrinterResponseContentType.") +
                            QString::fromLatin1(printerResponseContentTypeName(*m_contentType).data(),
                                                static_cast<int>(printerResponseContentTypeName(*m_contentType).size()))
                      : QStringLiteral("null");
    const auto type = printerResponseTypeName(m_responseType);
    return QStringLiteral("CMDResponseHelper{contentType: ") + kind +
           QStringLiteral(", responseType: PrinterResponseType.") +
           QString::fromLatin1(type.data(), static_cast<int>(type.size())) +
           QStringLiteral(", hasThisCommandEnsure: ") + closureText(static_cast<bool>(m_ensure)) +
           QStringLiteral(", isThisCommandPossible: ") + closureText(static_cast<bool>(m_possible)) +
           QStringLiteral(", parseContent: ") + closureText(static_cast<bool>(m_parseRaw)) + QLatin1Char('}');
}

}  // namespace qp
