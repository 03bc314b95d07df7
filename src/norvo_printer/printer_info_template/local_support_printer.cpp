/*
 * Holds the data of the built-in printer models in compile-time tables and builds a
 * BasePrinterInfoTemplate from them on request. A model's enum value doubles as its position in
 * the model and name tables. templateOf() reads the model row, then the profile that the row's
 * last column selects, then small exception tables keyed by row index, so a later source overrides
 * an earlier one. Inserting or moving a model therefore means updating the enum, the model rows,
 * the names and the indices in the exception tables together.
 */
#include "norvo_printer/printer_info_template/local_support_printer.h"

#include <QStringList>
#include <array>
#include <string_view>

namespace qp {

namespace {

// ---------------------------------------------------------------------------------------------
// The built-in model table. Rows are copied exactly as the printer maker delivered them, including
// the ones that look odd (shared USB identities, shared name patterns, the "machine : LM16" name,
// the LM48 pattern of LM07-VN): the registry order decides between rows that match alike.
// ---------------------------------------------------------------------------------------------

struct ModelRow {
    // Must equal both the row's position and its enum value. The exception tables below refer to a
    // model by this number alone.
    int index;
    LocalSupportPrinter value;
    // Becomes the key of the template: PrinterTemplatesUtil looks templates up and replaces them
    // by exact customerName. Spelling counts, since row 37 uses a hyphen ("LM25-Pelsa") and row 48
    // an underscore ("LM34_Pelsa").
    const char* customerName;
    const char* factoryName;  // null: same as customerName
    const char* isas;         // names joined by commas, in preference order
    // Joined by commas like isas and split by names(); the order of the names is kept in the
    // template.
    const char* connectTypes;
    // Patterns may overlap: a name such as "LM02-1" fits rows 1 and 2. The separator after the
    // model also differs between rows, "-" in LM01 and "_" in LM14, so it is part of what tells
    // devices apart.
    const char* printerNameRegExp;
    int dotsPerMM;
    // Counted in dots, so the same paper width gives different numbers at different resolutions:
    // 1728 dots at 8 per mm (LM17) and 2592 dots at 12 per mm (LM15) are both 216 mm.
    int maxPaperWidthInDots;
    int maxPaperHeightInDots;
    // Copied to the template as one string, commas included. Unlike isas and connectTypes it is
    // not split here, so "8_Tattoo,8_Document" arrives whole.
    const char* type;
    const char* icon;  // file under assets/printer_icons/
    // Selects the entry of kProfiles with the same id, which supplies the values that this row
    // does not carry.
    char profile;
};

// The array size comes from the header's count. A row left out would leave a zero-filled element
// at the end, whose index 0 fails the order check below; one row too many does not compile.
constexpr std::array<ModelRow, kLocalSupportPrinterCount> kModelRows{{
    {0, LocalSupportPrinter::LM01, R"(LM01)", nullptr, "TSPL", "classicBluetooth,ble", R"(^LM01-.*)", 8, 864, 2400, "4",
     "LM01.png", 'A'},
    {1, LocalSupportPrinter::LM02, R"(LM02)", nullptr, "TSPL", "classicBluetooth,ble", R"(^LM02-.*|^LM49-.*)", 8, 640,
     1024, "3", "LM02.png", 'A'},
    {2, LocalSupportPrinter::LM02_VN, R"(LM02-VN)", nullptr, "TSPL", "classicBluetooth,ble", R"(^LM02-.*)", 8, 640,
     1024, "3", "LM02_VN.png", 'A'},
    {3, LocalSupportPrinter::LM03, R"(LM03)", nullptr, "TSPL", "classicBluetooth,ble", R"(^LM03-.*)", 12, 1280, 3600,
     "4", "LM03.png", 'A'},
    {4, LocalSupportPrinter::LM04, R"(LM04)", nullptr, "TSPL,KPL", "classicBluetooth,ble", R"(^LM04-.*)", 8, 864, 2400,
     "4", "LM04.png", 'A'},
    {5, LocalSupportPrinter::LM05, R"(LM05)", nullptr, "TSPLOld", "classicBluetooth,ble", R"(^LM05.*)", 8, 864, 2400,
     "4", "LM05.png", 'A'},
    {6, LocalSupportPrinter::LM05_VN, R"(LM05-VN)", nullptr, "TSPLOld", "classicBluetooth,ble", R"(^LM05.*)", 8, 864,
     2400, "4", "LM05_VN.png", 'A'},
    {7, LocalSupportPrinter::LM06, R"(LM06)", nullptr, "TSPLOld", "classicBluetooth,ble", R"(^LM06.*)", 8, 864, 2400,
     "4", "LM06.png", 'A'},
    {8, LocalSupportPrinter::LM07, R"(LM07)", nullptr, "TSPL", "classicBluetooth,ble", R"(^LM07-.*)", 12, 1280, 3600,
     "4", "LM07.png", 'A'},
    {9, LocalSupportPrinter::LM08, R"(LM08)", nullptr, "TSPL", "classicBluetooth,ble", R"(^LM08-.*)", 12, 1280, 3600,
     "4", "LM07.png", 'A'},
    {10, LocalSupportPrinter::LM09, R"(LM09)", nullptr, "TSPLOld", "classicBluetooth,ble", R"(^LM09-.*)", 8, 864, 2400,
     "4", "LM09.png", 'B'},
    {11, LocalSupportPrinter::LM10, R"(LM10)", nullptr, "TSPL", "classicBluetooth,ble", R"(^LM10-.*)", 8, 864, 2400,
     "4", "LM10.png", 'A'},
    {12, LocalSupportPrinter::LM07_VN, R"(LM07-VN)", nullptr, "TSPL", "classicBluetooth,ble", R"(^LM48-.*)", 8, 864,
     2400, "4", "LM07_VN.png", 'A'},
    {13, LocalSupportPrinter::LM11, R"(LM11)", nullptr, "TSPL", "classicBluetooth,ble", R"(^LM11-.*)", 8, 864, 2400,
     "4", "LM11.png", 'A'},
    {14, LocalSupportPrinter::LM12, R"(LM12)", nullptr, "TSPL", "classicBluetooth,ble", R"(^LM12-.*)", 8, 864, 2400,
     "4", "LM12.png", 'A'},
    {15, LocalSupportPrinter::LM13, R"(LM13)", nullptr, "TSPL", "classicBluetooth,ble", R"(^LM13-.*)", 8, 864, 2400,
     "4", "LM13.png", 'A'},
    {16, LocalSupportPrinter::LM13_LA, R"(LM13-LA)", nullptr, "TSPL", "classicBluetooth,ble", R"(^LM13-.*)", 8, 864,
     2400, "4", "LM13.png", 'A'},
    {17, LocalSupportPrinter::LM14, R"(LM14)", nullptr, "KPL", "classicBluetooth,ble", R"(^LM14_.*)", 8, 384, 800, "2",
     "LM14.png", 'K'},
    {18, LocalSupportPrinter::LM15, R"(LM15)", nullptr, "KPL", "classicBluetooth,ble", R"(^LM15_.*)", 12, 2592, 3000,
     "8_Tattoo,8_Document", "LM12.png", 'T'},
    {19, LocalSupportPrinter::Ixel, R"(Ixel)", nullptr, "CPCL", "classicBluetooth,ble", R"(^Ixel.*)", 8, 864, 2400, "4",
     "LM07_VN.png", 'B'},
    {20, LocalSupportPrinter::LM16, R"(machine : LM16)", R"(LM16)", "TSPL", "classicBluetooth,ble", R"(^LM16_.*)", 8,
     864, 2400, "4", "LM16.png", 'B'},
    {21, LocalSupportPrinter::LM17, R"(LM17)", nullptr, "KPL", "classicBluetooth,ble", R"(^LM17_.*)", 8, 1728, 3000,
     "8_Document,8_Tattoo", "LM17.png", 'T'},
    {22, LocalSupportPrinter::LM17_QD, R"(LM17-QD)", nullptr, "KPL", "classicBluetooth,ble", R"(^LM17_.*)", 8, 1728,
     3000, "8_Document,8_Tattoo", "LM17.png", 'T'},
    {23, LocalSupportPrinter::LM18_Pelsa, R"(LM18-Pelsa)", nullptr, "KPL", "classicBluetooth,ble", R"(^LM17_.*)", 8,
     1728, 3000, "8_Document,8_Tattoo", "LM17.png", 'T'},
    {24, LocalSupportPrinter::LM19, R"(LM19)", nullptr, "TSPLOld", "classicBluetooth,ble", R"(^LM19.*)", 8, 864, 2400,
     "4", "LM05.png", 'B'},
    {25, LocalSupportPrinter::LM20, R"(LM20)", nullptr, "KPL", "classicBluetooth,ble", R"(^LM20_.*)", 8, 96, 800, "0.5",
     "LM20.png", 'K'},
    {26, LocalSupportPrinter::LM21, R"(LM21)", nullptr, "KPL", "classicBluetooth,ble", R"(^LM21_.*)", 8, 384, 800, "2",
     "LM21.png", 'K'},
    {27, LocalSupportPrinter::LM21_Torvik, R"(LM21-Torvik)", nullptr, "KPL", "classicBluetooth,ble",
     R"(^Torvik-LM51_.*)", 8, 400, 800, "2", "LM21.png", 'K'},
    {28, LocalSupportPrinter::LM22, R"(LM22)", nullptr, "TSPL", "classicBluetooth,ble", R"(^LM22-.*)", 8, 640, 1200,
     "3", "LM22.png", 'A'},
    {29, LocalSupportPrinter::LM23, R"(LM23)", nullptr, "TSPL", "classicBluetooth,ble", R"(^LM23-.*)", 8, 864, 2400,
     "4", "LM23.png", 'A'},
    {30, LocalSupportPrinter::LM20_ZOM, R"(LM20-ZOM)", nullptr, "KPL", "classicBluetooth,ble", R"(^LM20_.*)", 8, 96,
     800, "0.5", "LM20.png", 'K'},
    {31, LocalSupportPrinter::LM23_Pelsa, R"(LM23-Pelsa)", nullptr, "TSPL", "classicBluetooth,ble", R"(^LM23-.*)", 8,
     864, 2400, "4", "LM23_Pelsa.png", 'A'},
    {32, LocalSupportPrinter::LM24, R"(LM24)", nullptr, "TSPL", "classicBluetooth,ble", R"(^LM24-.*)", 8, 864, 2400,
     "4", "LM25.png", 'A'},
    {33, LocalSupportPrinter::LM25, R"(LM25)", nullptr, "TSPL", "classicBluetooth,ble", R"(^LM25-.*)", 8, 864, 2400,
     "4", "LM25.png", 'A'},
    {34, LocalSupportPrinter::LM26, R"(LM26)", nullptr, "TSPL", "classicBluetooth,ble", R"(^LM26-.*)", 8, 864, 2400,
     "4", "LM25.png", 'A'},
    {35, LocalSupportPrinter::LM27, R"(LM27)", nullptr, "TSPL", "classicBluetooth,ble", R"(^LM27-.*)", 8, 864, 2400,
     "4", "LM25.png", 'A'},
    {36, LocalSupportPrinter::LM27_LA, R"(LM27-LA)", nullptr, "TSPL", "classicBluetooth,ble", R"(^LM27-.*)", 8, 864,
     2400, "4", "LM25.png", 'A'},
    {37, LocalSupportPrinter::LM25_Pelsa, R"(LM25-Pelsa)", nullptr, "TSPL", "classicBluetooth,ble", R"(^LM25-.*)", 8,
     864, 2400, "4", "LM25.png", 'A'},
    {38, LocalSupportPrinter::LM25_LA, R"(LM25-LA)", nullptr, "TSPL", "classicBluetooth,ble", R"(^LM25-.*)", 8, 864,
     2400, "4", "LM25.png", 'A'},
    {39, LocalSupportPrinter::LM28, R"(LM28)", nullptr, "KPL", "classicBluetooth,ble", R"(^LM28_.*)", 8, 1728, 3000,
     "8_Document,8_Label,8_Tattoo", "LM17.png", 'T'},
    {40, LocalSupportPrinter::LM28_Pelsa, R"(LM28-Pelsa)", nullptr, "KPL", "classicBluetooth,ble", R"(^LM28_.*)", 8,
     1728, 3000, "8_Document,8_Label", "LM17.png", 'T'},
    {41, LocalSupportPrinter::LM29, R"(LM29)", nullptr, "KPL", "classicBluetooth,ble", R"(^LM29_.*)", 8, 400, 1200, "2",
     "LM29.png", 'K'},
    {42, LocalSupportPrinter::LM29_Pelsa, R"(LM29-Pelsa)", nullptr, "KPL", "classicBluetooth,ble", R"(^LM29_.*)", 8,
     400, 1200, "2", "LM29.png", 'K'},
    {43, LocalSupportPrinter::LM30, R"(LM30)", nullptr, "KPL", "classicBluetooth,ble", R"(^LM30_.*)", 8, 1728, 3000,
     "8_Tattoo,8_Document", "LM30.png", 'T'},
    {44, LocalSupportPrinter::LM31, R"(LM31)", nullptr, "KPL", "classicBluetooth,ble", R"(^LM31_.*)", 12, 2592, 3000,
     "8_Tattoo,8_Document", "LM30.png", 'T'},
    {45, LocalSupportPrinter::LM32, R"(LM32)", nullptr, "KPL", "classicBluetooth,ble", R"(^LM32_.*)", 8, 400, 80, "2",
     "LM32.png", 'K'},
    {46, LocalSupportPrinter::LM33, R"(LM33)", nullptr, "IPP", "wifiAp", R"(^LM33-.*)", 8, 864, 2400, "4", "LM23.png",
     'I'},
    {47, LocalSupportPrinter::LM34, R"(LM34)", nullptr, "IPP", "wifiAp", R"(^LM34-.*)", 8, 864, 2400, "4", "LM23.png",
     'I'},
    {48, LocalSupportPrinter::LM34_Pelsa, R"(LM34_Pelsa)", nullptr, "IPP", "wifiAp", R"(^LM34-.*)", 8, 864, 2400, "4",
     "LM23.png", 'I'},
    {49, LocalSupportPrinter::LM35, R"(LM35)", nullptr, "IPP", "wifiAp", R"(^LM35-.*)", 12, 1200, 2400, "4", "LM23.png",
     'I'},
    {50, LocalSupportPrinter::LM36, R"(LM36)", nullptr, "KPL", "classicBluetooth,ble", R"(^LM36_.*)", 8, 96, 800, "0.5",
     "LM36.png", 'K'},
    {51, LocalSupportPrinter::LM37, R"(LM37)", nullptr, "TSPL", "classicBluetooth,ble", R"(^Almero-.*)", 8, 864, 2400,
     "4", "test_device.png", 'A'},
    {52, LocalSupportPrinter::Jarlo, R"(Jarlo)", nullptr, "TSPL", "classicBluetooth,ble", R"(^Jarlo-LM50-.*)", 8, 640,
     1200, "3", "test_device.png", 'A'},
    {53, LocalSupportPrinter::LM38, R"(LM38)", nullptr, "TSPL", "classicBluetooth,ble", R"(^LM38-.*)", 8, 640, 1200,
     "3", "LM38.png", 'A'},
    {54, LocalSupportPrinter::LM39, R"(LM39)", nullptr, "TSPL", "classicBluetooth,ble", R"(^LM39-.*)", 8, 640, 1200,
     "3", "LM39.png", 'A'},
    {55, LocalSupportPrinter::LM40, R"(LM40)", nullptr, "TSPL", "classicBluetooth,ble", R"(^LM40-.*)", 8, 640, 1200,
     "3", "test_device.png", 'A'},
    {56, LocalSupportPrinter::LM41, R"(LM41)", nullptr, "TSPL", "classicBluetooth,ble", R"(^LM41-.*)", 8, 864, 2400,
     "4", "test_device.png", 'A'},
    {57, LocalSupportPrinter::LM42, R"(LM42)", nullptr, "TSPL", "classicBluetooth,ble", R"(^Ixel LM42-.*)", 8, 640,
     1200, "3", "LM42.png", 'A'},
    {58, LocalSupportPrinter::LM23_RZ, R"(LM23-RZ)", nullptr, "TSPL", "classicBluetooth,ble", R"(^LM23-.*)", 8, 864,
     2400, "4", "LM23.png", 'A'},
    {59, LocalSupportPrinter::LM43, R"(LM43)", nullptr, "VXLINK", "ble", R"(^LM43_.*)", 24, 400, 1200, "2_Colorful",
     "LM29.png", 'V'},
    {60, LocalSupportPrinter::ColorPrinter, R"(colorprinter)", nullptr, "COLORPRINT", "classicBluetooth,ble",
     R"(^color_printer_.*)", 24, 400, 1200, "2_Colorful", "LM29.png", 'V'},
    {61, LocalSupportPrinter::KeldaA4, R"(Kelda A4)", nullptr, "VXLINK_A4", "ble,socket", R"(^kelda-.*)", 24, 400, 1200,
     "8_Colorful", "LM29.png", 'V'},
}};

// Fields that follow the profile column.
struct Profile {
    // Matched against ModelRow::profile by profileOf(), so an id has to be unique in kProfiles.
    char id;
    bool canzip;
    // Only a starting value for profile I, where templateOf() replaces it with the entry from
    // kNetworkRows.
    std::optional<ValueReplaceUtil> valueReplaceUtil;
    double defaultSpeed;
    PaperType defaultPaperType;
    // When false, templateOf() leaves supportedPaperType as the template initialises it. When
    // true, defaultPaperType has to be tattoo as well, or the default would lie outside the
    // supported list.
    bool tattooPaperOnly;  // supportedPaperType [tattoo] instead of the default three
    PrinterHeadDirection headDirection;
    // One flag feeds two template fields, canAdjustSpeed and supportLineDotted. A model that needs
    // them to differ would require splitting it.
    bool canAdjustSpeedAndLineDotted;
    // Zero except in profile T, where it is 6.0; kFeedLengthRows can replace it for a single row.
    double feedLengthBeforePrintTattoo;
};

// Profile A has to stay first, because profileOf() falls back to the front entry when no id
// matches.
constexpr std::array<Profile, 6> kProfiles{{
    // label printers, TSPL family
    {'A', true, ValueReplaceUtil::standard, 4.0, PaperType::gap, false, PrinterHeadDirection::normal, true, 0.0},
    // label printers without substitution
    {'B', true, std::nullopt, 4.0, PaperType::gap, false, PrinterHeadDirection::normal, true, 0.0},
    // KPL label printers
    {'K', true, std::nullopt, 0.0, PaperType::gap, false, PrinterHeadDirection::reverse, false, 0.0},
    // KPL wide-format and tattoo printers
    {'T', true, std::nullopt, 4.0, PaperType::tattoo, true, PrinterHeadDirection::reverse, false, 6.0},
    // network printers set up over Wi-Fi (substitution per row, below)
    {'I', true, std::nullopt, 4.0, PaperType::gap, false, PrinterHeadDirection::normal, true, 0.0},
    // colour and VXLink printers
    {'V', true, std::nullopt, 0.0, PaperType::gap, false, PrinterHeadDirection::reverse, false, 0.0},
}};

// Rows that differ from their profile.
constexpr std::array<std::pair<int, double>, 4> kSpeedRows{{{3, 3.5}, {9, 3.5}, {8, 4.5}, {49, 3.5}}};
// All six profiles set canzip to true, so the rows named here are the only ones that end up with
// false.
constexpr std::array<int, 1> kNoZipRows{20};
// These are LM20, LM20_ZOM and LM36, the three models with a width of 96 dots. Their profile K
// would otherwise give them gap paper as the default.
constexpr std::array<int, 3> kNoGapDefaultRows{25, 30, 50};
// LM20_ZOM has the same sizes, name pattern and profile as LM20 in row 25, yet its head direction
// is normal where LM20 keeps the reverse of profile K.
constexpr std::array<int, 1> kNormalHeadRowsOfReverseProfiles{30};
// LM15 gets 20.0 in place of the 6.0 of profile T; the other T rows keep 6.0.
constexpr std::array<std::pair<int, double>, 1> kFeedLengthRows{{{18, 20.0}}};

// Profile I: network name pattern, substitution and head dots per row; both BLE characteristics "aaa1".
struct NetworkRow {
    int index;
    const char* ippPrinterNameRegExp;
    // Assigned even when empty, so nullopt means no substitution for this row, not "keep the value
    // of the profile".
    std::optional<ValueReplaceUtil> valueReplaceUtil;
    double headMaxDots;
};
constexpr std::array<NetworkRow, 4> kNetworkRows{{
    {46, R"(^Cresto LM33.*)", ValueReplaceUtil::standard, 800.0},
    {47, R"(^Quillet LM34.*)", std::nullopt, 800.0},
    {48, R"(^Pelsa LM34.*)", std::nullopt, 800.0},
    {49, R"(^Cresto LM35.*)", ValueReplaceUtil::standard, 1200.0},
}};
constexpr const char* kNetworkBleCharacteristic = "aaa1";
// Shared by all four network rows, although their headMaxDots differ: 800 for the models with 8
// dots per mm and 1200 for LM35 with 12.
constexpr double kNetworkHeadLengthInMM = 101.6;

// Profile V: rows 59 and 61 use the vendor module's characteristics; row 60 shows as "LM44".
constexpr std::array<int, 2> kVendorBleRows{59, 61};
// Row 60 also has profile V but is not in kVendorBleRows, which is why these two identifiers are
// applied by row and not through the profile.
constexpr const char* kVendorBleNotifyCharacteristic = "0000ff01-0000-1000-8000-00805f9b34fb";
constexpr const char* kVendorBleWriteCharacteristic = "0000ff02-0000-1000-8000-00805f9b34fb";
// Rows not listed keep whatever appDisplayedName the template starts with; the customerName of row
// 60 stays "colorprinter", so lookups by that name are unaffected.
constexpr std::array<std::pair<int, const char*>, 1> kAppDisplayedNameRows{{{60, "LM44"}}};

// Single flags.
constexpr std::array<int, 7> kChromeOSModeRows{16, 31, 36, 37, 38, 50, 58};
constexpr std::array<int, 2> kRfidRows{17, 26};
constexpr std::array<int, 1> kTimerV1Rows{50};

// USB identities; rows not listed have none. Several rows share one identity.
struct UsbRow {
    // Row index of the model, not a position in this table: the list has gaps, for example from 17
    // to 24. An index should appear once, because templateOf() lets a later match overwrite an
    // earlier one.
    int index;
    // Bare hex digits without "0x". The libusb lookup normalises case and prefix on both sides but
    // keeps leading zeros, so "0080" would not equal "80".
    const char* vid;
    const char* pid;
    // Written as a raw string so that the backslash after USBPRINT stays a plain character and
    // does not start an escape sequence.
    const char* hardwareId;
    // The libusb lookup compares this text exactly, so blanks and the closing semicolon matter:
    // "MFG:;" in row 32 and "MFG: ;" in row 33 are different, and row 37 ends without a semicolon.
    const char* ieee1284DeviceId;
};
// Keep the size equal to the number of entries. A spare element would be zero-filled, would read
// as index 0 with null strings, and would clear the USB identity of LM01 in templateOf() because
// it comes last.
constexpr std::array<UsbRow, 36> kUsbRows{{
    {0, R"(5958)", R"(0130)", R"(USBPRINT\Printer_LM45A244)",
     R"(MFG:Printer ;CMD: ;MODEL:LM45;DES:LabelPrinter;)"},  // LM01
    {1, R"(5958)", R"(0318)", R"(USBPRINT\Hubra_LM02D9E7)",
     R"(MFG:Hubra ;CMD: ;MODEL:LM02;DES:LabelPrinter;)"},  // LM02
    {2, R"(5958)", R"(0318)", R"(USBPRINT\Quillet_LM021BFE)",
     R"(MFG:Quillet ;CMD: ;MODEL:LM02;DES:LabelPrinter;)"},  // LM02_VN
    {3, R"(5958)", R"(0428)", R"(USBPRINT\Dunvel_LM03A8B9)",
     R"(MFG:Dunvel ;CMD: ;MODEL:LM03;DES:LabelPrinter;)"},  // LM03
    {4, R"(5958)", R"(0130)", R"(USBPRINT\Printer_LM04645F)",
     R"(MFG:Printer ;CMD: ;MODEL:LM04;DES:LabelPrinter;)"},  // LM04
    {5, R"(5958)", R"(0486)", R"(USBPRINT\Dunvel_LM05B3DB)",
     R"(MFG:Dunvel ;CMD:QPP,XL;MDL:LM05;DES:LabelPrinter;)"},  // LM05
    {6, R"(5958)", R"(0486)", R"(USBPRINT\Quillet_LM055C2A)",
     R"(MFG:Quillet ;CMD:QPP,XL;MODEL:LM05;CLS:QUillet;DES:LabelPrinter;)"},  // LM05_VN
    {7, R"(5958)", R"(0486)", R"(USBPRINT\LabelPrinter_LM06CEE2)",
     R"(MFG:LabelPrinter ;CMD:QPP,XL;MODEL:LM06;CLS:PRINTER;DES:LabelPrinter;)"},  // LM06
    {8, R"(5958)", R"(0468)", R"(USBPRINT\Dunvel_LM0798B8)",
     R"(MFG:Dunvel ;CMD: ;MODEL:LM07;DES:LabelPrinter;)"},  // LM07
    {9, R"(5958)", R"(0468)", R"(USBPRINT\Printer_LM107F8D)",
     R"(MFG:Quillet ;CMD: ;MODEL:LM07-VN;DES:LabelPrinter;)"},  // LM08
    {10, R"(20D1)", R"(0500)", R"(USBPRINT\Galto_LM46FAC2)",
     R"(MFG:Galto ;CMD:QPP,XL;MDL:LM46;CLS:PRINTER;DES:LABEL PRINTER;)"},  // LM09
    {11, R"(20D1)", R"(0400)", R"(USBPRINT\Ferrin_LM47DD86)",
     R"(MFG:Printer ;CMD: ;MODEL:LM10;DES:LabelPrinter;)"},  // LM10
    {12, R"(5958)", R"(0468)", R"(USBPRINT\Quillet_LM07-VNBBD9)",
     R"(MFG:Quillet ;CMD: ;MODEL:LM07-VN;DES:LabelPrinter;)"},  // LM07_VN
    {13, R"(5958)", R"(0480)", R"(USBPRINT\ORBAN_LM1139BD)",
     R"(MFG:ORBAN ;CMD: ;MODEL:LM11;DES:LabelPrinter;)"},  // LM11
    {14, R"(5958)", R"(0130)", R"(USBPRINT\Printer_LM04645F)",
     R"(MFG:Printer ;CMD: ;MODEL:LM04;DES:LabelPrinter;)"},  // LM12
    {15, R"(5958)", R"(0130)", R"(USBPRINT\Hubra_LM13C261)",
     R"(MFG:Hubra ;CMD: ;MODEL:LM13;DES:LabelPrinter;)"},  // LM13
    {16, R"(5958)", R"(0130)", R"(USBPRINT\Hubra_LM13C261)",
     R"(MFG:Hubra ;CMD: ;MODEL:LM13;DES:LabelPrinter;)"},                                                // LM13_LA
    {17, nullptr, nullptr, nullptr, R"(MFG:Hubra ;CMD:QPP,XL;MDL:LM14;CLS:PRINTER;DES:LabelPrinter;)"},  // LM14
    {24, R"(5958)", R"(0486)", R"(USBPRINT\Printer_LM19181F)",
     R"(MFG:Printer ;CMD: ;MODEL:LM19;DES:LabelPrinter;)"},                                              // LM19
    {26, nullptr, nullptr, nullptr, R"(MFG:Hubra ;CMD:QPP,XL;MDL:LM21;CLS:PRINTER;DES:LabelPrinter;)"},  // LM21
    {28, R"(5958)", R"(0080)", R"(USBPRINT\Hubra_LM2237FF)",
     R"(MFG:Hubra ;CMD: ;MODEL:LM22;DES:LabelPrinter;)"},  // LM22
    {29, R"(5958)", R"(0130)", R"(USBPRINT\Hubra_LM230230)",
     R"(MFG:Pelsa ;CMD: ;MODEL:LM23;DES:LabelPrinter;)"},  // LM23
    {31, R"(5958)", R"(0130)", R"(USBPRINT\Pelsa_LM238072)",
     R"(MFG:Hubra ;CMD: ;MODEL:LM23;DES:LabelPrinter;)"},                                               // LM23_Pelsa
    {32, R"(5958)", R"(0041)", R"(USBPRINT\LM240D22)", R"(MFG:;CMD: ;MODEL:LM24;DES:LabelPrinter;)"},   // LM24
    {33, R"(5958)", R"(0041)", R"(USBPRINT\LM25CD73)", R"(MFG: ;CMD: ;MODEL:LM25;DES:LabelPrinter;)"},  // LM25
    {34, R"(5958)", R"(0041)", R"(USBPRINT\LM26CD83)", R"(MFG: ;CMD: ;MODEL:LM26;DES:LabelPrinter;)"},  // LM26
    {35, R"(5958)", R"(0041)", R"(USBPRINT\LM270DD2)", R"(MFG: ;CMD: ;MODEL:LM27;DES:LabelPrinter;)"},  // LM27
    {36, R"(5958)", R"(0041)", R"(USBPRINT\LM270DD2)", R"(MFG: ;CMD: ;MODEL:LM27;DES:LabelPrinter;)"},  // LM27_LA
    {37, R"(5958)", R"(0041)", R"(USBPRINT\Pelsa_LM25BD0A)",
     R"(MFG:Pelsa ;CMD: ;MDL:LM25;DES:LabelPrinter)"},                                                  // LM25_Pelsa
    {38, R"(5958)", R"(0041)", R"(USBPRINT\LM25CD73)", R"(MFG: ;CMD: ;MODEL:LM25;DES:LabelPrinter;)"},  // LM25_LA
    {51, R"(5958)", R"(0528)", R"(USBPRINT\Almero_LM371374)",
     R"(MFG:Almero ;CMD: ;MODEL:LM37;DES:LabelPrinter;)"},  // LM37
    {53, R"(5958)", R"(0318)", R"(USBPRINT\LM38F406)",
     R"(MFG:;CMD:QPP,XL;MDL:LM38;CLS:PRINTER;DES:LABEL PRINTER;)"},  // LM38
    {54, R"(5958)", R"(0318)", R"(USBPRINT\LM39FA11)",
     R"(MFG:;CMD:QPP,XL;MDL:LM39;CLS:PRINTER;DES:LABEL PRINTER;)"},  // LM39
    {55, R"(09C5)", R"(0386)", R"(USBPRINT\Hubra_LM40399D)",
     R"(MFG:Hubra ;CMD: ;MODEL:LM40 ;DES:LabelPrinter;)"},  // LM40
    {56, R"(5958)", R"(0528)", R"(USBPRINT\Hubra_LM41476C)",
     R"(MFG:Hubra ;CMD: ;MODEL:LM41;DES:LabelPrinter;)"},  // LM41
    {58, R"(5958)", R"(0130)", R"(USBPRINT\Hubra_LM230230)",
     R"(MFG:Hubra ;CMD: ;MODEL:LM23;DES:LabelPrinter;)"},  // LM23_RZ
}};

// Indexed by enum value, so the order must follow the declaration. The static_assert below covers
// only kModelRows; two names swapped here would still compile and give wrong text.
constexpr std::array<std::string_view, kLocalSupportPrinterCount> kValueNames{
    "LM01",        "LM02",       "LM02_VN", "LM03",       "LM04",       "LM05",       "LM05_VN",      "LM06",    "LM07",
    "LM08",        "LM09",       "LM10",    "LM07_VN",    "LM11",       "LM12",       "LM13",         "LM13_LA", "LM14",
    "LM15",        "Ixel",       "LM16",    "LM17",       "LM17_QD",    "LM18_Pelsa", "LM19",         "LM20",    "LM21",
    "LM21_Torvik", "LM22",       "LM23",    "LM20_ZOM",   "LM23_Pelsa", "LM24",       "LM25",         "LM26",    "LM27",
    "LM27_LA",     "LM25_Pelsa", "LM25_LA", "LM28",       "LM28_Pelsa", "LM29",       "LM29_Pelsa",   "LM30",    "LM31",
    "LM32",        "LM33",       "LM34",    "LM34_Pelsa", "LM35",       "LM36",       "LM37",         "Jarlo",   "LM38",
    "LM39",        "LM40",       "LM41",    "LM42",       "LM23_RZ",    "LM43",       "ColorPrinter", "KeldaA4",
};

// Checks each position against both the written index and the enum value. For row 12 this means
// index 12 and LM07_VN; a row moved without renumbering fails the first test, a row with the wrong
// model the second.
constexpr bool rowsInDeclarationOrder() {
    for (int i = 0; i < kLocalSupportPrinterCount; ++i)
        if (kModelRows[i].index != i || static_cast<int>(kModelRows[i].value) != i) return false;
    return true;
}
// This check is what allows templateOf() to use the enum value directly as an array index instead
// of searching for the model.
static_assert(rowsInDeclarationOrder(), "model rows must follow the declaration order");

// Linear search that accepts an index array of any length, so the flag tables can grow without
// changes here. The order of their entries does not matter.
template <typename Array>
constexpr bool listed(const Array& rows, int index) {
    for (int r : rows)
        if (r == index) return true;
    return false;
}

// Returns a pointer to the value so that "not listed" (null) stays distinct from a listed value of
// 0.0. The pointer refers to a table with static lifetime, and the first match wins.
template <typename T, size_t N>
const T* rowFor(const std::array<std::pair<int, T>, N>& rows, int index) {
    for (const auto& r : rows)
        if (r.first == index) return &r.second;
    return nullptr;
}

// An id that is in no entry yields profile A instead of an error, so a mistyped letter in a model
// row shows up only as wrong template values.
const Profile& profileOf(char id) {
    for (const auto& p : kProfiles)
        if (p.id == id) return p;
    return kProfiles.front();
}

// Keeps a null column apart from an empty string. Rows 17 and 26 have null vid, pid and
// hardwareId, which become empty optionals, while their device id text is still set.
std::optional<QString> text(const char* s) { return s ? std::optional<QString>(QString::fromUtf8(s)) : std::nullopt; }

// Splits a joined column in its written order: "TSPL,KPL" gives TSPL, then KPL. Empty parts are
// dropped, so a trailing comma adds no blank name.
QStringList names(const char* joined) {
    return QString::fromLatin1(joined).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

}  // namespace

// Follows the order of kModelRows, which the static_assert ties to the order of the enum.
std::vector<LocalSupportPrinter> allLocalSupportPrinters() {
    std::vector<LocalSupportPrinter> out;
    out.reserve(kLocalSupportPrinterCount);
    for (const auto& row : kModelRows) out.push_back(row.value);
    return out;
}

// Gives the enumerator's spelling, not the customer name: LM02_VN becomes
// "LocalSupportPrinter.LM02_VN", although its customerName is "LM02-VN". A value outside the table
// makes at() throw std::out_of_range.
QString localSupportPrinterToString(LocalSupportPrinter value) {
    const auto i = static_cast<size_t>(value);
    // The length is passed explicitly because a string_view does not promise a terminating null.
    return QStringLiteral("LocalSupportPrinter.") +
           QString::fromLatin1(kValueNames.at(i).data(), kValueNames.at(i).size());
}

namespace LocalSupportPrinterExt {

// Works in layers: columns of the row, profile defaults, then exceptions by index. LM35 (row 49)
// takes speed 4.0 from profile I, has it replaced by 3.5, and then gets its head size from
// kNetworkRows. A value outside the table throws from at().
BasePrinterInfoTemplate templateOf(LocalSupportPrinter value) {
    const ModelRow& row = kModelRows.at(static_cast<size_t>(value));
    const Profile& profile = profileOf(row.profile);
    const int i = row.index;

    BasePrinterInfoTemplate t;
    // PrinterTemplatesUtil::isUsable() rejects a template whose enable is false, so its lookups
    // would skip the model without this.
    t.enable = true;
    t.customerName = QString::fromUtf8(row.customerName);
    // Only LM16 has its own factory name; its customer name is "machine : LM16".
    t.factoryName = QString::fromUtf8(row.factoryName ? row.factoryName : row.customerName);
    // push_back keeps the order of the column, which is the order of preference.
    for (const QString& n : names(row.isas)) t.isas.push_back(deviceISAFromName(n.toStdString()));
    for (const QString& n : names(row.connectTypes)) t.connectTypes.push_back(connectTypeFromName(n.toStdString()));
    t.printerNameRegExp = QString::fromUtf8(row.printerNameRegExp);
    t.dotsPerMM = row.dotsPerMM;
    t.maxPaperWidthInDots = row.maxPaperWidthInDots;
    t.maxPaperHeightInDots = row.maxPaperHeightInDots;
    t.type = QString::fromUtf8(row.type);
    t.localIconPath = QStringLiteral("assets/printer_icons/") + QString::fromUtf8(row.icon);
    // The same for all built-in models, hence not a column of the tables.
    t.defaultDensity = 8;

    t.canzip = profile.canzip && !listed(kNoZipRows, i);
    t.valueReplaceUtil = profile.valueReplaceUtil;
    t.defaultSpeed = profile.defaultSpeed;
    // Has to follow the assignment from the profile, which would otherwise overwrite the
    // exception. LM07 (row 8) goes from 4.0 to 4.5 here.
    if (const double* speed = rowFor(kSpeedRows, i)) t.defaultSpeed = *speed;
    t.storedDefaultPaperType = listed(kNoGapDefaultRows, i) ? PaperType::noGap : profile.defaultPaperType;
    if (profile.tattooPaperOnly) t.supportedPaperType = {PaperType::tattoo};
    t.headDirection =
        listed(kNormalHeadRowsOfReverseProfiles, i) ? PrinterHeadDirection::normal : profile.headDirection;
    t.canAdjustSpeed = profile.canAdjustSpeedAndLineDotted;
    t.supportLineDotted = profile.canAdjustSpeedAndLineDotted;
    t.feedLengthBeforePrintTattoo = profile.feedLengthBeforePrintTattoo;
    if (const double* feed = rowFor(kFeedLengthRows, i)) t.feedLengthBeforePrintTattoo = *feed;

    // Matches only rows 46 to 49; for other models the network fields keep the template's initial
    // values.
    for (const auto& net : kNetworkRows) {
        if (net.index != i) continue;
        t.ippPrinterNameRegExp = QString::fromUtf8(net.ippPrinterNameRegExp);
        // Replaces the profile's value set above: row 46 ends with the standard substitution, row
        // 47 with none.
        t.valueReplaceUtil = net.valueReplaceUtil;
        t.headMaxDots = net.headMaxDots;
        t.headLengthInMM = kNetworkHeadLengthInMM;
        t.bleNotifyCharacteristic = QString::fromLatin1(kNetworkBleCharacteristic);
        t.bleWriteCharacteristic = QString::fromLatin1(kNetworkBleCharacteristic);
    }
    if (listed(kVendorBleRows, i)) {
        t.bleNotifyCharacteristic = QString::fromLatin1(kVendorBleNotifyCharacteristic);
        t.bleWriteCharacteristic = QString::fromLatin1(kVendorBleWriteCharacteristic);
    }
    // The table stores const char*, so rowFor() returns a pointer to that pointer; null means the
    // row has no display name of its own.
    if (const char* const* shown = rowFor(kAppDisplayedNameRows, i)) t.appDisplayedName = QString::fromUtf8(*shown);

    t.supportChromeOSMode = listed(kChromeOSModeRows, i);
    t.needCheckRFIDSupport = listed(kRfidRows, i);
    // Set only for LM36; other models keep the template's initial timer version.
    if (listed(kTimerV1Rows, i)) t.printerTimerVersion = PrinterTimerVersion::v1;

    // Models without an entry keep the template's initial USB fields. The libusb lookup skips
    // templates in which vid, pid or the device id is empty.
    for (const auto& usb : kUsbRows) {
        if (usb.index != i) continue;
        t.vid = text(usb.vid);
        t.pid = text(usb.pid);
        t.hardwareId = text(usb.hardwareId);
        t.ieee1284DeviceId = text(usb.ieee1284DeviceId);
    }
    return t;
}

}  // namespace LocalSupportPrinterExt

}  // namespace qp
