/*
 * Exercises how a printer template is found from a Bluetooth name, a customer name, an IPP name or
 * USB identities. The registry is shared state that PrinterTemplatesUtil::init() builds from
 * NorvoPrinter::localSupportPrinters(), so the fixture saves that list and rebuilds around each
 * test. Tests add templates of their own, or change the list and call init() again, and then
 * compare the customerName that a lookup returns. Where several rows fit one printer, the earlier
 * row wins, so the order of the registry is part of what is checked.
 */
#include "norvo_printer/printer_info_template/printer_templates_util.h"

#include <gtest/gtest.h>

#include "norvo_printer/norvo_printer.h"

using namespace qp;

namespace {

class PrinterTemplatesUtilTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_saved = NorvoPrinter::localSupportPrinters();
        PrinterTemplatesUtil::init();
    }
    void TearDown() override {
        // The list has to be back before init() runs, because init() reads it; in the other order
        // a shortened list would stay in the registry for the next test.
        NorvoPrinter::localSupportPrinters() = m_saved;
        PrinterTemplatesUtil::init();
    }

    static QString nameOf(const PrinterInfoTemplatePtr& t) { return t ? t->customerName : QStringLiteral("<none>"); }

    // Copies the LM01 template and changes only the name and the Bluetooth pattern. The other
    // fields keep LM01's values, so a test that depends on one of them has to set it. A name
    // already in the registry replaces that row.
    static BasePrinterInfoTemplate custom(const QString& name, const QString& pattern) {
        BasePrinterInfoTemplate t = LocalSupportPrinterExt::templateOf(LocalSupportPrinter::LM01);
        t.customerName = name;
        t.printerNameRegExp = pattern;
        return t;
    }

    std::vector<LocalSupportPrinter> m_saved;
};

// The Mac lookup compares this text as a whole, so the space before the first semicolon and the
// closing semicolon both count.
const QString kLm02DeviceId = QStringLiteral("MFG:Hubra ;CMD: ;MODEL:LM02;DES:LabelPrinter;");

}  // namespace

TEST_F(PrinterTemplatesUtilTest, BluetoothNamesFollowTheRegistryOrder) {
    // The number of built-in rows; adding or removing a supported model changes it here and after
    // the replacement below.
    EXPECT_EQ(PrinterTemplatesUtil::printerInfoTemplates().size(), 62u);
    EXPECT_EQ(nameOf(PrinterTemplatesUtil::getPrinterInfoTemplateByBluetooth(QStringLiteral("LM02-1234"))), "LM02");
    // The model in the name need not be the template's own: LM02's pattern also takes LM49, and
    // LM07-VN's takes LM48.
    EXPECT_EQ(nameOf(PrinterTemplatesUtil::getPrinterInfoTemplateByBluetooth(QStringLiteral("LM49-1234"))), "LM02");
    EXPECT_EQ(nameOf(PrinterTemplatesUtil::getPrinterInfoTemplateByBluetooth(QStringLiteral("LM48-0001"))), "LM07-VN");
    EXPECT_EQ(nameOf(PrinterTemplatesUtil::getPrinterInfoTemplateByBluetooth(QStringLiteral("xLM02-1"))), "<none>");
    EXPECT_EQ(nameOf(PrinterTemplatesUtil::getPrinterInfoTemplateByBluetooth(QStringLiteral("lm02-1"))), "<none>");
    EXPECT_EQ(nameOf(PrinterTemplatesUtil::getPrinterInfoTemplateByBluetooth(std::nullopt)), "<none>");

    // A replacing template takes the last place: LM02-VN now wins for LM02 names.
    PrinterTemplatesUtil::addPrinterInfoTemplates({custom("LM02", "^LM02-.*")});
    // The old LM02 row is removed before the new one is appended, so the count is 62 - 1 + 1.
    EXPECT_EQ(PrinterTemplatesUtil::printerInfoTemplates().size(), 62u);
    EXPECT_EQ(PrinterTemplatesUtil::printerInfoTemplates().back()->customerName, "LM02");
    EXPECT_EQ(nameOf(PrinterTemplatesUtil::getPrinterInfoTemplateByBluetooth(QStringLiteral("LM02-1234"))), "LM02-VN");
    // Only the replaced row took LM49 names; the new pattern ^LM02-.* does not, and no other row
    // steps in.
    EXPECT_EQ(nameOf(PrinterTemplatesUtil::getPrinterInfoTemplateByBluetooth(QStringLiteral("LM49-1234"))), "<none>");
}

