// USB device records: map and JSON forms, text forms, endpoint helpers; the USB log's filters.
#include "norvo_printer_support/libusb_models/libusb_models.h"

#include <gtest/gtest.h>

#include "fluxon_component/format_exception.h"
#include "norvo_printer_support/libusb_logger/libusb_logger.h"
#include "usb_test_support.h"

using namespace qp;

namespace {

// Gives a value to each of the thirteen keys that toMap writes, so a field lost on the way through
// a map or JSON shows up as a difference. The tests below rely on these exact values and on the
// order of the endpoints.
LibusbDeviceInfo fullRecord() {
    LibusbDeviceInfo d;
    d.busNumber = 2;
    d.deviceAddress = 17;
    d.vendorId = 0x1A86;
    d.productId = 0x0483;
    d.manufacturer = QStringLiteral("ACME");
    d.product = QStringLiteral("LP1");
    d.serialNumber = QStringLiteral("SN1");
    d.endpointsInfo = QStringLiteral("配置 1 (打印机接口 0):\n");
    d.endpoints = {UsbEndpointInfo{0x02, 64, UsbTransferType::bulk, 0},
                   UsbEndpointInfo{0x81, 512, UsbTransferType::bulk, 0},
                   UsbEndpointInfo{0x83, 8, UsbTransferType::interrupt, 1}};
    d.accessState = UsbDeviceAccessState::busy;
    d.openErrorCode = -6;
    d.openErrorDesc = QStringLiteral("Resource busy");
    d.ieee1284DeviceId = QStringLiteral("MFG:ACME;MDL:LP1;");
    return d;
}

}  // namespace

TEST(LibusbDeviceInfoTest, MapRoundTripKeepsEveryFieldAndKeyOrder) {
    const LibusbDeviceInfo d = fullRecord();
    const UsbMap map = d.toMap();
    std::vector<std::string> keys;
    for (auto it = map.begin(); it != map.end(); ++it) {
        keys.push_back(it.key());
    }
    // The keys are compared as a sequence, so this also needs UsbMap to keep insertion order: a
    // map that sorted its keys would put accessState first.
    EXPECT_EQ(keys, (std::vector<std::string>{"busNumber", "deviceAddress", "vendorId", "productId", "manufacturer",
                                              "product", "serialNumber", "endpointsInfo", "endpoints", "accessState",
                                              "openErrorCode", "openErrorDesc", "ieee1284DeviceId"}));
    // Enums cross as their integer value, here busy as 3 and below bulk as 2. Reordering the
    // enumerators would change the map form.
    EXPECT_EQ(map["accessState"], 3);
    EXPECT_EQ(map["endpoints"][1],
              (UsbMap{{"address", 0x81}, {"maxPacketSize", 512}, {"transferType", 2}, {"interfaceNumber", 0}}));
    const LibusbDeviceInfo back = LibusbDeviceInfo::fromMap(map);
    // Comparing the two maps covers all the keys at once. It can't notice a field that toMap
    // itself leaves out, which is why the key list is checked above.
    EXPECT_EQ(back.toMap(), map);
    EXPECT_EQ(back.openErrorDesc, d.openErrorDesc);
    EXPECT_EQ(back.endpoints[2].transferType, UsbTransferType::interrupt);

    // Absent values cross as null and come back absent.
    LibusbDeviceInfo bare;
    bare.vendorId = 1;
    const UsbMap bareMap = bare.toMap();
    EXPECT_TRUE(bareMap["manufacturer"].is_null());
    EXPECT_FALSE(LibusbDeviceInfo::fromMap(bareMap).ieee1284DeviceId.has_value());
}

// Only the four numeric ids are required. Other fields may be absent and take defaults, but one
// that is present with a bad value makes the whole record fail.
TEST(LibusbDeviceInfoTest, FromMapDefaultsAndFailures) {
    const UsbMap minimal{{"busNumber", 1}, {"deviceAddress", 2}, {"vendorId", 3}, {"productId", 4}};
    const LibusbDeviceInfo d = LibusbDeviceInfo::fromMap(minimal);
    EXPECT_EQ(d.accessState, UsbDeviceAccessState::unknown);
    EXPECT_TRUE(d.endpoints.empty());
    EXPECT_EQ(d.openErrorCode, 0);
    EXPECT_TRUE(d.interfaceNumbers().empty());

    for (const char* key : {"busNumber", "deviceAddress", "vendorId", "productId"}) {
        // Each case starts from a new copy of the valid minimal map, so the one changed key is the
        // only possible cause of the exception.
        UsbMap missing = minimal;
        missing.erase(key);
        EXPECT_THROW(LibusbDeviceInfo::fromMap(missing), FormatException) << key;
        UsbMap wrong = minimal;
        // A numeric string is not converted: "1" fails just as a missing key does.
        wrong[key] = "1";
        EXPECT_THROW(LibusbDeviceInfo::fromMap(wrong), FormatException) << key;
    }
    UsbMap badText = minimal;
    badText["product"] = 5;
    EXPECT_THROW(LibusbDeviceInfo::fromMap(badText), FormatException);
    UsbMap badEndpoint = minimal;
    // This endpoint lacks interfaceNumber. One incomplete endpoint rejects the whole record
    // instead of being skipped.
    badEndpoint["endpoints"] = UsbMap::array({UsbMap{{"address", 1}, {"maxPacketSize", 64}, {"transferType", 2}}});
    EXPECT_THROW(LibusbDeviceInfo::fromMap(badEndpoint), FormatException);
    UsbMap badState = minimal;
    // A number outside the enum throws; it does not fall back to unknown, which is reserved here
    // for an absent key.
    badState["accessState"] = 9;
    EXPECT_THROW(LibusbDeviceInfo::fromMap(badState), FormatException);
}

