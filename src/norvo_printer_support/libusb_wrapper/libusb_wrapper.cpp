/*
 * Drives libusb for one thread: it loads the library, scans for printers, opens one device at a
 * time, runs its transfers and watches for its removal. The working order is init, openDevice,
 * claimInterface, transfers, releaseInterface, closeDevice, exit; context_ lives from init to
 * exit, and handle_ with currentDevice_ describes the open device. For removals a timer pumps
 * libusb events, hotplugCallback passes bus and address to relay_, and handleRelayMessage compares
 * them with currentDevice_ before reportDeviceGone tells the main port. Failures come back as
 * libusb-style negative codes or empty results, with the reason in the log.
 */
#include "norvo_printer_support/libusb_wrapper/libusb_wrapper.h"

#include <QFile>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <mutex>

#include "norvo_printer_support/libusb_logger/libusb_logger.h"

namespace qp {

namespace {

// One wrapper per thread, so context, open handle and event timer are not shared between threads.
// It is destroyed by resetInstance or when its thread ends, and the destructor then runs exit().
thread_local std::unique_ptr<LibusbWrapper> tWrapper;

// Guards candidates() and sysfsRoot(), which all threads share although the wrappers are per
// thread. The static inside the function is initialised on first use, and the language makes that
// initialisation thread-safe.
std::mutex& configMutex() {
    static std::mutex m;
    return m;
}
// Returns a reference to shared data, so callers hold configMutex() while they read or replace it;
// sysfsRoot() follows the same rule.
std::vector<LibusbLibraryCandidate>& candidates() {
    static std::vector<LibusbLibraryCandidate> c = LibusbWrapper::defaultLibraryCandidates();
    return c;
}
QString& sysfsRoot() {
    static QString root = QStringLiteral("/sys/bus/usb/devices");
    return root;
}

QString num(long long v) { return QString::number(v); }
QString what(const std::exception& e) { return QString::fromUtf8(e.what()); }

// These caps bound the walk through a configuration descriptor. A printer interface at index 5 or
// later, or one whose printer class first shows up in a fourth alternate setting, is not found,
// and at most five endpoints are recorded.
constexpr int kMaxInterfaces = 5;
constexpr int kMaxAltSettings = 3;
constexpr int kMaxEndpoints = 5;
// The USB interface class code for printers; the scan keeps a device only if one of its interfaces
// has it.
constexpr int kPrinterClass = 7;

}  // namespace

LibusbWrapper& LibusbWrapper::instance() {
    if (!tWrapper) {
        tWrapper.reset(new LibusbWrapper());
    }
    return *tWrapper;
}

// Destroying the wrapper closes its device and leaves libusb, so a reference taken from instance()
// earlier on this thread must not be used afterwards.
void LibusbWrapper::resetInstance() { tWrapper.reset(); }

// Takes effect at the next init() that really loads; a wrapper that is already initialised keeps
// the library it has.
void LibusbWrapper::setLibraryCandidates(std::vector<LibusbLibraryCandidate> list) {
    std::lock_guard lock(configMutex());
    candidates() = std::move(list);
}

std::vector<LibusbLibraryCandidate> LibusbWrapper::defaultLibraryCandidates() {
    // libusb-1.0 is linked at build time and found by the dynamic loader's default search; nothing is
    // loaded by a path.
    return {LibusbLibraryCandidate{QStringLiteral("libusb-1.0.so.0"), [] { return makeLinkedLibusb(); }}};
}

void LibusbWrapper::setSysfsRoot(const QString& root) {
    std::lock_guard lock(configMutex());
    sysfsRoot() = root;
}

// The listener captures `this`, so the wrapper must stay at one address while relay_ is listening.
LibusbWrapper::LibusbWrapper() : relay_(std::make_unique<UsbReceivePort>()) {
    relay_->listen([this](const UsbPortMessage& m) { handleRelayMessage(m); });
}

// An exception leaving a destructor would end the program, so a failure during release is only
// logged.
LibusbWrapper::~LibusbWrapper() {
    try {
        exit();
    } catch (const std::exception& e) {
        libusbLog().e(QStringLiteral("释放 libusb 时发生异常: ") + what(e));
    }
}

// The codes are libusb's own, but this class also returns some of them itself. A -4 can mean that
// init() has not run or that no device is open, and a -1 can stand for a caught exception.
QString LibusbWrapper::errorToString(int code) {
    switch (code) {
        case 0:
            return QStringLiteral("Success");
        case -1:
            return QStringLiteral("Input/Output error");
        case -2:
            return QStringLiteral("Invalid parameter");
        case -3:
            return QStringLiteral("Access denied (insufficient permissions)");
        case -4:
            return QStringLiteral("No such device (it may have been disconnected)");
        case -5:
            return QStringLiteral("Entity not found");
        case -6:
            return QStringLiteral("Resource busy");
        case -7:
            return QStringLiteral("Timeout");
        case -8:
            return QStringLiteral("Overflow");
        case -9:
            return QStringLiteral("Pipe error");
        case -10:
            return QStringLiteral("System call interrupted (perhaps due to signal)");
        case -11:
            return QStringLiteral("Insufficient memory");
        case -12:
            return QStringLiteral("Operation not supported or unimplemented on this platform");
        case -99:
            return QStringLiteral("Other error");
        default:
            return QStringLiteral("Unknown error code: ") + num(code);
    }
}

// The hint about the udev rule is added for -3 only; other codes give the same text as
// errorToString.
QString LibusbWrapper::errorTextWithAccessHint(int code) {
    QString text = errorToString(code);
    if (code == LIBUSB_ERROR_ACCESS) {
        text += QStringLiteral(" — 没有访问该 USB 打印机的权限：请安装 udev 规则 %1（安装方法见 README）")
                    .arg(QLatin1String(kUsbPrinterUdevRule));
    }
    return text;
}

// ---- init / exit ----

int LibusbWrapper::init() {
    auto& log = libusbLog();
    // A repeated call counts as success and must not create a second context, because context_
    // could hold only one of them and the first would never be released.
    if (initialised_) {
        log.d(QStringLiteral("Libusb 已经初始化，跳过"));
        return 0;
    }
    log.d(QStringLiteral("开始初始化 libusb（按平台加载动态库）"));
    std::vector<LibusbLibraryCandidate> list;
    {
        // The list is copied so that the mutex is free while the loaders run. std::mutex is not
        // recursive, so a loader that changed these settings would otherwise deadlock.
        std::lock_guard lock(configMutex());
        list = candidates();
    }
    std::unique_ptr<Libusb> loaded;
    for (const auto& candidate : list) {
        log.d(QStringLiteral("尝试加载: ") + candidate.name);
        try {
            // An empty loader function and a null result are both turned into an exception below,
            // so they take the same path as a loader that throws: log the failure and try the next
            // candidate.
            loaded = candidate.load ? candidate.load() : nullptr;
            if (!loaded) {
                throw std::runtime_error("no library");
            }
            log.i(QStringLiteral("成功加载 dylib: ") + candidate.name);
            break;
        } catch (const std::exception& e) {
            loaded.reset();
            log.e(QStringLiteral("无法加载 ") + candidate.name + QStringLiteral(": ") + what(e));
        }
    }
    if (!loaded) {
        log.e(QStringLiteral("所有路径都失败，无法加载 dylib"));
        return -1;
    }
    try {
        log.d(QStringLiteral("dylib 加载成功，创建 Libusb 绑定"));
        // The binding must be in place first because libusb_init is called through it. context_
        // and initialised_ are set only on code 0, so after a failure the scan, openDevice and
        // hot-plug registration still refuse to work, and a later init() starts again from the
        // candidates.
        binding_ = std::move(loaded);
        log.d(QStringLiteral("Libusb 绑定创建成功"));
        log.d(QStringLiteral("分配 libusb_context"));
        log.d(QStringLiteral("调用 libusb_init()"));
        libusb_context* context = nullptr;
        const int code = binding_->init(&context);
        log.d(QStringLiteral("libusb_init() 返回: %1 (%2)").arg(code).arg(errorToString(code)));
        if (code == 0) {
            context_ = context;
            initialised_ = true;
            log.i(QStringLiteral("libusb 初始化成功"));
            return 0;
        }
        log.e(QStringLiteral("初始化失败，清理资源"));
        return code;
    } catch (const std::exception& e) {
        log.e(QStringLiteral("初始化过程中发生异常: ") + what(e));
        return -1;
    }
}

// The order matters: the device handle must be closed and the hot-plug callback removed while the
// context still exists, and the context itself goes last. Calling it twice is harmless because the
// second call finds neither a handle nor initialised_.
void LibusbWrapper::exit() {
    if (handle_ != nullptr) {
        closeDevice();
    }
    if (!initialised_) {
        return;
    }
    unregisterHotplugCallback();
    closeHotplugReceivePort();
    binding_->exit(context_);
    context_ = nullptr;
    initialised_ = false;
}

// Catches its own exceptions so that exit() still goes on to release the libusb context.
void LibusbWrapper::closeHotplugReceivePort() {
    try {
        relay_->close();
    } catch (const std::exception& e) {
        libusbLog().e(QStringLiteral("关闭 hotplug 接收端口失败: ") + what(e));
    }
}

// ---- scan ----

QString LibusbWrapper::cleanString(const QString& text) {
    if (text.isEmpty()) {
        return text;
    }
    QString kept;
    kept.reserve(text.size());
    // Goes by code point, so a character outside the basic plane is dropped whole and not as two
    // halves. Unprintable characters are removed, not replaced: " A\tB " becomes " AB " here and
    // "AB" after trimming, while printable spaces inside the text stay.
    for (char32_t cp : text.toUcs4()) {
        if (cp >= 32 && cp <= 126) {
            kept.append(QChar(static_cast<char16_t>(cp)));
        }
    }
    // Only spaces are trimmed at the ends (all that is left are printable ASCII characters).
    qsizetype start = 0;
    qsizetype end = kept.size();
    while (start < end && kept.at(start) == QLatin1Char(' ')) {
        ++start;
    }
    while (end > start && kept.at(end - 1) == QLatin1Char(' ')) {
        --end;
    }
    return kept.mid(start, end - start);
}

// For "MFG:AB;MDL:X1;" and key "MDL" the token "MDL:" is found at 7, the value starts at 11 and
// the semicolon is at 13, which gives "X1". A value without a closing semicolon counts as missing,
// whereas "MDL:;" gives a present but empty text. The key is case-sensitive.
std::optional<QString> LibusbWrapper::extractDeviceIdField(const QString& deviceId, const QString& key) {
    const QString token = key + QLatin1Char(':');
    const qsizetype at = deviceId.indexOf(token, 0, Qt::CaseSensitive);
    if (at < 0) {
        return std::nullopt;
    }
    const qsizetype from = at + token.size();
    const qsizetype end = deviceId.indexOf(QLatin1Char(';'), from);
    if (end < 0) {
        return std::nullopt;
    }
    return deviceId.mid(from, end - from).trimmed();
}

// A zero byte is skipped like other unprintable bytes and does not end the text; only `count`
// does, so it must not exceed the buffer.
QString LibusbWrapper::deviceIdFromBytes(const unsigned char* bytes, int count) {
    QString text;
    for (int i = 0; i < count; ++i) {
        if (bytes[i] >= 0x20 && bytes[i] <= 0x7E) {
            text.append(QLatin1Char(static_cast<char>(bytes[i])));
        }
    }
    return cleanString(text);
}

// Finds the id that the kernel driver exposes as a file, without touching the interface. The
// directory name is built from the device's position: bus 1, ports 2 and 4, configuration 1 and
// interface 0 give "1-2.4:1.0".
std::optional<QString> LibusbWrapper::readIeee1284IdFromSysfs(libusb_device* device, int configValue,
                                                              int interfaceNumber) {
    uint8_t ports[8] = {};
    const int depth = binding_->getPortNumbers(device, ports, static_cast<int>(sizeof ports));
    // Zero means there is no port path, as for a root hub, and a negative value is an error; no
    // directory name can be built in either case.
    if (depth <= 0) {
        return std::nullopt;
    }
    QString name = num(binding_->getBusNumber(device)) + QLatin1Char('-');
    for (int i = 0; i < depth; ++i) {
        if (i > 0) {
            name += QLatin1Char('.');
        }
        name += num(ports[i]);
    }
    name += QStringLiteral(":%1.%2").arg(configValue).arg(interfaceNumber);
    QString root;
    {
        // The root is copied under the lock so that the file is read without holding it.
        std::lock_guard lock(configMutex());
        root = sysfsRoot();
    }
    QFile file(root + QLatin1Char('/') + name + QStringLiteral("/ieee1284_id"));
    if (!file.open(QIODevice::ReadOnly)) {
        libusbLog().d(QStringLiteral("  无法读取 usblp 的 ieee1284_id: ") + file.fileName());
        return std::nullopt;
    }
    // The same bound as the GET_DEVICE_ID reply: at most 254 bytes of id after the length.
    const QByteArray bytes = file.read(254);
    // The file content is taken as text from its first byte; there are no two length bytes to skip
    // as there are in the control transfer reply.
    const QString id =
        deviceIdFromBytes(reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<int>(bytes.size()));
    libusbLog().d(QStringLiteral("  Device ID (usblp): ") + id);
    return id;
}

// Gets the id by one of two routes: from sysfs when a kernel driver is active on the interface,
// otherwise by claiming the interface and asking the printer. A failure or exception gives
// nullopt, so the scan can still list the printer without an id.
std::optional<QString> LibusbWrapper::getIEEE1284DeviceIdForScan(libusb_device* device, libusb_device_handle* handle,
                                                                 int configValue, int interfaceNumber) {
    auto& log = libusbLog();
    try {
        // The kernel printer driver holds the interface: it has read the id already.
        if (binding_->kernelDriverActive(handle, interfaceNumber) == 1) {
            log.d(QStringLiteral("  接口 %1 由内核 usblp 驱动占用，从 sysfs 读取 Device ID").arg(interfaceNumber));
            return readIeee1284IdFromSysfs(device, configValue, interfaceNumber);
        }
        // Reached also when the driver query returns an error, since only the answer 1 means that
        // a driver is active. Once the claim succeeds, the interface is released on both ways out:
        // in the catch block below and after it.
        const int claim = binding_->claimInterface(handle, interfaceNumber);
        if (claim != 0) {
            log.d(QStringLiteral("  声明接口失败: ") + errorToString(claim));
            return std::nullopt;
        }
        std::optional<QString> id;
        try {
            unsigned char buffer[256] = {};
            // 0xA1 marks a class request to an interface with data coming from the device. The
            // reply is limited to the 256 bytes of the buffer, and the call can block for up to
            // 5000 ms.
            const int r = binding_->controlTransfer(handle, 0xA1, 0, 0, static_cast<uint16_t>(interfaceNumber), buffer,
                                                    256, 5000);
            if (r < 0) {
                log.d(QStringLiteral("  控制传输失败: ") + errorToString(r));
            } else if (r >= 2) {
                // The first two bytes hold the length, high byte first. The smaller of declared
                // and received length wins: with r = 55 and declared = 55, n is 53 and 53 bytes
                // are read after the prefix. With r = 256 and declared = 300, n is 254, so reading
                // stops at the end of the buffer.
                const int declared = (buffer[0] << 8) | buffer[1];
                const int n = std::min(r - 2, declared);
                if (n >= 1) {
                    const int end = std::min(n + 2, 256);
                    id = deviceIdFromBytes(buffer + 2, end - 2);
                    log.d(QStringLiteral("  Device ID: ") + *id);
                }
            }
        } catch (...) {
            // Released before the exception goes on to the outer catch, since otherwise the
            // interface would stay claimed on this handle.
            binding_->releaseInterface(handle, interfaceNumber);
            throw;
        }
        binding_->releaseInterface(handle, interfaceNumber);
        return id;
    } catch (const std::exception& e) {
        log.d(QStringLiteral("  获取 Device ID 异常: ") + what(e));
        return std::nullopt;
    }
}

// Opens each device briefly through a local handle, so handle_ and currentDevice_ stay as they
// are. A device that cannot be opened or has no printer interface is left out, and an error in one
// device does not stop the others. A failure of the listing itself gives an empty result, so the
// caller cannot tell it from "no printer" except by the log.
std::vector<LibusbDeviceInfo> LibusbWrapper::getDeviceListInfo() {
    auto& log = libusbLog();
    std::vector<LibusbDeviceInfo> result;
    if (!initialised_) {
        log.e(QStringLiteral("未初始化，无法获取设备列表"));
        return result;
    }
    libusb_device** list = nullptr;
    // Tells the outer catch whether the list still needs freeing. It is set once the list has been
    // obtained and cleared just before the normal free, so the list is not freed twice if that
    // call throws.
    bool listHeld = false;
    try {
        log.d(QStringLiteral("开始获取设备列表"));
        const ssize_t n = binding_->getDeviceList(context_, &list);
        log.d(QStringLiteral("libusb_get_device_list 返回: ") + num(n));
        if (n < 0) {
            log.e(QStringLiteral("获取设备列表失败: ") + errorToString(static_cast<int>(n)));
            return result;
        }
        listHeld = true;
        log.d(QStringLiteral("找到 %1 个设备").arg(n));
        for (ssize_t i = 0; i < n; ++i) {
            libusb_device* device = list[i];
            if (device == nullptr) {
                continue;
            }
            // Declared outside the inner try so that its catch can close the handle. It is set
            // back to null after each normal close, so that non-null means "still open" there.
            libusb_device_handle* handle = nullptr;
            try {
                libusb_device_descriptor desc{};
                if (binding_->getDeviceDescriptor(device, &desc) != 0) {
                    log.w(QStringLiteral("设备 %1: 无法获取描述符").arg(i));
                    continue;
                }
                const int bus = binding_->getBusNumber(device);
                const int address = binding_->getDeviceAddress(device);
                log.d(QStringLiteral("设备 %1: Bus %2, Address %3, VID: %4, PID: %5")
                          .arg(i)
                          .arg(bus)
                          .arg(address)
                          .arg(usbHex(desc.idVendor))
                          .arg(usbHex(desc.idProduct)));
                const int openCode = binding_->open(device, &handle);
                if (openCode != 0 || handle == nullptr) {
                    log.w(QStringLiteral("设备 %1: 无法打开设备，跳过 - ").arg(i) + errorTextWithAccessHint(openCode));
                    handle = nullptr;
                    continue;
                }
                // Reads one string descriptor. Index 0 is how USB says that the device has no such
                // string, so nothing is requested then. Exceptions are caught inside, so an
                // unreadable serial number costs only that field and not the whole device.
                auto readString = [&](uint8_t index, const QString& what, const QString& label) {
                    std::optional<QString> value;
                    if (index == 0) {
                        return value;
                    }
                    try {
                        unsigned char buffer[256] = {};
                        const int r = binding_->getStringDescriptorAscii(handle, index, buffer, 256);
                        if (r > 0) {
                            QString s;
                            // r is the number of bytes received, so the loop needs no terminating
                            // zero; the minimum keeps it inside the buffer. If cleanString removes
                            // everything, the value is a present empty text, not nullopt.
                            for (int k = 0; k < std::min(r, 256); ++k) {
                                s.append(QChar(static_cast<char16_t>(buffer[k])));
                            }
                            value = cleanString(s);
                            log.d(label + *value);
                        } else if (r < 0) {
                            log.d(QStringLiteral("  获取") + what + QStringLiteral("失败: ") + errorToString(r));
                        }
                    } catch (const std::exception& e) {
                        // qp:: is needed because the lambda's own parameter `what` hides the
                        // helper function of that name.
                        log.d(QStringLiteral("  获取") + what + QStringLiteral("异常: ") + qp::what(e));
                    }
                    return value;
                };
                LibusbDeviceInfo info;
                info.busNumber = bus;
                info.deviceAddress = address;
                info.vendorId = desc.idVendor;
                info.productId = desc.idProduct;
                info.manufacturer =
                    readString(desc.iManufacturer, QStringLiteral("制造商"), QStringLiteral("  制造商: "));
                info.product = readString(desc.iProduct, QStringLiteral("产品名称"), QStringLiteral("  产品名称: "));
                info.serialNumber =
                    readString(desc.iSerialNumber, QStringLiteral("序列号"), QStringLiteral("  序列号: "));

                // Stays empty until a printer interface is found and so also serves as the "is a
                // printer" flag, including when the configuration descriptor cannot be read.
                std::optional<int> printerInterface;
                int configValue = 0;
                QString summary;
                libusb_config_descriptor* config = nullptr;
                // Index 0 asks for the first configuration only; printer interfaces in other
                // configurations are not considered.
                const int configCode = binding_->getConfigDescriptor(device, 0, &config);
                if (configCode != 0 || config == nullptr) {
                    log.w(QStringLiteral("  无法获取配置描述符: ") + errorToString(configCode));
                } else {
                    // The descriptor must be freed on the exception path too. Interfaces and
                    // endpoints point into its memory, so whatever is needed later is copied into
                    // printerInterface, configValue, info and summary first.
                    try {
                        configValue = config->bConfigurationValue;
                        log.d(QStringLiteral("  配置: 值=%1, %2 个接口")
                                  .arg(config->bConfigurationValue)
                                  .arg(config->bNumInterfaces));
                        const int interfaceLimit = std::min<int>(config->bNumInterfaces, kMaxInterfaces);
                        // The first interface with a printer-class setting wins. Its
                        // bInterfaceNumber is stored and not the loop index, because the two can
                        // differ and libusb calls take the number.
                        for (int f = 0; f < interfaceLimit && !printerInterface; ++f) {
                            const libusb_interface& itf = config->interface[f];
                            const int altLimit = std::min(itf.num_altsetting, kMaxAltSettings);
                            for (int a = 0; a < altLimit; ++a) {
                                if (itf.altsetting[a].bInterfaceClass == kPrinterClass) {
                                    printerInterface = itf.altsetting[a].bInterfaceNumber;
                                    log.d(QStringLiteral("  找到打印机接口: ") + num(*printerInterface));
                                    break;
                                }
                            }
                        }
                        if (printerInterface) {
                            summary = QStringLiteral("配置 %1 (打印机接口 %2):\n")
                                          .arg(config->bConfigurationValue)
                                          .arg(*printerInterface);
                            // Second pass: records the endpoints of one setting of the chosen
                            // interface, then stops through `listed`. The class is checked again
                            // because another alternate setting of the same interface may have a
                            // different class.
                            bool listed = false;
                            for (int f = 0; f < interfaceLimit && !listed; ++f) {
                                const libusb_interface& itf = config->interface[f];
                                const int altLimit = std::min(itf.num_altsetting, kMaxAltSettings);
                                for (int a = 0; a < altLimit; ++a) {
                                    const libusb_interface_descriptor& alt = itf.altsetting[a];
                                    if (alt.bInterfaceNumber != *printerInterface ||
                                        alt.bInterfaceClass != kPrinterClass) {
                                        continue;
                                    }
                                    // The break leaves the loop over the alternate settings with
                                    // `listed` still false; if nothing else matches, the summary
                                    // consists of its heading alone.
                                    if (alt.bNumEndpoints == 0) {
                                        break;
                                    }
                                    summary += QStringLiteral("  接口 %1: %2 个端点\n")
                                                   .arg(alt.bInterfaceNumber)
                                                   .arg(alt.bNumEndpoints);
                                    const int epLimit = std::min<int>(alt.bNumEndpoints, kMaxEndpoints);
                                    for (int k = 0; k < epLimit; ++k) {
                                        const libusb_endpoint_descriptor& ep = alt.endpoint[k];
                                        UsbEndpointInfo e;
                                        e.address = ep.bEndpointAddress;
                                        e.maxPacketSize = ep.wMaxPacketSize;
                                        // The mask leaves 0 to 3, which matches the four enum
                                        // positions and the four entries of `kinds`, so both uses
                                        // stay in range. Attributes 0x02 give bulk.
                                        e.transferType = static_cast<UsbTransferType>(ep.bmAttributes & 3);
                                        e.interfaceNumber = alt.bInterfaceNumber;
                                        info.endpoints.push_back(e);
                                        static const char* kinds[] = {"Control", "Isochronous", "Bulk", "Interrupt"};
                                        const QString line =
                                            QStringLiteral("    EP %1 %2 (0x%3) - %4, Max: %5 bytes")
                                                .arg(ep.bEndpointAddress & 0x7F, 2, 10, QLatin1Char('0'))
                                                .arg((ep.bEndpointAddress & 0x80) ? QStringLiteral("IN")
                                                                                  : QStringLiteral("OUT"))
                                                .arg(usbHex(ep.bEndpointAddress))
                                                .arg(QLatin1String(kinds[ep.bmAttributes & 3]))
                                                .arg(ep.wMaxPacketSize);
                                        log.d(line);
                                        summary += line + QLatin1Char('\n');
                                    }
                                    listed = true;
                                    break;
                                }
                            }
                        }
                    } catch (...) {
                        binding_->freeConfigDescriptor(config);
                        throw;
                    }
                    binding_->freeConfigDescriptor(config);
                }
                // This drops devices without a printer-class interface within the caps, as well as
                // those whose configuration could not be read. The handle is closed here because
                // `continue` skips the close further down.
                if (!printerInterface) {
                    log.d(QStringLiteral("  设备 %1: 不是打印机设备(无0x07接口)，跳过").arg(i));
                    binding_->close(handle);
                    handle = nullptr;
                    continue;
                }
                log.d(QStringLiteral("  尝试获取打印机 Device ID..."));
                // Must run before the handle is closed. configValue and the interface number are
                // passed along because the sysfs directory name contains both.
                info.ieee1284DeviceId = getIEEE1284DeviceIdForScan(device, handle, configValue, *printerInterface);
                if (info.ieee1284DeviceId) {
                    log.i(QStringLiteral("  IEEE 1284 Device ID: ") + *info.ieee1284DeviceId);
                    const auto mfg = extractDeviceIdField(*info.ieee1284DeviceId, QStringLiteral("MFG"));
                    auto mdl = extractDeviceIdField(*info.ieee1284DeviceId, QStringLiteral("MDL"));
                    // MODEL is tried only when MDL is missing; an MDL that is present but empty is
                    // kept.
                    if (!mdl) {
                        mdl = extractDeviceIdField(*info.ieee1284DeviceId, QStringLiteral("MODEL"));
                    }
                    // The id's name replaces the product text read from the USB descriptor. "AB"
                    // and "X1" become "AB X1"; with only one part present, trimming removes the
                    // spare space. If the joined name is empty, the descriptor's text stays.
                    if (mfg || mdl) {
                        const QString name =
                            (mfg.value_or(QString()) + QLatin1Char(' ') + mdl.value_or(QString())).trimmed();
                        if (!name.isEmpty()) {
                            log.i(QStringLiteral("  使用 Device ID 名称: ") + name);
                            info.product = name;
                        }
                    }
                }
                binding_->close(handle);
                handle = nullptr;
                if (!summary.isEmpty()) {
                    info.endpointsInfo = summary;
                }
                // Reached only after a successful open, so records from this scan carry this state
                // and error code 0.
                info.accessState = UsbDeviceAccessState::accessible;
                info.openErrorCode = 0;
                result.push_back(std::move(info));
            } catch (const std::exception& e) {
                log.w(QStringLiteral("设备 %1: 处理时发生错误: ").arg(i) + what(e));
                // The close has its own try because an exception thrown here would reach the outer
                // catch and end the scan for the remaining devices.
                if (handle != nullptr) {
                    try {
                        binding_->close(handle);
                    } catch (...) {
                    }
                }
            }
        }
        listHeld = false;
        // The 1 also drops the list's references to the devices. That is possible here because the
        // records hold copied values and no device pointers.
        binding_->freeDeviceList(list, 1);
        log.i(QStringLiteral("成功获取 %1 个设备信息").arg(result.size()));
        return result;
    } catch (const std::exception& e) {
        // Devices collected before the failure are still returned.
        log.e(QStringLiteral("获取设备列表时发生异常: ") + what(e));
        if (listHeld) {
            try {
                binding_->freeDeviceList(list, 1);
            } catch (...) {
            }
        }
        return result;
    }
}

// ---- device ----

int LibusbWrapper::openDevice(int busNumber, int deviceAddress) {
    auto& log = libusbLog();
    // Without a context there is nothing to search, so this returns -4, the same code as for a
    // device that is not found.
    if (!initialised_) {
        log.e(QStringLiteral("未初始化，无法打开设备"));
        return -4;
    }
    // Only one device is open at a time. The previous one is closed before the search, so it stays
    // closed even if the new one cannot be opened.
    if (handle_ != nullptr) {
        closeDevice();
    }
    try {
        log.i(QStringLiteral("🔍 查找设备: Bus %1, Address %2").arg(busNumber).arg(deviceAddress));
        libusb_device** list = nullptr;
        const ssize_t count = binding_->getDeviceList(context_, &list);
        if (count < 0) {
            log.e(QStringLiteral("获取设备列表失败: ") + errorToString(static_cast<int>(count)));
            return static_cast<int>(count);
        }
        log.d(QStringLiteral("找到 %1 个设备，开始查找目标设备...").arg(count));
        libusb_device* target = nullptr;
        // Bus and address identify a device only while it stays plugged in. After replugging it
        // usually gets another address, so numbers from an older scan may no longer match.
        for (ssize_t i = 0; i < count; ++i) {
            if (list[i] != nullptr && binding_->getBusNumber(list[i]) == busNumber &&
                binding_->getDeviceAddress(list[i]) == deviceAddress) {
                target = list[i];
                break;
            }
        }
        if (target == nullptr) {
            log.e(QStringLiteral("❌ 未找到指定的设备 (Bus %1, Address %2)").arg(busNumber).arg(deviceAddress));
            // Nothing after this point uses the list, and each early return has to free it itself
            // because no cleanup object does so.
            binding_->freeDeviceList(list, 1);
            return -4;
        }
        log.i(QStringLiteral("✅ 找到目标设备: Bus %1, Address %2").arg(busNumber).arg(deviceAddress));
        libusb_device_descriptor desc{};
        const int descCode = binding_->getDeviceDescriptor(target, &desc);
        if (descCode != 0) {
            log.e(QStringLiteral("❌ 无法获取设备描述符: ") + errorToString(descCode));
            binding_->freeDeviceList(list, 1);
            return descCode;
        }
        // Only position and ids are filled in; texts and endpoints keep their defaults.
        // handleRelayMessage needs the position to recognise this device's removal. The failure
        // paths after the assignment clear currentDevice_ again, so it does not describe a device
        // that failed to open.
        LibusbDeviceInfo record;
        record.busNumber = busNumber;
        record.deviceAddress = deviceAddress;
        record.vendorId = desc.idVendor;
        record.productId = desc.idProduct;
        record.accessState = UsbDeviceAccessState::unknown;
        currentDevice_ = record;
        log.i(QStringLiteral("🔐 正在打开设备..."));
        libusb_device_handle* handle = nullptr;
        const int openCode = binding_->open(target, &handle);
        // Must come after open(): the list's reference keeps `target` alive until then, and an
        // open handle holds a reference of its own.
        binding_->freeDeviceList(list, 1);
        if (openCode != 0) {
            log.e(QStringLiteral("❌ 打开设备失败: ") + errorTextWithAccessHint(openCode));
            currentDevice_.reset();
            return openCode;
        }
        // Success without a handle is treated as a failure, since the other methods take a
        // non-null handle_ to mean that a device is open.
        if (handle == nullptr) {
            log.e(QStringLiteral("❌ 设备句柄为 null"));
            currentDevice_.reset();
            return -1;
        }
        handle_ = handle;
        // A newly opened device may report its removal once, even if the one before it has already
        // done so.
        goneReported_ = false;
        // Linux: claiming detaches the kernel printer driver, releasing re-attaches it.
        const int detach = binding_->setAutoDetachKernelDriver(handle_, 1);
        // Not fatal: the device stays open, and if a kernel driver still holds the interface,
        // claimInterface returns its own error later.
        if (detach != 0) {
            log.d(QStringLiteral("无法启用内核驱动自动分离: ") + errorToString(detach));
        }
        log.i(QStringLiteral("✅ 设备已打开，VID: 0x%1, PID: 0x%2")
                  .arg(usbHex(desc.idVendor))
                  .arg(usbHex(desc.idProduct)));
        return 0;
    } catch (const std::exception& e) {
        log.e(QStringLiteral("❌ 打开设备时发生异常: ") + what(e));
        currentDevice_.reset();
        return -1;
    }
}

// The members are cleared before the close call, so a close that throws cannot leave a stale
// handle or cause a second close. With currentDevice_ empty, a late removal message no longer
// matches. Claimed interfaces are not released here; releaseInterface has to be called while the
// device is still open.
void LibusbWrapper::closeDevice() {
    if (handle_ == nullptr) {
        return;
    }
    libusbLog().d(QStringLiteral("正在关闭设备"));
    libusb_device_handle* handle = handle_;
    handle_ = nullptr;
    currentDevice_.reset();
    binding_->close(handle);
    libusbLog().i(QStringLiteral("设备已关闭"));
}

// Has to succeed before bulk or interrupt transfers on the interface's endpoints. Returns libusb's
// code unchanged, or -4 when no device is open.
int LibusbWrapper::claimInterface(int interfaceNumber) {
    auto& log = libusbLog();
    if (handle_ == nullptr) {
        log.e(QStringLiteral("没有打开的设备"));
        return -4;
    }
    log.d(QStringLiteral("正在声明接口 ") + num(interfaceNumber));
    const int code = binding_->claimInterface(handle_, interfaceNumber);
    if (code != 0) {
        log.e(QStringLiteral("声明接口失败: ") + errorTextWithAccessHint(code));
    } else {
        log.i(QStringLiteral("接口 %1 已声明").arg(interfaceNumber));
    }
    return code;
}

// Needs the open handle, so it must come before closeDevice; afterwards it only returns -4.
int LibusbWrapper::releaseInterface(int interfaceNumber) {
    auto& log = libusbLog();
    if (handle_ == nullptr) {
        log.e(QStringLiteral("没有打开的设备"));
        return -4;
    }
    log.d(QStringLiteral("正在释放接口 ") + num(interfaceNumber));
    const int code = binding_->releaseInterface(handle_, interfaceNumber);
    if (code != 0) {
        log.e(QStringLiteral("释放接口失败: ") + errorToString(code));
    } else {
        log.i(QStringLiteral("接口 %1 已释放").arg(interfaceNumber));
    }
    return code;
}

// ---- transfers ----

LibusbTransferResult LibusbWrapper::pipeTransfer(bool interrupt, int endpoint, std::vector<uint8_t>& data,
                                                 int timeout) {
    auto& log = libusbLog();
    const QString kind = interrupt ? QStringLiteral("Interrupt Transfer") : QStringLiteral("Bulk Transfer");
    // The result pairs a byte count with a code. -4 here means that no device is open and nothing
    // was sent.
    if (handle_ == nullptr) {
        log.e(QStringLiteral("没有打开的设备"));
        return {0, -4};
    }
    const int length = static_cast<int>(data.size());
    log.d(kind + QStringLiteral(": 端点 0x%1, 数据长度 %2, 超时 %3ms").arg(usbHex(endpoint)).arg(length).arg(timeout));
    try {
        // libusb takes a writable pointer in both directions, so it works on a copy and an OUT
        // transfer leaves the caller's data untouched. For an IN transfer the size of `data` is
        // the number of bytes asked for, so the caller must size it beforehand.
        std::vector<unsigned char> buffer(data.begin(), data.end());
        int actual = 0;
        // Blocks the calling thread until the transfer ends or the timeout in milliseconds runs
        // out; libusb takes 0 as no limit.
        const int code = interrupt
                             ? binding_->interruptTransfer(handle_, static_cast<unsigned char>(endpoint), buffer.data(),
                                                           length, &actual, static_cast<unsigned int>(timeout))
                             : binding_->bulkTransfer(handle_, static_cast<unsigned char>(endpoint), buffer.data(),
                                                      length, &actual, static_cast<unsigned int>(timeout));
        if (code == 0) {
            log.i(kind + QStringLiteral(" 成功: 传输了 %1 字节").arg(actual));
        } else if (code == LIBUSB_ERROR_TIMEOUT && !interrupt) {
            // Only the log level differs for a bulk timeout; the caller still gets code -7 and has
            // to check for it.
            log.d(QStringLiteral("Bulk Transfer 超时"));
        } else {
            log.e(kind + QStringLiteral(" 失败: ") + errorToString(code));
        }
        // Bit 7 of the endpoint means IN. The copy does not depend on the code, because a
        // timed-out transfer may already have moved data: 20 of 64 bytes give {20, -7} with the
        // first 20 bytes filled. `data` is not shrunk, so the caller must go by the count.
        if ((endpoint & 0x80) != 0 && actual > 0) {
            std::copy_n(buffer.begin(), std::min(actual, length), data.begin());
        }
        return {actual, code};
    } catch (const std::exception& e) {
        log.e(kind + QStringLiteral(" 异常: ") + what(e));
        return {0, -1};
    }
}

LibusbTransferResult LibusbWrapper::bulkTransfer(int endpoint, std::vector<uint8_t>& data, int timeout) {
    return pipeTransfer(false, endpoint, data, timeout);
}

LibusbTransferResult LibusbWrapper::interruptTransfer(int endpoint, std::vector<uint8_t>& data, int timeout) {
    return pipeTransfer(true, endpoint, data, timeout);
}

LibusbTransferResult LibusbWrapper::controlTransfer(int requestType, int request, int value, int index,
                                                    std::vector<uint8_t>& data, int timeout) {
    auto& log = libusbLog();
    if (handle_ == nullptr) {
        log.e(QStringLiteral("没有打开的设备"));
        return {0, -4};
    }
    // The length goes to libusb as a 16-bit number, so `data` must not hold more than 65535 bytes.
    const int length = static_cast<int>(data.size());
    log.d(QStringLiteral("Control Transfer: ReqType=0x%1, Req=0x%2, Value=%3, Index=%4, 数据长度 %5, 超时 %6ms")
              .arg(usbHex(requestType))
              .arg(usbHex(request))
              .arg(value)
              .arg(index)
              .arg(length)
              .arg(timeout));
    try {
        // Bit 7 of the request type gives the direction. OUT data is copied into the buffer before
        // the call, while for IN the buffer starts as zeros and is copied back afterwards.
        const bool in = (requestType & 0x80) != 0;
        std::vector<unsigned char> buffer(data.size(), 0);
        if (!in) {
            std::copy(data.begin(), data.end(), buffer.begin());
        }
        const int count =
            binding_->controlTransfer(handle_, static_cast<uint8_t>(requestType), static_cast<uint8_t>(request),
                                      static_cast<uint16_t>(value), static_cast<uint16_t>(index), buffer.data(),
                                      static_cast<uint16_t>(length), static_cast<unsigned int>(timeout));
        if (count >= 0) {
            log.i(QStringLiteral("Control Transfer 成功: 传输了 %1 字节").arg(count));
        } else {
            log.e(QStringLiteral("Control Transfer 失败: ") + errorToString(count));
        }
        if (in && count > 0) {
            std::copy_n(buffer.begin(), std::min(count, length), data.begin());
        }
        // libusb returns either a byte count or a negative error in one number, and this splits it
        // into two fields: 18 becomes {18, 0} and -9 becomes {0, -9}. Zero bytes is a success.
        return count >= 0 ? LibusbTransferResult{count, 0} : LibusbTransferResult{0, count};
    } catch (const std::exception& e) {
        log.e(QStringLiteral("Control Transfer 异常: ") + what(e));
        return {0, -1};
    }
}

// ---- hot-plug ----

int LibusbWrapper::registerHotplugCallback() {
    auto& log = libusbLog();
    if (!initialised_) {
        log.e(QStringLiteral("未初始化，无法注册 hotplug 回调"));
        return -4;
    }
    try {
        // Missing hot-plug support counts as success, so the caller can carry on; no callback and
        // no timer exist then, and removals are not reported by this route.
        if (binding_->hasCapability(LIBUSB_CAP_HAS_HOTPLUG) == 0) {
            log.w(QStringLiteral("当前平台不支持 hotplug，跳过注册"));
            return 0;
        }
    } catch (const std::exception& e) {
        log.w(QStringLiteral("检测 hotplug 能力失败，跳过注册: ") + what(e));
        return 0;
    }
    // hotplugHandle_ can hold one registration only, and a second one would deliver each removal
    // twice.
    if (hotplugHandle_) {
        log.w(QStringLiteral("Hotplug 回调已注册，跳过重复注册"));
        return 0;
    }
    try {
        log.i(QStringLiteral("开始注册 hotplug 回调"));
        libusb_hotplug_callback_handle handle = 0;
        // Asks for removals only, from any vendor, product and class; handleRelayMessage does the
        // narrowing to the open device. The user data is null because the callback finds its
        // wrapper through instance().
        const int code = binding_->hotplugRegisterCallback(
            context_, LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT, 0, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
            LIBUSB_HOTPLUG_MATCH_ANY, &LibusbWrapper::hotplugCallback, nullptr, &handle);
        if (code != 0) {
            if (code == LIBUSB_ERROR_NOT_SUPPORTED) {
                log.w(QStringLiteral("当前平台不支持 hotplug，跳过注册"));
            } else {
                log.e(QStringLiteral("注册 hotplug 回调失败: ") + errorToString(code));
            }
            // Unlike the capability check above, a "not supported" answer from the registration
            // itself is returned to the caller as an error code.
            return code;
        }
        hotplugHandle_ = handle;
        log.i(QStringLiteral("Hotplug 回调注册成功 (handle: %1)").arg(handle));
        // libusb delivers the callback only while its events are being handled, so a registration
        // without the timer would stay silent between transfers.
        startEventLoop();
        return 0;
    } catch (const std::exception& e) {
        log.e(QStringLiteral("注册 hotplug 回调时发生异常: ") + what(e));
        return -1;
    }
}

void LibusbWrapper::unregisterHotplugCallback() {
    if (!hotplugHandle_) {
        return;
    }
    auto& log = libusbLog();
    const auto handle = *hotplugHandle_;
    try {
        log.i(QStringLiteral("开始注销 hotplug 回调"));
        // The timer stops first so that it pumps no further events while the callback is being
        // removed.
        stopEventLoop();
        binding_->hotplugDeregisterCallback(context_, handle);
        log.i(QStringLiteral("Hotplug 回调已注销 (handle: %1)").arg(handle));
    } catch (const std::exception& e) {
        log.e(QStringLiteral("注销 hotplug 回调时发生异常: ") + what(e));
    }
    // Cleared even after an exception, so that a later registerHotplugCallback is not refused as a
    // duplicate.
    hotplugHandle_.reset();
}

void LibusbWrapper::setMainIsolateSendPort(UsbSendPort port) {
    mainPort_ = std::move(port);
    libusbLog().d(QStringLiteral("已设置主 isolate 的 SendPort"));
}

bool LibusbWrapper::reportDeviceGone(UsbMap event) {
    // At most one report is sent per opened device. A call without a valid port returns false and
    // leaves the flag unset, so the removal can still be reported once a port has been set.
    if (goneReported_ || !mainPort_.isValid()) {
        return false;
    }
    // Set before sending, so a send that fails is not tried again; openDevice clears it.
    goneReported_ = true;
    return mainPort_.send(std::move(event));
}

bool LibusbWrapper::isEventLoopRunning() const { return eventTimer_ && eventTimer_->isActive(); }

void LibusbWrapper::startEventLoop() {
    if (isEventLoopRunning()) {
        libusbLog().w(QStringLiteral("事件处理定时器已在运行"));
        return;
    }
    libusbLog().i(QStringLiteral("启动事件处理定时器"));
    // Created on first use, so the timer belongs to the thread that starts the loop, and that
    // thread must run a Qt event loop for it to fire. Connecting only here keeps a restart after
    // stopEventLoop from adding a second connection.
    if (!eventTimer_) {
        eventTimer_ = std::make_unique<QTimer>();
        QObject::connect(eventTimer_.get(), &QTimer::timeout, [this] { handleEventsOnce(); });
    }
    // Fires every 100 ms, so a removal is noticed with about that much delay, or more while a
    // blocking transfer holds the thread.
    eventTimer_->start(100);
}

void LibusbWrapper::stopEventLoop() {
    if (isEventLoopRunning()) {
        libusbLog().i(QStringLiteral("停止事件处理定时器"));
        eventTimer_->stop();
    }
}

void LibusbWrapper::handleEventsOnce() {
    // exit() sets the context to null, and events must not be pumped without one.
    if (context_ == nullptr) {
        return;
    }
    try {
        // A zero timeout makes libusb handle what is pending and return at once, so the thread's
        // Qt event loop is not held up.
        timeval zero{0, 0};
        const int code = binding_->handleEventsTimeoutCompleted(context_, &zero, nullptr);
        // Code -1 is passed over without a log line; other errors are logged, and the timer keeps
        // running in either case.
        if (code < 0 && code != -1) {
            libusbLog().d(QStringLiteral("事件处理返回: ") + errorToString(code));
        }
    } catch (const std::exception& e) {
        libusbLog().d(QStringLiteral("事件处理异常: ") + what(e));
    }
}

int LIBUSB_CALL LibusbWrapper::hotplugCallback(libusb_context*, libusb_device* device, libusb_hotplug_event event,
                                               void*) {
    try {
        if (libusbHotplugEventFromValue(static_cast<int>(event)) ==
            LibusbHotplugEvent::LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT) {
            // Runs inside libusb's event handling, on the thread that pumps events. instance() is
            // per thread, so this finds the right wrapper only because the timer runs on the
            // wrapper's own thread. Bus and address are read now, since no reference to `device`
            // is kept after the callback returns.
            LibusbWrapper& self = instance();
            UsbMap message = UsbMap::object();
            message["bus"] = static_cast<int>(self.binding_->getBusNumber(device));
            message["address"] = static_cast<int>(self.binding_->getDeviceAddress(device));
            self.relay_->sendPort().send(std::move(message));
        }
    } catch (...) {
        // Never let an exception cross into libusb; the callback stays registered.
    }
    // Zero tells libusb to keep the callback; any other value would remove it.
    return 0;
}

void LibusbWrapper::handleRelayMessage(const UsbPortMessage& message) {
    const UsbMap& map = message.map;
    // Messages that do not carry an integer bus and address are dropped without a log line.
    if (message.isSendHandle() || !map.is_object()) {
        return;
    }
    auto bus = map.find("bus");
    auto address = map.find("address");
    if (bus == map.end() || address == map.end() || !bus->is_number_integer() || !address->is_number_integer()) {
        return;
    }
    const int b = bus->get<int>();
    const int a = address->get<int>();
    libusbLog().i(QStringLiteral("Hotplug: 检测到设备断开 - Bus %1, Address %2").arg(b).arg(a));
    // Removals arrive for any USB device. With bus 1, address 5 open, a message for bus 1, address
    // 6 is only logged. On a match the main port is told, but handle_ stays set until closeDevice
    // is called.
    if (currentDevice_ && currentDevice_->busNumber == b && currentDevice_->deviceAddress == a) {
        libusbLog().w(QStringLiteral("Hotplug: 当前连接的设备已断开"));
        UsbMap event = UsbMap::object();
        event["type"] = "deviceDisconnected";
        event["busNumber"] = b;
        event["deviceAddress"] = a;
        reportDeviceGone(std::move(event));
    }
}

}  // namespace qp
