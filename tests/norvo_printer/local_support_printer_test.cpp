/*
 * Pins the built-in table of printer models against values written out by hand. Each test turns a
 * model into its template through tpl() and then checks rules shared by the whole list, rows with
 * unusual values, the profile differences between models, or the complete JSON text. Nothing is
 * shared between the tests, and no printer is involved. A deliberate change to the table has to be
 * repeated here, and a new model also changes the counts.
 */
#include "norvo_printer/printer_info_template/local_support_printer.h"

#include <gtest/gtest.h>

#include <set>

#include "norvo_printer/norvo_printer.h"

using namespace qp;

namespace {
BasePrinterInfoTemplate tpl(LocalSupportPrinter p) { return LocalSupportPrinterExt::templateOf(p); }
}  // namespace

// Adding a model changes both 62s, and the last-entry check too if it goes at the end. The order
// is part of the contract, since NorvoPrinter must return an equal vector.
TEST(LocalSupportPrinterTable, DefaultListHoldsAll62ModelsInDeclarationOrder) {
    const auto all = allLocalSupportPrinters();
    ASSERT_EQ(all.size(), 62u);
    EXPECT_EQ(all.front(), LocalSupportPrinter::LM01);
    EXPECT_EQ(all.back(), LocalSupportPrinter::KeldaA4);
    EXPECT_EQ(NorvoPrinter::localSupportPrinters(), all);
    EXPECT_EQ(localSupportPrinterToString(LocalSupportPrinter::LM02_VN), "LocalSupportPrinter.LM02_VN");

    // Every row reads back through the template JSON, and customer names are unique.
    std::set<QString> names;
    // A set drops duplicates, so 62 names at the end means that no two models share a
    // customerName. Default density 8, the enabled flag and a leading ^ in the name pattern are
    // rules for the whole list.
    for (auto p : all) {
        const auto t = tpl(p);
        names.insert(t.customerName);
        // The template goes to JSON, back, and to JSON again, and the two JSON values are
        // compared. A field that fromJson failed to restore would differ in the second one.
        EXPECT_EQ(BasePrinterInfoTemplate::fromJson(t.toJson()).toJson(), t.toJson()) << t.customerName.toStdString();
        EXPECT_EQ(t.defaultDensity, 8);
        EXPECT_TRUE(t.enable);
        EXPECT_TRUE(t.printerNameRegExp.startsWith('^'));
    }
    EXPECT_EQ(names.size(), 62u);
}

TEST(LocalSupportPrinterTable, RowsThatLookOddStayAsDelivered) {
    // LM16 is named "machine : LM16", cannot compress, and is not found by the name "LM16".
    const auto lm16 = tpl(LocalSupportPrinter::LM16);
    // customerName and factoryName differ for this model, so code that looks up a model by name
    // must know which of the two it uses.
    EXPECT_EQ(lm16.customerName, "machine : LM16");
    EXPECT_EQ(lm16.factoryName, "LM16");
    EXPECT_FALSE(lm16.canzip);

    // LM07-VN is found by LM48 names; LM08 shows the LM07 picture.
    EXPECT_EQ(tpl(LocalSupportPrinter::LM07_VN).printerNameRegExp, "^LM48-.*");
    EXPECT_EQ(tpl(LocalSupportPrinter::LM08).localIconPath, QStringLiteral("assets/printer_icons/LM07.png"));
    // One pattern can serve two name families. Each alternative needs its own ^, because the
    // anchor binds to a single side of the | sign.
    EXPECT_EQ(tpl(LocalSupportPrinter::LM02).printerNameRegExp, "^LM02-.*|^LM49-.*");
    EXPECT_EQ(tpl(LocalSupportPrinter::LM21_Torvik).printerNameRegExp, "^Torvik-LM51_.*");
    EXPECT_EQ(tpl(LocalSupportPrinter::LM18_Pelsa).printerNameRegExp, "^LM17_.*");
    EXPECT_EQ(tpl(LocalSupportPrinter::LM32).maxPaperHeightInDots, 80);
    EXPECT_EQ(tpl(LocalSupportPrinter::LM34_Pelsa).customerName, "LM34_Pelsa");

    // LM12 carries LM04's whole USB identity; LM08 carries LM07-VN's ids and device id.
    const auto lm12 = tpl(LocalSupportPrinter::LM12), lm04 = tpl(LocalSupportPrinter::LM04);
    // std::tie groups the fields into tuples of references, so equality covers the four of them at
    // once. It needs named objects, which is why both templates are stored first.
    EXPECT_EQ(std::tie(lm12.vid, lm12.pid, lm12.hardwareId, lm12.ieee1284DeviceId),
              std::tie(lm04.vid, lm04.pid, lm04.hardwareId, lm04.ieee1284DeviceId));
    const auto lm08 = tpl(LocalSupportPrinter::LM08), lm07vn = tpl(LocalSupportPrinter::LM07_VN);
    EXPECT_EQ(std::tie(lm08.vid, lm08.pid, lm08.ieee1284DeviceId),
              std::tie(lm07vn.vid, lm07vn.pid, lm07vn.ieee1284DeviceId));
    // hardwareId is left out of the comparison with LM07-VN and checked by its own value. The
    // doubled backslash is C++ escaping for a single one.
    EXPECT_EQ(lm08.hardwareId, QStringLiteral("USBPRINT\\Printer_LM107F8D"));
    // Device ids are compared character by character, including the spaces before semicolons. The
    // key also varies: this row has MDL and no final semicolon, while LM40 has MODEL and ends with
    // one.
    EXPECT_EQ(tpl(LocalSupportPrinter::LM25_Pelsa).ieee1284DeviceId,
              QStringLiteral("MFG:Pelsa ;CMD: ;MDL:LM25;DES:LabelPrinter"));
    EXPECT_EQ(tpl(LocalSupportPrinter::LM40).ieee1284DeviceId,
              QStringLiteral("MFG:Hubra ;CMD: ;MODEL:LM40 ;DES:LabelPrinter;"));
    EXPECT_EQ(tpl(LocalSupportPrinter::LM09).vid, QStringLiteral("20D1"));

    // LM14 and LM21: a device id without vendor and product id.
    for (auto p : {LocalSupportPrinter::LM14, LocalSupportPrinter::LM21}) {
        const auto t = tpl(p);
        EXPECT_TRUE(t.ieee1284DeviceId.has_value());
        // These are optionals, so the expression asks whether a value is present at all, not what
        // it contains.
        EXPECT_FALSE(t.vid || t.pid || t.hardwareId);
        EXPECT_TRUE(t.needCheckRFIDSupport);
    }
}

