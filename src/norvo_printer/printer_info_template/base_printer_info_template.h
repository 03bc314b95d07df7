#pragma once

#include <QString>
#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "norvo_printer/enums/connect_type.h"
#include "norvo_printer/enums/paper_type.h"
#include "norvo_printer/printer_info_template/template_enums.h"

namespace qp {

// A template JSON object that cannot be read: a required key is missing or null, a value has the
// wrong JSON type, or a head direction or default paper type is not one of the known values.
class PrinterTemplateJsonError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// USB identity of a printer as the Windows USB scan reports it.
struct WinUsbDeviceIds {
    QString vendorId;
    QString productId;
    std::optional<QString> hardwareId;
};

inline constexpr const char* kDefaultBleNotifyCharacteristic = "49535343-1e4d-4bd9-ba61-23c647249616";
inline constexpr const char* kDefaultBleWriteCharacteristic = "49535343-8841-43f4-a8d4-ecbe34729bb3";

// Everything the system knows about one printer model. Built with designated initialisers; the
// fields are never changed afterwards except the default paper type, which is fixed on first read
// when none was given. Equal (and hashed) by `customerName` alone.
struct BasePrinterInfoTemplate {
    bool enable = true;
    QString factoryName{};
    QString customerName{};
    std::optional<QString> appDisplayedName{};
    std::vector<DeviceISA> isas{};
    std::vector<ConnectType> connectTypes{};
    QString bleNotifyCharacteristic = QString::fromLatin1(kDefaultBleNotifyCharacteristic);
    QString bleWriteCharacteristic = QString::fromLatin1(kDefaultBleWriteCharacteristic);
    QString printerNameRegExp{};
    std::optional<QString> ippPrinterNameRegExp{};
    int maxPaperWidthInDots = 0;
    int maxPaperHeightInDots = 0;
    int dotsPerMM = 0;
    bool canzip = false;
    std::optional<ValueReplaceUtil> valueReplaceUtil{};
    int defaultDensity = 0;
    double defaultSpeed = 0.0;
    int defaultXOffset = 0;
    int defaultYOffset = 0;
    int defaultXReference = 0;
    int defaultYReference = 0;
    std::optional<QString> localIconPath{};
    std::optional<QString> serverIconPath{};
    QString type{};
    PrinterHeadDirection headDirection = PrinterHeadDirection::normal;
    bool canAdjustSpeed = true;
    bool supportLineDotted = true;
    double feedLengthBeforePrintTattoo = 0.0;
    std::vector<PaperType> supportedPaperType{PaperType::gap, PaperType::noGap, PaperType::blackMark};
    // The default paper type as given; read it through defaultPaperType().
    mutable std::optional<PaperType> storedDefaultPaperType{};
    std::optional<QString> testTags{};
    std::optional<double> headMaxDots{};
    std::optional<double> headLengthInMM{};
    std::optional<PrinterTimerVersion> printerTimerVersion{};
    bool needCheckRFIDSupport = false;
    std::optional<QString> vid{};
    std::optional<QString> pid{};
    std::optional<QString> hardwareId{};
    std::optional<QString> ieee1284DeviceId{};
    bool supportChromeOSMode = false;
    bool antiWrinkleDefaultOnWhenTattoo = false;

    // The stored default paper type; when none is stored, the first supported type (or `gap` when
    // the supported list is empty), which is then kept.
    PaperType defaultPaperType() const;

    bool isApPrinter() const;
    // Millimetres per dot of the print head, when both head values are known.
    std::optional<double> realPixelWidthInMM() const;
    bool hasRealDpi() const;

    // Matching a scanned device (name patterns are ECMAScript expressions, searched).
    bool isThisTypePrinter(const std::optional<QString>& advertisedName) const;
    bool isThisTypeIppPrinter(const QString& ty) const;
    bool isThisTypeWinUSBPrinter(const WinUsbDeviceIds& device) const;

    static BasePrinterInfoTemplate fromJson(const nlohmann::ordered_json& json);
    // All 41 keys in declaration order, nulls included.
    nlohmann::ordered_json toJson() const;

    friend bool operator==(const BasePrinterInfoTemplate& a, const BasePrinterInfoTemplate& b) {
        return a.customerName == b.customerName;
    }
};

size_t qHash(const BasePrinterInfoTemplate& t, size_t seed = 0);

// Default offsets in millimetres (dots / dotsPerMM); 0 when dotsPerMM is not positive.
namespace BasePrinterInfoTemplateExt {
double defaultXOffsetMm(const BasePrinterInfoTemplate& t);
double defaultYOffsetMm(const BasePrinterInfoTemplate& t);
}  // namespace BasePrinterInfoTemplateExt

// The "usable" test of the template lookups.
namespace BasePrinterInfoTemplateEnabledExt {
bool hasEnabledISA(const BasePrinterInfoTemplate& t);
bool hasEnabledConnectType(const BasePrinterInfoTemplate& t);
bool hasEnabledValueReplaceUtil(const BasePrinterInfoTemplate& t);
bool hasEnabledParams(const BasePrinterInfoTemplate& t);
}  // namespace BasePrinterInfoTemplateEnabledExt

namespace BasePrinterInfoTemplateJsonExt {
nlohmann::ordered_json supportedPaperTypeToJson(const std::vector<PaperType>& list);
// Codes without a paper type are dropped; order is kept.
std::vector<PaperType> supportedPaperTypeFromJson(const nlohmann::ordered_json& list);
std::optional<PrinterTimerVersion> timerVersionFromJson(const std::optional<std::string>& text);
}  // namespace BasePrinterInfoTemplateJsonExt

namespace BasePrinterInfoTemplateLocalIconExt {
// Asset path of the model picture inside the printer SDK's assets, or none.
std::optional<QString> localIconImageProvider(const BasePrinterInfoTemplate& t);
}  // namespace BasePrinterInfoTemplateLocalIconExt

namespace PrinterIconUtils {
QString defaultIconProvider();
}  // namespace PrinterIconUtils

// Tests a name pattern of a model template against a subject: ECMAScript dialect, case-sensitive,
// searched anywhere. A pattern that does not compile never matches (logged once per pattern).
// Subjects are cut to their first kMaxPatternSubjectBytes bytes, far above any real device name.
inline constexpr size_t kMaxPatternSubjectBytes = 1024;
bool templatePatternSearch(const QString& pattern, const QString& subject);

}  // namespace qp

template <>
struct std::hash<qp::BasePrinterInfoTemplate> {
    size_t operator()(const qp::BasePrinterInfoTemplate& t) const noexcept { return qp::qHash(t); }
};
