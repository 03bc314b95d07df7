#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <any>
#include <functional>
#include <optional>
#include <string_view>
#include <type_traits>

namespace qp {

// Whether a reply answers a command that was sent or is a report the printer sends unasked.
enum class PrinterResponseType { response, notify };

// The kind of a reply. Used as a label; never stored or sent by its number.
enum class PrinterResponseContentType {
    printerType,
    sn,
    firmwareVersion,
    hardwareVersion,
    printerStatus,
    printerStatusReport,
    RFIDReport,
    getDensity,
    getSpeed,
    getPaperType,
    getAutoShutdownTime,
    setDensity,
    setPaperType,
    setAutoShutdownTime,
    setCanvasWidth,
    setPrintWidth,
    setXReference,
    setCompressRate,
    setVerticalLineParameter,
    setPrintPageId,
    startPaperLocate,
    firstTaskPaperWithdraw,
    endTaskFormfeed,
    startPrint,
    endPrint,
    printProgress,
    printedLength,
    printTaskLength,
    printVerticalLineSample,
    inkHeadClean,
    getSSIDList,
    getWifiStatus,
    deleteWifi,
};

std::string_view printerResponseContentTypeName(PrinterResponseContentType t);
std::string_view printerResponseTypeName(PrinterResponseType t);

// A fixed-length frame: leading bytes, total length, trailing bytes (possibly none).
struct ISACMDStruct {
    QByteArray leading;
    int length = 0;
    QByteArray trailing;

    // The frame length when the bytes start with a whole frame of this kind, else none. Only the
    // start of the bytes is examined; bytes after the frame are ignored.
    std::optional<int> getCommandEndIndex(QByteArrayView bytes) const;
    // When the bytes are shorter than a frame but agree with everything of the frame they cover,
    // the length the frame will have; else none. Lets a reader keep a reply split over two reads.
    std::optional<int> framePrefixLength(QByteArrayView bytes) const;
};

// A reply recogniser: what kind of reply it is, how to cut it out of a stream, whether some bytes
// can be it, and how to decode it. Parsers yield an empty std::any for none; typed access through
// parseContentAs<T>() and parseRawAs<T>().
class CMDResponseHelper {
  public:
    using LengthTest = std::function<std::optional<int>(QByteArrayView)>;
    using PossibleTest = std::function<bool(QByteArrayView)>;

    template <typename Raw, typename Final = Raw>
    struct Definition {
        std::optional<PrinterResponseContentType> contentType{};
        PrinterResponseType responseType = PrinterResponseType::response;
        // Cuts a frame of this kind out of a stream (and gives the prefix test with it).
        std::optional<ISACMDStruct> frame{};
        // For frames of variable length, in place of `frame`: the length test and its prefix test.
        LengthTest hasThisCommandEnsure{};
        LengthTest framePrefix{};
        PossibleTest isThisCommandPossible{};
        std::function<std::optional<Raw>(const QByteArray&)> parseContentFromOriBytes{};
        std::function<std::optional<Final>(const Raw&)> parseFinalContent{};
    };

    template <typename Raw, typename Final = Raw>
    static CMDResponseHelper create(Definition<Raw, Final> def);

    // No kind and no functions: the recogniser of a reply a language does not have.
    static CMDResponseHelper noneResponse();

    const std::optional<PrinterResponseContentType>& contentType() const { return m_contentType; }
    PrinterResponseType responseType() const { return m_responseType; }

    bool hasLengthTest() const { return static_cast<bool>(m_ensure); }
    bool hasParser() const { return static_cast<bool>(m_parseRaw); }

    // Length of the reply of this kind that starts exactly at the first byte, or none (also when
    // this recogniser cannot cut frames).
    std::optional<int> hasThisCommandEnsure(QByteArrayView bytes) const;
    // When the bytes can be the start of a frame of this kind that is not complete yet, the length
    // the frame will have; else none (also when this recogniser cannot cut frames).
    std::optional<int> frameLengthIfPrefix(QByteArrayView bytes) const;
    // Whether the bytes, taken whole, can be a complete reply of this kind (false without a test).
    bool isThisCommandPossible(QByteArrayView bytes) const;

    // The first-stage result (may throw where a language names a failure).
    std::any parseContentFromOriBytes(const QByteArray& bytes) const;
    // First stage, then the final stage when both exist; the raw result when both result types
    // are the same; else none.
    std::any parseContent(const QByteArray& bytes) const;

    template <typename T>
    std::optional<T> parseContentAs(const QByteArray& bytes) const {
        return cast<T>(parseContent(bytes));
    }
    template <typename T>
    std::optional<T> parseRawAs(const QByteArray& bytes) const {
        return cast<T>(parseContentFromOriBytes(bytes));
    }

    QString toString() const;

  private:
    template <typename T>
    static std::optional<T> cast(const std::any& a) {
        if (const T* v = std::any_cast<T>(&a)) return *v;
        return std::nullopt;
    }

    std::optional<PrinterResponseContentType> m_contentType;
    PrinterResponseType m_responseType = PrinterResponseType::response;
    LengthTest m_ensure;
    LengthTest m_prefix;
    PossibleTest m_possible;
    std::function<std::any(const QByteArray&)> m_parseRaw;
    std::function<std::any(const std::any&)> m_parseFinal;
    bool m_sameResultTypes = true;
};

template <typename Raw, typename Final>
CMDResponseHelper CMDResponseHelper::create(Definition<Raw, Final> def) {
    CMDResponseHelper h;
    h.m_contentType = def.contentType;
    h.m_responseType = def.responseType;
    if (def.frame) {
        ISACMDStruct frame = *def.frame;
        h.m_ensure = [frame](QByteArrayView b) { return frame.getCommandEndIndex(b); };
        h.m_prefix = [frame](QByteArrayView b) { return frame.framePrefixLength(b); };
    } else {
        h.m_ensure = std::move(def.hasThisCommandEnsure);
        h.m_prefix = std::move(def.framePrefix);
    }
    h.m_possible = std::move(def.isThisCommandPossible);
    if (def.parseContentFromOriBytes) {
        h.m_parseRaw = [f = std::move(def.parseContentFromOriBytes)](const QByteArray& b) -> std::any {
            auto r = f(b);
            return r ? std::any(std::move(*r)) : std::any();
        };
    }
    if (def.parseFinalContent) {
        h.m_parseFinal = [f = std::move(def.parseFinalContent)](const std::any& raw) -> std::any {
            const Raw* v = std::any_cast<Raw>(&raw);
            if (!v) return std::any();
            auto r = f(*v);
            return r ? std::any(std::move(*r)) : std::any();
        };
    }
    h.m_sameResultTypes = std::is_same_v<Raw, Final>;
    return h;
}

}  // namespace qp