TEST(LocalSupportPrinterTable, ProfilesAndTheirExceptions) {
    struct Case {
        LocalSupportPrinter p;
        double speed;
        PaperType paper;
        PrinterHeadDirection head;
        std::optional<ValueReplaceUtil> replace;
        bool adjust;
    };
    // Speed and adjustability are independent columns: LM17 has a default speed of 4.0 but cannot
    // adjust it, while the other non-adjustable rows have 0.0. The empty optional stands for a
    // model with no value replacement.
    const Case cases[] = {
        {LocalSupportPrinter::LM01, 4.0, PaperType::gap, PrinterHeadDirection::normal, ValueReplaceUtil::standard,
         true},
        {LocalSupportPrinter::LM03, 3.5, PaperType::gap, PrinterHeadDirection::normal, ValueReplaceUtil::standard,
         true},
        {LocalSupportPrinter::LM07, 4.5, PaperType::gap, PrinterHeadDirection::normal, ValueReplaceUtil::standard,
         true},
        {LocalSupportPrinter::LM08, 3.5, PaperType::gap, PrinterHeadDirection::normal, ValueReplaceUtil::standard,
         true},
        {LocalSupportPrinter::Ixel, 4.0, PaperType::gap, PrinterHeadDirection::normal, std::nullopt, true},
        {LocalSupportPrinter::LM14, 0.0, PaperType::gap, PrinterHeadDirection::reverse, std::nullopt, false},
        {LocalSupportPrinter::LM20, 0.0, PaperType::noGap, PrinterHeadDirection::reverse, std::nullopt, false},
        {LocalSupportPrinter::LM20_ZOM, 0.0, PaperType::noGap, PrinterHeadDirection::normal, std::nullopt, false},
        {LocalSupportPrinter::LM36, 0.0, PaperType::noGap, PrinterHeadDirection::reverse, std::nullopt, false},
        {LocalSupportPrinter::LM17, 4.0, PaperType::tattoo, PrinterHeadDirection::reverse, std::nullopt, false},
        {LocalSupportPrinter::LM33, 4.0, PaperType::gap, PrinterHeadDirection::normal, ValueReplaceUtil::standard,
         true},
        {LocalSupportPrinter::LM34, 4.0, PaperType::gap, PrinterHeadDirection::normal, std::nullopt, true},
        {LocalSupportPrinter::LM35, 3.5, PaperType::gap, PrinterHeadDirection::normal, ValueReplaceUtil::standard,
         true},
        {LocalSupportPrinter::LM43, 0.0, PaperType::gap, PrinterHeadDirection::reverse, std::nullopt, false},
    };
    for (const auto& c : cases) {
        const auto t = tpl(c.p);
        // Adds the model's name to a failure message inside the loop; without it the message would
        // not tell which row failed.
        SCOPED_TRACE(t.customerName.toStdString());
        EXPECT_EQ(t.defaultSpeed, c.speed);
        EXPECT_EQ(t.defaultPaperType(), c.paper);
        EXPECT_EQ(t.headDirection, c.head);
        EXPECT_EQ(t.valueReplaceUtil, c.replace);
        EXPECT_EQ(t.canAdjustSpeed, c.adjust);
        // One column serves two flags, so in these rows dotted-line support goes together with
        // adjustable speed. A model that separates them needs a column of its own.
        EXPECT_EQ(t.supportLineDotted, c.adjust);
    }

    // LM20-ZOM differs from LM20 only in its names and head direction.
    auto zom = tpl(LocalSupportPrinter::LM20_ZOM).toJson(), lm20 = tpl(LocalSupportPrinter::LM20).toJson();
    // The three keys are first shown to differ and then removed from both copies, so the final
    // comparison covers the rest of the template. A field added later is included without a change
    // here.
    for (const char* key : {"customerName", "factoryName", "headDirection"}) {
        EXPECT_NE(zom[key], lm20[key]);
        zom.erase(key);
        lm20.erase(key);
    }
    EXPECT_EQ(zom, lm20);

    const auto lm15 = tpl(LocalSupportPrinter::LM15);
    // Vectors compare by content and order, so this also says that LM15 accepts no paper type
    // besides tattoo.
    EXPECT_EQ(lm15.supportedPaperType, std::vector{PaperType::tattoo});
    EXPECT_EQ(lm15.feedLengthBeforePrintTattoo, 20.0);
    EXPECT_EQ(lm15.type, "8_Tattoo,8_Document");
    // The type is one comma-joined string compared as a whole, so a different order of its parts
    // counts as a change.
    EXPECT_EQ(tpl(LocalSupportPrinter::LM28).type, "8_Document,8_Label,8_Tattoo");
    EXPECT_EQ(tpl(LocalSupportPrinter::LM30).feedLengthBeforePrintTattoo, 6.0);

    const auto lm35 = tpl(LocalSupportPrinter::LM35);
    // 1200 dots over 101.6 mm is about 11.8 dots per mm. LM33, with 800 dots over the same length,
    // has about 7.9, so the two need different scaling.
    EXPECT_EQ(lm35.headMaxDots, 1200.0);
    EXPECT_EQ(lm35.headLengthInMM, 101.6);
    EXPECT_EQ(lm35.ippPrinterNameRegExp, QStringLiteral("^Cresto LM35.*"));
    EXPECT_EQ(lm35.bleNotifyCharacteristic, "aaa1");
    EXPECT_EQ(lm35.connectTypes, std::vector{ConnectType::wifiAp});
    EXPECT_EQ(tpl(LocalSupportPrinter::LM34).headMaxDots, 800.0);

    const auto colour = tpl(LocalSupportPrinter::ColorPrinter);
    // The name shown in the app is separate from customerName: this model is stored as
    // "colorprinter" and displayed as LM44.
    EXPECT_EQ(colour.customerName, "colorprinter");
    EXPECT_EQ(colour.appDisplayedName, QStringLiteral("LM44"));
    EXPECT_EQ(colour.bleNotifyCharacteristic, "49535343-1e4d-4bd9-ba61-23c647249616");
    const auto kelda = tpl(LocalSupportPrinter::KeldaA4);
    EXPECT_EQ(kelda.customerName, "Kelda A4");
    EXPECT_EQ(kelda.bleWriteCharacteristic, "0000ff02-0000-1000-8000-00805f9b34fb");
    EXPECT_EQ(kelda.connectTypes, (std::vector{ConnectType::ble, ConnectType::socket}));
    EXPECT_EQ(kelda.isas, std::vector{DeviceISA::VXLINK_A4});
    // The order of the languages is checked along with the set: TSPL comes first and KPL second.
    EXPECT_EQ(tpl(LocalSupportPrinter::LM04).isas, (std::vector{DeviceISA::TSPL, DeviceISA::KPL}));

    EXPECT_EQ(tpl(LocalSupportPrinter::LM36).printerTimerVersion, PrinterTimerVersion::v1);
    EXPECT_FALSE(tpl(LocalSupportPrinter::LM20).printerTimerVersion.has_value());
    // Counting over the whole list catches a flag switched on or off for a model that is not named
    // here. LM23_RZ is one of the seven.
    int chromeOs = 0;
    for (auto p : allLocalSupportPrinters()) chromeOs += tpl(p).supportChromeOSMode ? 1 : 0;
    EXPECT_EQ(chromeOs, 7);
    EXPECT_TRUE(tpl(LocalSupportPrinter::LM23_RZ).supportChromeOSMode);
}

