// Enumeration of Windows USB printers on a scripted Windows machine: ids from the interface path,
// display names, hardware and container ids, dropped records, folding of composite interfaces, and
// failing calls. Every set, key and handle the enumeration opens must be closed again (the
// machine checks that when it goes away).
#include "system_printer_win/win_usb_printer.h"

#include <gtest/gtest.h>

#include "support/fake_windows_machine.h"
#include "system_printer_win/linux_win_api.h"
#include "system_printer_win/win_usb_printer_connection.h"

using namespace qp;
using namespace qp::test;

namespace {

// Most tests here build a scripted machine, run the real enumeration and compare the records it
// gives; the text helpers are tested directly, without a machine. While a machine lives, it
// answers the Win32 calls of getPrinterList(). A record joins two devices: the USB device supplies
// path, ids and container, and the print-class device in the same container supplies the hardware
// id and, if needed, a better name. The container id is kept here without braces, the form in
// which records hold it, while registry values usually carry them.
const QString kContainer = QStringLiteral("c0ffee00-0000-4000-8000-000000000001");
const QString kHardwareId = QStringLiteral("USBPRINT\\Hubra_LM02D9E7");

std::vector<QString> names(const std::vector<WinUSBPrinterDevice>& list) {
    std::vector<QString> out;
    // The placeholder keeps a missing name apart from an empty one in the comparisons.
    for (const auto& d : list) out.push_back(d.name.value_or(QStringLiteral("<none>")));
    return out;
}

TEST(WinUsbPathText, KeysAddressGenericNamesAndContainerIds) {
    // The helpers split the path at '#'. The second part holds the vid and pid keys and the third
    // is the address.
    const QString path =
        QStringLiteral("\\\\?\\usb#vid_1a86&pid_7584#5&2c8a1b0&0&3#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}");
    EXPECT_EQ(WinUSBPrinter::extractKey(path, "VID"), QStringLiteral("1a86"));
    EXPECT_EQ(WinUSBPrinter::extractKey(path, "pid"), QStringLiteral("7584"));
    EXPECT_EQ(WinUSBPrinter::extractUsbAddress(path), QStringLiteral("5&2c8a1b0&0&3"));
    // Case of the key is ignored, the value keeps the path's case and has at most 4 characters.
    EXPECT_EQ(WinUSBPrinter::extractKey("USB#VID_ABCDEF", "vid"), QStringLiteral("ABCD"));
    EXPECT_EQ(WinUSBPrinter::extractKey("usb#vid_1a", "VID"), QStringLiteral("1a"));
    // A key counts only when an underscore follows it, so "vid1a86" gives no value.
    EXPECT_EQ(WinUSBPrinter::extractKey("usb#vid1a86", "VID"), std::nullopt);
    // The address needs four parts, so three give none. An empty third part, as on the next line,
    // gives an empty address, which is a different answer.
    EXPECT_EQ(WinUSBPrinter::extractUsbAddress("a#b#c"), std::nullopt);
    EXPECT_EQ(WinUSBPrinter::extractUsbAddress("a#b##d"), QString());

    // Names are trimmed and compared whole without regard to case, and a blank name counts as
    // generic too. One extra character, as in "USB Printing Support 2", makes it a name of its
    // own.
    for (const char* generic : {"", "   ", "USB Printing Support", " usb printing support ", "USB 打印支持"})
        EXPECT_TRUE(WinUSBPrinter::isGenericUsbPrintingName(QString::fromUtf8(generic))) << generic;
    for (const char* own : {"LM02", "USB Printing Support 2", "打印支持"})
        EXPECT_FALSE(WinUSBPrinter::isGenericUsbPrintingName(QString::fromUtf8(own))) << own;

    // Outer spaces go first, then one pair of braces if the text both starts and ends with them.
    EXPECT_EQ(WinUSBPrinter::sanitizeContainerId(" {abcd-1} "), QStringLiteral("abcd-1"));
    EXPECT_EQ(WinUSBPrinter::sanitizeContainerId("abcd-1"), QStringLiteral("abcd-1"));
    // A single brace is both first and last character but not a pair, so it stays.
    EXPECT_EQ(WinUSBPrinter::sanitizeContainerId("{"), QStringLiteral("{"));
    EXPECT_EQ(WinUSBPrinter::sanitizeContainerId("{}"), QString());
    EXPECT_EQ(WinUSBPrinter::sanitizeContainerId("{abcd"), QStringLiteral("{abcd"));
}

TEST(WinUsbPathText, CandidateScoresAndFolding) {
    auto record = [](const QString& path, const QString& name) {
        WinUSBPrinter r;
        r.symbolic = path;
        r.name = name;
        return r;
    };
    // No name scores 0, a generic name 1 and a name of its own 3. Interface mi_00 adds 1, which
    // gives the 4 below.
    EXPECT_EQ(WinUSBPrinter::scoreCandidate(record("x", "")), 0);
    EXPECT_EQ(WinUSBPrinter::scoreCandidate(record("x", "USB Printing Support")), 1);
    // The generic test of the score does not trim.
    EXPECT_EQ(WinUSBPrinter::scoreCandidate(record("x", " USB Printing Support")), 3);
    EXPECT_EQ(WinUSBPrinter::scoreCandidate(record("x&mi_00#", "LM02")), 4);

    // These two paths differ only in the interface part, so they share a base and fold into one
    // record. The third has another address and stays separate.
    const QString mi0 = printerInterfacePath("5958", "0318", "6&1", "&mi_00");
    const QString mi1 = printerInterfacePath("5958", "0318", "6&1", "&mi_01");
    const QString other = printerInterfacePath("5958", "0318", "6&2");
    // In the first group mi1 scores 3 and mi0 scores 4, so mi0 replaces it but keeps the group's
    // first place. In the second group the scores are 1 and 3.
    const auto folded = WinUSBPrinter::dedupByBaseSymbolic(
        {record(mi1, "LM02"), record(other, "USB Printing Support"), record(mi0, "LM02"), record(other, "LM02 B")});
    ASSERT_EQ(folded.size(), 2u);
    EXPECT_EQ(folded[0].symbolic, mi0);                   // equal names: the first interface wins
    EXPECT_EQ(folded[1].name, QStringLiteral("LM02 B"));  // a real name beats the generic one
    // Equal scores: the earlier stays.
    const auto tie = WinUSBPrinter::dedupByBaseSymbolic(
        {record(mi1, "A"), record(printerInterfacePath("5958", "0318", "6&1", "&mi_02"), "B")});
    ASSERT_EQ(tie.size(), 1u);
    EXPECT_EQ(tie[0].name, QStringLiteral("A"));
}

TEST(WinUsbEnumeration, APrinterWithItsPrintClassDeviceGivesOneFullRecord) {
    FakeWindowsMachine machine;
    // Adds two devices in one container: the USB device with the interface path and the USBPRINT
    // device with the hardware id and the label.
    const auto p = machine.addUsbPrinter("1a86", "7584", "5&2c8a1b0&0&3", kContainer, kHardwareId, "LM02 Label");
    const auto list = WinUSBPrinter::getPrinterList();
    ASSERT_EQ(list.size(), 1u);
    const WinUSBPrinterDevice& d = list[0];
    EXPECT_EQ(d.symbolic, p.path);
    // The ids stay as text in the case the path uses; they are not turned into numbers.
    EXPECT_EQ(d.vid, QStringLiteral("1a86"));
    EXPECT_EQ(d.pid, QStringLiteral("7584"));
    EXPECT_EQ(d.address, QStringLiteral("5&2c8a1b0&0&3"));
    // The USB device is only "USB Printing Support": its container's print-class device names it.
    EXPECT_EQ(d.name, QStringLiteral("LM02 Label"));
    EXPECT_EQ(d.hardwareId, kHardwareId);
    EXPECT_EQ(d.containerId, kContainer);
    EXPECT_EQ(d.toString(),
              "WinUSBPrinterDevice(name: LM02 Label, vid: 1a86, pid: 7584, address: 5&2c8a1b0&0&3, hardwareId: "
              "USBPRINT\\Hubra_LM02D9E7, containerId: c0ffee00-0000-4000-8000-000000000001, symbolic: " +
                  p.path + ")");
    WinUSBPrinterDevice unnamed = d;
    // An empty name is printed as a dash, so the text keeps its shape.
    unnamed.name = QString();
    EXPECT_TRUE(unnamed.toString().startsWith("WinUSBPrinterDevice(name: -, vid: 1a86"));
    // The walk over printer interfaces and the lookup of print-class devices use separate sets,
    // and each has to be destroyed.
    EXPECT_GT(machine.setsDestroyed(), 1);
}

TEST(WinUsbEnumeration, NamesComeInTheirOrderAndGenericOnesGiveWay) {
    struct Case {
        const char* what;
        std::optional<QString> friendly;
        std::optional<QString> description;
        std::optional<QString> sibling;  // friendly name of the USBPRINT device in the same container
        QString expected;
    };
    const QString generic = QStringLiteral("USB Printing Support");
    const QString genericCn = QStringLiteral("USB 打印支持");
    // The device's own friendly name comes first, then its description, then its instance id. The
    // sibling is used only when what the device itself offers is generic and the sibling's name is
    // not. When everything is generic, the device keeps its own text: the friendly name if it has
    // one, else the description.
    const Case cases[] = {
        {"own friendly name", "LM02 Office", "Desc", "Sibling", "LM02 Office"},
        {"generic friendly name, own description", generic, "Desc", "Sibling", "Desc"},
        {"all generic but the sibling", generic, genericCn, "Sibling", "Sibling"},
        {"all generic", generic, genericCn, genericCn, generic},
        {"no friendly name, generic description", std::nullopt, generic, "Sibling", "Sibling"},
        {"no friendly name, generic description and sibling", std::nullopt, genericCn, generic, genericCn},
        {"neither readable: the instance id", std::nullopt, std::nullopt, "Sibling", "USB\\VID_5958&PID_0318\\9&9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeWindowsMachine machine;
        // Both devices carry the same container value, which is what ties the sibling to the
        // printer.
        const auto containerValue = FakeRegistryValue::text("{" + kContainer + "}");
        machine.addDevice({.instanceId = "USB\\VID_5958&PID_0318\\9&9",
                           .friendlyName = c.friendly,
                           .description = c.description,
                           .containerId = containerValue,
                           .interfaces = {printerInterfacePath("5958", "0318", "9&9")}});
        // Without an interface path this device gives no record of its own; it just lends its name
        // and hardware id.
        machine.addDevice({.instanceId = "USBPRINT\\Sibling\\1",
                           .friendlyName = c.sibling,
                           .hardwareIds = {kHardwareId},
                           .containerId = containerValue});
        // Comparing the whole list also proves that the sibling was not listed as a second
        // printer.
        EXPECT_EQ(names(WinUSBPrinter::getPrinterList()), std::vector<QString>{c.expected});
    }
}

TEST(WinUsbEnumeration, HardwareIdByContainerElseFirstPrintDeviceElseOwn) {
    FakeWindowsMachine machine;
    // Another printer's print-class device comes first in the device list.
    machine.addDevice({.instanceId = "usbprint\\Other\\1",
                       .friendlyName = "Other",
                       .hardwareIds = {"USBPRINT\\Other_1234", "GenPrintQueue"},
                       .containerId = FakeRegistryValue::text("{other}")});
    machine.addUsbPrinter("5958", "0318", "1&1", "aaaa", kHardwareId, "Mine");
    // A printer whose container holds no print-class device: it takes the first one present.
    machine.addDevice({.instanceId = "USB\\VID_5958&PID_0318\\2&2",
                       .friendlyName = "Lonely",
                       .containerId = FakeRegistryValue::text("{bbbb}"),
                       .interfaces = {printerInterfacePath("5958", "0318", "2&2")}});
    const auto list = WinUSBPrinter::getPrinterList();
    ASSERT_EQ(list.size(), 2u);
    // The match by container beats list order: this printer takes its own id although the other
    // print-class device was listed earlier.
    EXPECT_EQ(list[0].hardwareId, kHardwareId);
    EXPECT_EQ(list[1].hardwareId, QStringLiteral("USBPRINT\\Other_1234"));

    // Without any print-class device whose id can be read, the device's own first id.
    FakeWindowsMachine bare;
    // The first of these two ids is the most specific, and it is the last resort when no
    // print-class device can supply one.
    bare.addDevice({.instanceId = "USB\\VID_5958&PID_0318\\3&3",
                    .friendlyName = "Bare",
                    .hardwareIds = {"USB\\VID_5958&PID_0318&REV_0100", "USB\\VID_5958&PID_0318"},
                    .containerId = FakeRegistryValue::text("{cccc}"),
                    .interfaces = {printerInterfacePath("5958", "0318", "3&3")}});
    // It shares the container but has no hardware id, so it must be passed over and not leave the
    // record with an empty id.
    bare.addDevice({.instanceId = "USBPRINT\\Unreadable\\1", .containerId = FakeRegistryValue::text("{cccc}")});
    // The machine created last answers, so this list holds nothing from the first machine, which
    // is still alive.
    const auto own = WinUSBPrinter::getPrinterList();
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].hardwareId, QStringLiteral("USB\\VID_5958&PID_0318&REV_0100"));
}