TEST(LibusbDeviceInfoTest, JsonAndTextForms) {
    const UsbMap json = fullRecord().toJson();
    // JSON is a shorter form than the map, ten entries against thirteen, and its ids are hex text,
    // which fromMap would refuse.
    EXPECT_EQ(json.size(), 10u);
    EXPECT_EQ(json["vendorId"], "0x1a86");
    // The hex is lower case and unpadded, so 0x0483 gives 0x483, whereas toString below pads the
    // same id to 0483.
    EXPECT_EQ(json["productId"], "0x483");
    EXPECT_FALSE(json.contains("accessState"));
    EXPECT_FALSE(json.contains("openErrorCode"));
    EXPECT_EQ(json.begin().key(), "busNumber");
    EXPECT_EQ((--json.end()).key(), "ieee1284DeviceId");

    // The bus is padded to three places with zeros but the address with spaces, so 17 leaves two
    // blanks after "Device". The product comes before the manufacturer.
    EXPECT_EQ(fullRecord().toString(), QStringLiteral("Bus 002 Device  17: VID:PID 1a86:0483 - LP1 (ACME)"));
    LibusbDeviceInfo unnamed;
    unnamed.busNumber = 1;
    unnamed.deviceAddress = 5;
    EXPECT_EQ(unnamed.toString(), QStringLiteral("Bus 001 Device   5: VID:PID 0000:0000 - Unknown (Unknown)"));

    // Bit 7 of the address gives the direction and the low four bits the number: 0x81 is IN,
    // endpoint 1. In the next case 0x0C has bit 7 clear, so it is OUT, with the number in decimal
    // (12) and the address in hex (0xc).
    EXPECT_EQ((UsbEndpointInfo{0x81, 64, UsbTransferType::bulk, 0}.toString()),
              QStringLiteral("EP01 IN (0x81) - BULK, Max: 64 bytes"));
    EXPECT_EQ((UsbEndpointInfo{0x0C, 8, UsbTransferType::interrupt, 0}.toString()),
              QStringLiteral("EP12 OUT (0xc) - INTERRUPT, Max: 8 bytes"));
    EXPECT_EQ(toString(UsbSendStatus::failed), QStringLiteral("UsbSendStatus.failed"));
    EXPECT_EQ(toString(UsbDeviceAccessState::requiresZadig), QStringLiteral("UsbDeviceAccessState.requiresZadig"));
}

TEST(LibusbDeviceInfoTest, EndpointHelpers) {
    LibusbDeviceInfo d;
    // Interface 1 is listed before interface 0, and the IN addresses are out of order, so a helper
    // that sorted its endpoints would return a different first match.
    d.endpoints = {
        UsbEndpointInfo{0x03, 64, UsbTransferType::bulk, 1}, UsbEndpointInfo{0x82, 64, UsbTransferType::bulk, 1},
        UsbEndpointInfo{0x81, 64, UsbTransferType::bulk, 0}, UsbEndpointInfo{0x02, 64, UsbTransferType::bulk, 0},
        UsbEndpointInfo{0x84, 8, UsbTransferType::interrupt, 0}};
    // Interface numbers come back sorted and without duplicates: 1, 1, 0, 0, 0 gives 0, 1.
    EXPECT_EQ(d.interfaceNumbers(), (std::vector<int>{0, 1}));
    EXPECT_EQ(d.getFirstBulkInEndpoint(-1)->address, 0x82);  // list order, any interface
    EXPECT_EQ(d.getFirstBulkInEndpoint(0)->address, 0x81);
    // 0x84 is also an IN endpoint but uses interrupt transfers, so only 0x82 and 0x81 count.
    EXPECT_EQ(d.getBulkInEndpoints(-1).size(), 2u);
    // No endpoint belongs to interface 2, and the result is an empty optional, so callers must
    // check it before dereferencing.
    EXPECT_FALSE(d.getFirstBulkInEndpoint(2).has_value());
    EXPECT_EQ(d.getFirstBulkOutEndpoint()->address, 0x03);  // no interface filter
    EXPECT_EQ(d.getBulkOutEndpoints().size(), 2u);
    EXPECT_TRUE(d.endpoints[1].isIn());
    EXPECT_EQ(d.endpoints[0].direction(), UsbEndpointDirection::out);
}