TEST_F(PrinterTemplatesUtilTest, PatternsAreSearchedCaseSensitiveECMAScriptExpressions) {
    // Added rows stand behind the built-in ones, so finding Any for a missing name also shows that
    // no built-in pattern accepts empty text.
    PrinterTemplatesUtil::addPrinterInfoTemplates({custom("Any", ".*"), custom("Empty", "")});
    // No name: only a pattern that matches the empty text.
    EXPECT_EQ(nameOf(PrinterTemplatesUtil::getPrinterInfoTemplateByBluetooth(std::nullopt)), "Any");

    auto t = custom("T", "");
    EXPECT_FALSE(t.isThisTypePrinter(QString()));
    // The pattern is searched for anywhere in the name, so the leading "my " does no harm. After
    // LM, 12 and the dash, the lookahead demands an A: LM12-A passes and LM12-B fails.
    t.printerNameRegExp = "LM\\d{2}-(?=A)";
    EXPECT_TRUE(t.isThisTypePrinter(QStringLiteral("my LM12-A")));
    EXPECT_FALSE(t.isThisTypePrinter(QStringLiteral("my LM12-B")));
    // The dot does not match a line break, which rules out the first name. The caret means the
    // start of the whole text and not of each line, which rules out the second.
    t.printerNameRegExp = "^ab.c$";
    EXPECT_FALSE(t.isThisTypePrinter(QStringLiteral("ab\nc")));
    EXPECT_FALSE(t.isThisTypePrinter(QStringLiteral("x\nab-c")));
    EXPECT_FALSE(t.isThisTypeIppPrinter(QStringLiteral("abc")));
}

TEST_F(PrinterTemplatesUtilTest, ABrokenPatternNeverMatchesAndBreaksNoScan) {
    // The group is never closed, so the expression cannot be compiled. That counts as no match,
    // even for a name with the same characters.
    auto broken = custom("Broken", "^LM02-(");
    EXPECT_FALSE(broken.isThisTypePrinter(QStringLiteral("LM02-(")));
    PrinterTemplatesUtil::addPrinterInfoTemplates({custom("Only", "^ONLY-.*")});
    // With the list empty, init() leaves no built-in rows and also drops the Only row added above.
    // Broken then stands first, and the scan has to get past it to reach Only.
    NorvoPrinter::localSupportPrinters() = {};
    PrinterTemplatesUtil::init();
    PrinterTemplatesUtil::addPrinterInfoTemplates({broken, custom("Only", "^ONLY-.*")});
    EXPECT_EQ(nameOf(PrinterTemplatesUtil::getPrinterInfoTemplateByBluetooth(QStringLiteral("ONLY-1"))), "Only");
    // Still registered for the lookups that do not use the pattern.
    EXPECT_EQ(nameOf(PrinterTemplatesUtil::getPrinterInfoTemplateByCustomerName(QStringLiteral("Broken"))), "Broken");
}

TEST_F(PrinterTemplatesUtilTest, LongSubjectsAreCutAndStillMatchByPrefix) {
    // The name has 200005 characters. Only its front part is matched, which is enough for a
    // pattern anchored at the start.
    const QString longName = QStringLiteral("LM02-") + QString(200000, QLatin1Char('x'));
    EXPECT_EQ(nameOf(PrinterTemplatesUtil::getPrinterInfoTemplateByBluetooth(longName)), "LM02");
    auto t = custom("T", "y");
    // The y is character 5001 and lies beyond the cut, so a search that would succeed on the full
    // text finds nothing.
    EXPECT_FALSE(t.isThisTypePrinter(QString(5000, QLatin1Char('x')) + QLatin1Char('y')));
    // Deeply recursive patterns stay within the stack on huge names.
    t.printerNameRegExp = "^(x|y)*z";
    EXPECT_FALSE(t.isThisTypePrinter(QString(200000, QLatin1Char('x'))));
    // A short name shows that the pattern itself works: the group repeats over xyx and the z ends
    // the match.
    EXPECT_TRUE(t.isThisTypePrinter(QStringLiteral("xyxz")));
}