TEST(WinUsbEnumeration, RecordsWithoutAnIdOrAReadableContainerAreDropped) {
    struct Case {
        const char* what;
        // Changes the otherwise complete machine in one respect before the enumeration, so a
        // dropped record can be put down to that change.
        std::function<void(FakeWindowsMachine&, const FakeUsbPrinter&)> spoil;
        bool kept;
    };
    const Case cases[] = {
        {"untouched", [](auto&, auto&) {}, true},
        {"container without braces",
         [](FakeWindowsMachine& m, const FakeUsbPrinter& p) {
             // Spaces around the id are trimmed and missing braces accepted, so the record ends up
             // with the same container id as the untouched case.
             m.device(p.usbId).containerId = FakeRegistryValue::text(" " + kContainer + " ");
             m.device(p.usbprintId).containerId = FakeRegistryValue::text(kContainer);
         },
         true},
        {"container of another type",
         [](FakeWindowsMachine& m, const FakeUsbPrinter& p) {
             // Just the USB device is changed. A readable container on the print-class device does
             // not make up for it.
             m.device(p.usbId).containerId->type = win32::kRegMultiSz;
         },
         false},
        {"no container value",
         [](FakeWindowsMachine& m, const FakeUsbPrinter& p) { m.device(p.usbId).containerId.reset(); }, false},
        {"empty container value",
         [](FakeWindowsMachine& m, const FakeUsbPrinter& p) {
             // The type is right but there are no bytes, which must count as no container id and
             // not as an empty one.
             m.device(p.usbId).containerId = FakeRegistryValue{win32::kRegSz, {}};
         },
         false},
        {"no registry key",
         [](FakeWindowsMachine& m, const FakeUsbPrinter& p) { m.device(p.usbId).registryKey = false; }, false},
        {"instance id beyond 199 characters",
         [](FakeWindowsMachine& m, const FakeUsbPrinter& p) { m.device(p.usbId).instanceId += QString(190, 'x'); },
         false},
        {"no hardware id anywhere",
         [](FakeWindowsMachine& m, const FakeUsbPrinter& p) {
             // Both lists have to be emptied, because the enumeration falls back to the USB
             // device's own ids when the print-class device has none.
             m.device(p.usbprintId).hardwareIds.clear();
             m.device(p.usbId).hardwareIds.clear();
         },
         false},
        {"path without vid",
         [](FakeWindowsMachine& m, const FakeUsbPrinter& p) {
             // With "vid_" gone from the path, the vendor key cannot be found. The pid and the
             // address are still there, so one missing id is enough to drop the record.
             m.device(p.usbId).interfaces = {QString(p.path).replace("vid_", "vendor")};
         },
         false},
        {"path without an address",
         [](FakeWindowsMachine& m, const FakeUsbPrinter& p) {
             // This path has just two parts between '#' signs, so it has no address.
             m.device(p.usbId).interfaces = {"\\\\?\\usb#vid_5958&pid_0318"};
         },
         false},
        {"detail without a size",
         [](FakeWindowsMachine& m, const FakeUsbPrinter& p) { m.device(p.usbId).detail = FakeDetail::noSize; }, false},
        {"detail that fails",
         [](FakeWindowsMachine& m, const FakeUsbPrinter& p) { m.device(p.usbId).detail = FakeDetail::fails; }, false},
        {"device list refused", [](FakeWindowsMachine& m, auto&) { m.classDevsFail = true; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeWindowsMachine machine;
        const auto p = machine.addUsbPrinter("5958", "0318", "1&1", kContainer, kHardwareId, "LM02");
        c.spoil(machine, p);
        const auto list = WinUSBPrinter::getPrinterList();
        ASSERT_EQ(list.size(), c.kept ? 1u : 0u);
        // Reached by the kept cases only, as the list is empty otherwise.
        if (c.kept) EXPECT_EQ(list[0].containerId, kContainer);
    }
}

TEST(WinUsbEnumeration, NamesTooLongForTheBufferAreNotRead) {
    FakeWindowsMachine machine;
    const auto p = machine.addUsbPrinter("5958", "0318", "1&1", kContainer, kHardwareId, "LM02");
    // 512 UTF-16 units and the NUL do not fit 1024 bytes; 511 do.
    machine.device(p.usbId).friendlyName = QString(512, 'F');
    machine.device(p.usbId).description = QString(511, 'D');
    // The overlong friendly name, 1026 bytes with its NUL, counts as missing and is not cut short,
    // so the description at exactly 1024 bytes becomes the name.
    EXPECT_EQ(names(WinUSBPrinter::getPrinterList()), std::vector<QString>{QString(511, 'D')});
}

TEST(WinUsbEnumeration, CompositeInterfacesFoldInOrderOfFirstAppearance) {
    FakeWindowsMachine machine;
    const QString a1 = printerInterfacePath("5958", "0318", "1&1", "&mi_01");
    const QString a0 = printerInterfacePath("5958", "0318", "1&1", "&mi_00");
    const QString b = printerInterfacePath("5958", "0318", "2&2");
    // There is no print-class device on this machine, so each device needs a hardware id of its
    // own to be kept.
    machine.addDevice({.instanceId = "USB\\VID_5958&PID_0318&MI_01\\1&1",
                       .friendlyName = "A",
                       .hardwareIds = {kHardwareId},
                       .containerId = FakeRegistryValue::text("{a}"),
                       .interfaces = {a1}});
    machine.addDevice({.instanceId = "USB\\VID_5958&PID_0318\\2&2",
                       .friendlyName = "B",
                       .hardwareIds = {kHardwareId},
                       .containerId = FakeRegistryValue::text("{b}"),
                       .interfaces = {b}});
    machine.addDevice({.instanceId = "USB\\VID_5958&PID_0318&MI_00\\1&1",
                       .friendlyName = "A",
                       .hardwareIds = {kHardwareId},
                       .containerId = FakeRegistryValue::text("{a}"),
                       .interfaces = {a0}});
    const auto list = WinUSBPrinter::getPrinterList();
    ASSERT_EQ(list.size(), 2u);
    // The devices arrive as a1, b, a0. The later a0 scores 4 against 3 for a1 and takes over its
    // place, so the printer stays ahead of b instead of moving to the end.
    EXPECT_EQ(list[0].symbolic, a0);
    EXPECT_EQ(list[1].symbolic, b);
}

TEST(WinUsbEnumeration, FailingMembersAreSkippedAndTheWalkEndsAtNoMoreItems) {
    FakeWindowsMachine machine;
    machine.addUsbPrinter("5958", "0318", "1&1", "c1", "USBPRINT\\A", "First");
    machine.addUsbPrinter("5958", "0318", "2&2", "c2", "USBPRINT\\B", "Second");
    machine.addUsbPrinter("5958", "0318", "3&3", "c3", "USBPRINT\\C", "Third");
    // Index 1 is the second printer's interface. The walk must skip it and go on to the third
    // instead of stopping there.
    machine.failInterfaceIndices = {1};
    // The all-devices walk loses the first printer's print-class device (index 1): the first
    // printer keeps its generic name and takes the hardware id of the first print-class device
    // that can be read.
    machine.failDeviceIndices = {1};
    const auto list = WinUSBPrinter::getPrinterList();
    EXPECT_EQ(names(list), (std::vector<QString>{"USB Printing Support", "Third"}));
    // This id belongs to the second printer. Its record is gone, but its print-class device is
    // still in the device list and is now the first readable one. The name is not borrowed the
    // same way, since that needs a matching container.
    EXPECT_EQ(list[0].hardwareId, QStringLiteral("USBPRINT\\B"));
    // The third printer still finds its own print-class device by container, so the fallback does
    // not touch it.
    EXPECT_EQ(list[1].hardwareId, QStringLiteral("USBPRINT\\C"));
    EXPECT_EQ(machine.openHandles(), 0);
}

TEST(WinUsbEnumeration, AnErrorOtherThanAFailedCallReachesTheCallerAfterTheSetsAreDestroyed) {
    FakeWindowsMachine machine;
    machine.addUsbPrinter("5958", "0318", "1&1", kContainer, kHardwareId, "LM02");
    // The layer throws here instead of returning an error code, so this is not handled like a
    // member that can be skipped.
    machine.registryThrows = true;
    EXPECT_THROW(WinUSBPrinter::getPrinterList(), std::runtime_error);
    EXPECT_EQ(machine.openHandles(), 0);
    // At least one set was open when the exception passed through, so the zero above shows a real
    // cleanup and not a walk that never began.
    EXPECT_GE(machine.setsDestroyed(), 1);
}

TEST(WinUsbLinuxLayer, FindsNothingAndOpensNothing) {
    // The platform layer of this build.
    EXPECT_NE(dynamic_cast<LinuxWinApi*>(&WinApi::current()), nullptr);
    // Declared before the scope object that puts it in use, so it outlives that use.
    LinuxWinApi noDevices;
    ScopedWinApi use(noDevices);
    EXPECT_TRUE(WinUSBPrinter::getPrinterList().empty());
    // The fields are given in the order address, path, pid, vid. The record is complete, so the
    // failed open comes from the layer and not from a missing path.
    WinUSBPrinterConnection c(WinUSBPrinterDevice{"5&1", printerInterfacePath("5958", "0318", "5&1"), "0318", "5958"});
    EXPECT_FALSE(c.open());
    EXPECT_FALSE(c.isDeviceConnected());
    // A failed open gives null, so a caller does not receive a closed link from this function.
    EXPECT_EQ(WinUSBPrinterDeviceConnectionExt::openConnection(c.device()), nullptr);
    // Writing to a link that is not open raises; it does not return a count of zero.
    EXPECT_THROW(c.write("x"), WinUsbPrinterException);
    WinGuid guid;
    EXPECT_EQ(noDevices.IIDFromString(u"{28D78FAD-5A12-11D1-AE5B-0000F803A8C2}", &guid), 0);
    EXPECT_EQ(guid.data1, 0x28D78FADu);
    EXPECT_EQ(guid.data2, 0x5A12);
    // The last two groups of the text fill data4 byte by byte in reading order, from AE to C2. The
    // first three groups become whole numbers.
    EXPECT_EQ(guid.data4[0], 0xAE);
    EXPECT_EQ(guid.data4[7], 0xC2);
    // One digit short in the last group. The next text has the full length but a plus sign where
    // the first hyphen belongs, and both must be refused.
    EXPECT_NE(noDevices.IIDFromString(u"{28D78FAD-5A12-11D1-AE5B-0000F803A8C}", &guid), 0);
    EXPECT_NE(noDevices.IIDFromString(u"{28D78FAD+5A12-11D1-AE5B-0000F803A8C2}", &guid), 0);
}

}  // namespace