TEST(LocalSupportPrinterTable, WholeTemplatesAsWritten) {
    // Adjacent raw strings join into one line of text. Inside them the two backslashes in
    // hardwareId are literal, which is how JSON writes a single one.
    const char* lm02 =
        R"({"enable":true,"factoryName":"LM02","customerName":"LM02","appDisplayedName":null,"isas":["TSPL"],)"
        R"("connectTypes":["classicBluetooth","ble"],"bleNotifyCharacteristic":"49535343-1e4d-4bd9-ba61-23c647249616",)"
        R"("bleWriteCharacteristic":"49535343-8841-43f4-a8d4-ecbe34729bb3","printerNameRegExp":"^LM02-.*|^LM49-.*",)"
        R"("ippPrinterNameRegExp":null,"maxPaperWidthInDots":640,"maxPaperHeightInDots":1024,"dotsPerMM":8,"canzip":true,)"
        R"("valueReplaceUtil":"standard","defaultDensity":8,"defaultSpeed":4.0,"defaultXOffset":0,"defaultYOffset":0,)"
        R"("defaultXReference":0,"defaultYReference":0,"localIconPath":"assets/printer_icons/LM02.png","serverIconPath":null,)"
        R"("type":"3","headDirection":0,"canAdjustSpeed":true,"supportLineDotted":true,"feedLengthBeforePrintTattoo":0.0,)"
        R"("supportedPaperType":[0,2,1],"defaultPaperType":"gap","testTags":null,"headMaxDots":null,"headLengthInMM":null,)"
        R"("printerTimerVersion":null,"needCheckRFIDSupport":false,"vid":"5958","pid":"0318",)"
        R"("hardwareId":"USBPRINT\\Hubra_LM02D9E7","ieee1284DeviceId":"MFG:Hubra ;CMD: ;MODEL:LM02;DES:LabelPrinter;",)"
        R"("supportChromeOSMode":false,"antiWrinkleDefaultOnWhenTattoo":false})";
    // Comparing the dumped text also fixes what value checks miss: the order of the keys, null for
    // absent values, and 4.0 instead of 4 for floating-point fields.
    EXPECT_EQ(tpl(LocalSupportPrinter::LM02).toJson().dump(), lm02);

    // The counterpart with most optional values empty: no USB identity and no value replacement,
    // but a timer version. It also shows how enums are written, with headDirection as the number 1
    // for reverse and defaultPaperType as a name.
    const char* lm36 =
        R"({"enable":true,"factoryName":"LM36","customerName":"LM36","appDisplayedName":null,"isas":["KPL"],)"
        R"("connectTypes":["classicBluetooth","ble"],"bleNotifyCharacteristic":"49535343-1e4d-4bd9-ba61-23c647249616",)"
        R"("bleWriteCharacteristic":"49535343-8841-43f4-a8d4-ecbe34729bb3","printerNameRegExp":"^LM36_.*",)"
        R"("ippPrinterNameRegExp":null,"maxPaperWidthInDots":96,"maxPaperHeightInDots":800,"dotsPerMM":8,"canzip":true,)"
        R"("valueReplaceUtil":null,"defaultDensity":8,"defaultSpeed":0.0,"defaultXOffset":0,"defaultYOffset":0,)"
        R"("defaultXReference":0,"defaultYReference":0,"localIconPath":"assets/printer_icons/LM36.png","serverIconPath":null,)"
        R"("type":"0.5","headDirection":1,"canAdjustSpeed":false,"supportLineDotted":false,"feedLengthBeforePrintTattoo":0.0,)"
        R"("supportedPaperType":[0,2,1],"defaultPaperType":"noGap","testTags":null,"headMaxDots":null,"headLengthInMM":null,)"
        R"("printerTimerVersion":"v1","needCheckRFIDSupport":false,"vid":null,"pid":null,"hardwareId":null,)"
        R"("ieee1284DeviceId":null,"supportChromeOSMode":true,"antiWrinkleDefaultOnWhenTattoo":false})";
    EXPECT_EQ(tpl(LocalSupportPrinter::LM36).toJson().dump(), lm36);

    const auto lm33 = tpl(LocalSupportPrinter::LM33).toJson();
    EXPECT_EQ(lm33["ippPrinterNameRegExp"], "^Cresto LM33.*");
    // The dump is compared as text so that the decimal part counts: an integer 800 would be
    // written without .0 and fail.
    EXPECT_EQ(lm33["headMaxDots"].dump(), "800.0");
    EXPECT_EQ(lm33["headLengthInMM"].dump(), "101.6");
    EXPECT_EQ(lm33["bleWriteCharacteristic"], "aaa1");
    EXPECT_EQ(lm33["connectTypes"].dump(), R"(["wifiAp"])");
    EXPECT_EQ(lm33["isas"].dump(), R"(["IPP"])");
}