TEST_F(PrinterTemplatesUtilTest, OnlyUsableTemplatesAreReturned) {
    // Each case spoils one property by which a template counts as usable; the loop then asks all
    // five lookups for it.
    struct Case {
        const char* name;
        void (*spoil)(BasePrinterInfoTemplate&);
    };
    const Case cases[] = {
        {"disabled", [](BasePrinterInfoTemplate& t) { t.enable = false; }},
        {"no language", [](BasePrinterInfoTemplate& t) { t.isas = {DeviceISA::unknown}; }},
        {"no transport", [](BasePrinterInfoTemplate& t) { t.connectTypes = {ConnectType::unknown}; }},
        {"unknown substitution", [](BasePrinterInfoTemplate& t) { t.valueReplaceUtil = ValueReplaceUtil::unknown; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = custom("Spoilt", "^SP-.*");
        // The ids and the IPP pattern are those asked for below, so that a miss points to the
        // spoilt property and not to a wrong key.
        t.vid = "1111";
        t.pid = "2222";
        t.ieee1284DeviceId = "MFG:X;";
        t.ippPrinterNameRegExp = "^SP";
        // This has to come before the template is added, since the braces in the next call copy t
        // and a later change would not reach the registry.
        c.spoil(t);
        // The name is the same in each round, so this replaces the row of the previous case and
        // the cases do not pile up.
        PrinterTemplatesUtil::addPrinterInfoTemplates({t});
        EXPECT_FALSE(PrinterTemplatesUtil::getPrinterInfoTemplateByCustomerName(QStringLiteral("Spoilt")));
        EXPECT_FALSE(PrinterTemplatesUtil::getPrinterInfoTemplateByBluetooth(QStringLiteral("SP-1")));
        EXPECT_FALSE(PrinterTemplatesUtil::getPrinterInfoTemplateByIpp(QStringLiteral("SP")));
        EXPECT_FALSE(PrinterTemplatesUtil::getPrinterInfoTemplateByMacLibusbInfo(
            QStringLiteral("1111"), QStringLiteral("2222"), QStringLiteral("MFG:X;")));
        EXPECT_FALSE(PrinterTemplatesUtil::getPrinterInfoTemplateByWinUsbInfo({"1111", "2222", std::nullopt}));
    }
}

TEST_F(PrinterTemplatesUtilTest, CustomerNameAndNetworkLookups) {
    EXPECT_EQ(nameOf(PrinterTemplatesUtil::getPrinterInfoTemplateByCustomerName(QStringLiteral("LM02"))), "LM02");
    EXPECT_EQ(nameOf(PrinterTemplatesUtil::getPrinterInfoTemplateByCustomerName(QStringLiteral("lm02"))), "<none>");
    // The whole customer name is compared. This model is registered as "machine : LM16", so the
    // bare model name finds nothing.
    EXPECT_EQ(nameOf(PrinterTemplatesUtil::getPrinterInfoTemplateByCustomerName(QStringLiteral("LM16"))), "<none>");
    EXPECT_EQ(nameOf(PrinterTemplatesUtil::getPrinterInfoTemplateByCustomerName(QStringLiteral("machine : LM16"))),
              "machine : LM16");
    // IPP names go through a pattern of their own, which here tolerates the trailing " (2)".
    EXPECT_EQ(nameOf(PrinterTemplatesUtil::getPrinterInfoTemplateByIpp(QStringLiteral("Pelsa LM34 (2)"))),
              "LM34_Pelsa");
    EXPECT_EQ(nameOf(PrinterTemplatesUtil::getPrinterInfoTemplateByIpp(QStringLiteral("Cresto LM35"))), "LM35");
    // The text in front of the model matters to this pattern, so the model alone is not enough.
    EXPECT_EQ(nameOf(PrinterTemplatesUtil::getPrinterInfoTemplateByIpp(QStringLiteral("LM35"))), "<none>");
}

TEST_F(PrinterTemplatesUtilTest, MacUsbLookupNormalisesHexAndComparesTheDeviceIdExactly) {
    EXPECT_EQ(nameOf(PrinterTemplatesUtil::getPrinterInfoTemplateByMacLibusbInfo(
                  QStringLiteral("0x5958"), QStringLiteral("0x0318"), kLm02DeviceId)),
              "LM02");
    // Dropping just the closing semicolon is enough to miss, although vendor and product id still
    // fit.
    EXPECT_EQ(nameOf(PrinterTemplatesUtil::getPrinterInfoTemplateByMacLibusbInfo(
                  QStringLiteral("0x5958"), QStringLiteral("0x0318"), kLm02DeviceId.chopped(1))),
              "<none>");
    // Vendor and product id alone do not identify a model; a missing device id is a miss, not a
    // wildcard.
    EXPECT_EQ(nameOf(PrinterTemplatesUtil::getPrinterInfoTemplateByMacLibusbInfo(
                  QStringLiteral("0x5958"), QStringLiteral("0x0318"), std::nullopt)),
              "<none>");
    EXPECT_EQ(nameOf(PrinterTemplatesUtil::getPrinterInfoTemplateByMacLibusbInfo(
                  QStringLiteral(" 0X20D1 "), QStringLiteral("0x0500"),
                  QStringLiteral("MFG:Galto ;CMD:QPP,XL;MDL:LM46;CLS:PRINTER;DES:LABEL PRINTER;"))),
              "LM09");
    // LM14 has a device id but no vendor and product id: never found.
    EXPECT_EQ(nameOf(PrinterTemplatesUtil::getPrinterInfoTemplateByMacLibusbInfo(
                  std::nullopt, std::nullopt,
                  QStringLiteral("MFG:Hubra ;CMD:QPP,XL;MDL:LM14;CLS:PRINTER;DES:LabelPrinter;"))),
              "<none>");

    // Spaces are trimmed, letters lowered and the prefix dropped: " 0X20D1 " becomes 20d1. The
    // lookup for LM09 above depends on this.
    EXPECT_EQ(PrinterTemplatesUtil::normalizeHex(QStringLiteral(" 0X20D1 ")), QStringLiteral("20d1"));
    EXPECT_EQ(PrinterTemplatesUtil::normalizeHex(QStringLiteral("0x5958")), QStringLiteral("5958"));
    // A missing id stays missing and does not turn into a text.
    EXPECT_EQ(PrinterTemplatesUtil::normalizeHex(std::nullopt), std::nullopt);
}

TEST_F(PrinterTemplatesUtilTest, SharedUsbIdentitiesGoToTheEarlierRowUnlessItIsLeftOut) {
    const QString lm04Id = QStringLiteral("MFG:Printer ;CMD: ;MODEL:LM04;DES:LabelPrinter;");
    const QString lm07vnId = QStringLiteral("MFG:Quillet ;CMD: ;MODEL:LM07-VN;DES:LabelPrinter;");
    // LM04 and LM12 share this identity, and LM04 stands earlier in the registry.
    EXPECT_EQ(nameOf(PrinterTemplatesUtil::getPrinterInfoTemplateByMacLibusbInfo(QStringLiteral("0x5958"),
                                                                                 QStringLiteral("0x0130"), lm04Id)),
              "LM04");
    // The device id names LM07-VN, yet LM08 is returned: the position of the row decides, not the
    // model written in the text.
    EXPECT_EQ(nameOf(PrinterTemplatesUtil::getPrinterInfoTemplateByMacLibusbInfo(QStringLiteral("0x5958"),
                                                                                 QStringLiteral("0x0468"), lm07vnId)),
              "LM08");

    auto models = allLocalSupportPrinters();
    std::erase(models, LocalSupportPrinter::LM04);
    std::erase(models, LocalSupportPrinter::LM08);
    // Changing the list has no effect on lookups until init() rebuilds the registry from it.
    NorvoPrinter::localSupportPrinters() = models;
    PrinterTemplatesUtil::init();
    // With the earlier rows gone, the same queries fall through to the next rows that carry these
    // identities.
    EXPECT_EQ(nameOf(PrinterTemplatesUtil::getPrinterInfoTemplateByMacLibusbInfo(QStringLiteral("0x5958"),
                                                                                 QStringLiteral("0x0130"), lm04Id)),
              "LM12");
    EXPECT_EQ(nameOf(PrinterTemplatesUtil::getPrinterInfoTemplateByMacLibusbInfo(QStringLiteral("0x5958"),
                                                                                 QStringLiteral("0x0468"), lm07vnId)),
              "LM07-VN");
}

TEST_F(PrinterTemplatesUtilTest, WindowsUsbComparesIdsIgnoringCaseAndTheHardwareIdExactly) {
    const QString hw = QStringLiteral("USBPRINT\\Hubra_LM02D9E7");
    EXPECT_EQ(nameOf(PrinterTemplatesUtil::getPrinterInfoTemplateByWinUsbInfo({"5958", "0318", hw})), "LM02");
    EXPECT_EQ(nameOf(PrinterTemplatesUtil::getPrinterInfoTemplateByWinUsbInfo(
                  {"20d1", "0500", QStringLiteral("USBPRINT\\Galto_LM46FAC2")})),
              "LM09");
    // Unlike the Mac lookup, this one does not strip 0x, so the prefix makes the vendor id differ.
    EXPECT_EQ(nameOf(PrinterTemplatesUtil::getPrinterInfoTemplateByWinUsbInfo({"0x5958", "0318", hw})), "<none>");
    // Ignoring case applies to the vendor and product id only; the hardware id has to agree letter
    // for letter.
    EXPECT_EQ(nameOf(PrinterTemplatesUtil::getPrinterInfoTemplateByWinUsbInfo({"5958", "0318", hw.toLower()})),
              "<none>");
    EXPECT_EQ(nameOf(PrinterTemplatesUtil::getPrinterInfoTemplateByWinUsbInfo({"5958", "0318", std::nullopt})),
              "<none>");

    // A template without a hardware id matches only a device without one.
    auto t = custom("NoHw", "^NOHW");
    t.vid = "abcd";
    t.pid = "0001";
    // The copy taken from LM01 may carry a hardware id, so it is cleared explicitly.
    t.hardwareId.reset();
    PrinterTemplatesUtil::addPrinterInfoTemplates({t});
    EXPECT_EQ(nameOf(PrinterTemplatesUtil::getPrinterInfoTemplateByWinUsbInfo({"ABCD", "0001", std::nullopt})), "NoHw");
    EXPECT_EQ(nameOf(PrinterTemplatesUtil::getPrinterInfoTemplateByWinUsbInfo(
                  {"ABCD", "0001", QStringLiteral("USBPRINT\\X")})),
              "<none>");
}

TEST_F(PrinterTemplatesUtilTest, AddingKeepsTheLaterOfTwoTemplatesWithOneName) {
    // Both templates arrive in one call, so names have to be unique within the added list too, not
    // only against rows already registered.
    auto first = custom("Dup", "^A");
    auto second = custom("Dup", "^B");
    PrinterTemplatesUtil::addPrinterInfoTemplates({first, second});
    const auto& list = PrinterTemplatesUtil::printerInfoTemplates();
    EXPECT_EQ(std::count_if(list.begin(), list.end(), [](const auto& t) { return t->customerName == "Dup"; }), 1);
    // The count shows that one row survived; the pattern shows that it is the second.
    EXPECT_EQ(PrinterTemplatesUtil::getPrinterInfoTemplateByCustomerName(QStringLiteral("Dup"))->printerNameRegExp,
              "^B");

    // init discards added templates.
    PrinterTemplatesUtil::init();
    EXPECT_FALSE(PrinterTemplatesUtil::getPrinterInfoTemplateByCustomerName(QStringLiteral("Dup")));
}