TEST(LibusbDeviceInfoTest, BytesInMaps) {
    EXPECT_EQ(bytesFromMapValue(bytesToMapValue({0, 7, 255})), (std::vector<uint8_t>{0, 7, 255}));
    // A plain array of numbers is accepted as bytes too, not just what bytesToMapValue produces.
    EXPECT_EQ(bytesFromMapValue(UsbMap::array({1, 2})), (std::vector<uint8_t>{1, 2}));
    // 256 is refused instead of being cut down to a byte, which would silently turn it into 0.
    EXPECT_THROW(bytesFromMapValue(UsbMap::array({256})), FormatException);
    EXPECT_THROW(bytesFromMapValue(UsbMap("x")), FormatException);
}

// ---- USB log ----

class LibusbLoggerTest : public ::testing::Test {
  protected:
    // The global level and the logger instance outlive a test. Both are put back so that the next
    // test doesn't inherit a level or filter from this one.
    void TearDown() override {
        LibusbLogger::setGlobalLevel(LibusbLogLevel::warning);
        LibusbLogger::resetInstance();
    }
    qp::test::UsbLogCapture log;
};

TEST_F(LibusbLoggerTest, FilterChoicePerLevel) {
    struct Case {
        LibusbLogLevel level;
        const char* filter;
        bool warningPasses;
        bool errorPasses;
    };
    const Case cases[] = {
        {LibusbLogLevel::off, "OffFilter", false, false},    {LibusbLogLevel::error, "ErrorFilter", false, true},
        {LibusbLogLevel::fatal, "ErrorFilter", false, true}, {LibusbLogLevel::warning, "WarningFilter", true, true},
        {LibusbLogLevel::info, "InfoFilter", true, true},    {LibusbLogLevel::all, "ProductionFilter", true, true},
    };
    // Creates the logger before the loop, so that any lines logged by its creation are cleared and
    // lines[0] and lines[1] come from setLevel.
    LibusbLogger::instance();
    for (const auto& c : cases) {
        log.clear();
        LibusbLogger::instance().setLevel(c.level);
        const QStringList lines = log.lines();
        // Stops the test here if there are too few lines, because the checks below index the first
        // two.
        ASSERT_GE(lines.size(), 2) << c.filter;
        EXPECT_EQ(lines[0], QStringLiteral("[LibusbLogger] _createFilter: level=") + toString(c.level));
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("[LibusbLogger] using ") + QLatin1String(c.filter)));
        // Only the all level falls through to the default filter, and only its line carries this
        // suffix.
        EXPECT_EQ(lines[1].endsWith(QStringLiteral(" (default)")), c.level == LibusbLogLevel::all);
        log.clear();
        libusbLog().w(QStringLiteral("warn-line"));
        libusbLog().e(QStringLiteral("error-line"));
        EXPECT_EQ(log.contains(QStringLiteral("warn-line")), c.warningPasses) << c.filter;
        EXPECT_EQ(log.contains(QStringLiteral("error-line")), c.errorPasses) << c.filter;
    }
    log.clear();
    LibusbLogger::instance().setLevel(LibusbLogLevel::debug);
    EXPECT_TRUE(log.contains(QStringLiteral("[LibusbLogger] using DevelopmentFilter")));
}

// The filter is chosen when the instance is created or when setLevel is called on it. A later
// change of the global level alters what level() reports but not what gets through.
TEST_F(LibusbLoggerTest, GlobalLevelDoesNotChangeAnExistingFilter) {
    // Drops any existing instance first, so that the libusbLog() call below has to build one from
    // the new global level.
    LibusbLogger::resetInstance();
    LibusbLogger::setGlobalLevel(LibusbLogLevel::warning);
    EXPECT_EQ(libusbLog().filterName(), QStringLiteral("WarningFilter"));  // created with the global level
    libusbLog().i(QStringLiteral("info-1"));
    libusbLog().w(QStringLiteral("warn-1"));
    EXPECT_FALSE(log.contains(QStringLiteral("info-1")));
    EXPECT_TRUE(log.contains(QStringLiteral("warn-1")));

    LibusbLogger::instance().setLevel(LibusbLogLevel::error);
    LibusbLogger::setGlobalLevel(LibusbLogLevel::info);
    // Level and filter now disagree: level() says info, yet the ErrorFilter from setLevel still
    // decides, so info-2 is dropped.
    EXPECT_EQ(libusbLog().level(), LibusbLogLevel::info);
    EXPECT_EQ(libusbLog().filterName(), QStringLiteral("ErrorFilter"));
    libusbLog().i(QStringLiteral("info-2"));
    EXPECT_FALSE(log.contains(QStringLiteral("info-2")));

    NorvoPrinterSupport::setLogLevel(LibusbLogLevel::error);
    libusbLog().w(QStringLiteral("warn-3"));
    libusbLog().e(QStringLiteral("error-3"));
    EXPECT_FALSE(log.contains(QStringLiteral("warn-3")));
    // Checks the severity recorded with the line as well as its text.
    EXPECT_TRUE(log.containsAt(QStringLiteral("ERROR"), QStringLiteral("error-3")));
}
