// Typed access to the libusb entry points the USB wrapper uses.
//
// `Libusb` is the binding interface: one method per libusb function, passing the arguments through and
// returning libusb's result. `makeLinkedLibusb()` gives the binding over the libusb-1.0 linked into
// this program; tests put a fake device table behind the same interface. The structures passed are
// libusb's own (from <libusb.h>).
#pragma once

#include <libusb.h>
#include <sys/types.h>

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qp {

class Libusb {
  public:
    virtual ~Libusb() = default;

    virtual int init(libusb_context** context) = 0;
    virtual void exit(libusb_context* context) = 0;
    virtual int hasCapability(uint32_t capability) = 0;
    virtual ssize_t getDeviceList(libusb_context* context, libusb_device*** list) = 0;
    virtual void freeDeviceList(libusb_device** list, int unrefDevices) = 0;
    virtual int getDeviceDescriptor(libusb_device* device, libusb_device_descriptor* descriptor) = 0;
    virtual int getConfigDescriptor(libusb_device* device, uint8_t index, libusb_config_descriptor** config) = 0;
    virtual void freeConfigDescriptor(libusb_config_descriptor* config) = 0;
    virtual uint8_t getBusNumber(libusb_device* device) = 0;
    virtual uint8_t getDeviceAddress(libusb_device* device) = 0;
    virtual int open(libusb_device* device, libusb_device_handle** handle) = 0;
    virtual void close(libusb_device_handle* handle) = 0;
    virtual int claimInterface(libusb_device_handle* handle, int interfaceNumber) = 0;
    virtual int releaseInterface(libusb_device_handle* handle, int interfaceNumber) = 0;
    virtual int controlTransfer(libusb_device_handle* handle, uint8_t requestType, uint8_t request, uint16_t value,
                                uint16_t index, unsigned char* data, uint16_t length, unsigned int timeout) = 0;
    virtual int bulkTransfer(libusb_device_handle* handle, unsigned char endpoint, unsigned char* data, int length,
                             int* transferred, unsigned int timeout) = 0;
    virtual int interruptTransfer(libusb_device_handle* handle, unsigned char endpoint, unsigned char* data, int length,
                                  int* transferred, unsigned int timeout) = 0;
    virtual int getStringDescriptorAscii(libusb_device_handle* handle, uint8_t index, unsigned char* data,
                                         int length) = 0;
    virtual int handleEventsTimeoutCompleted(libusb_context* context, timeval* tv, int* completed) = 0;
    virtual int hotplugRegisterCallback(libusb_context* context, int events, int flags, int vendorId, int productId,
                                        int deviceClass, libusb_hotplug_callback_fn callback, void* userData,
                                        libusb_hotplug_callback_handle* handle) = 0;
    virtual void hotplugDeregisterCallback(libusb_context* context, libusb_hotplug_callback_handle handle) = 0;

    // Linux layer: the kernel printer driver (usblp) and sysfs.
    virtual int getPortNumbers(libusb_device* device, uint8_t* ports, int length) = 0;
    virtual int kernelDriverActive(libusb_device_handle* handle, int interfaceNumber) = 0;
    virtual int setAutoDetachKernelDriver(libusb_device_handle* handle, int enable) = 0;
};

// The binding over the libusb-1.0 this program is linked with (the system library, found by the
// dynamic loader's default search).
std::unique_ptr<Libusb> makeLinkedLibusb();

// One place the wrapper's `init` can get a binding from: a name for the log and a loader that gives
// the binding or throws with the failure text.
struct LibusbLibraryCandidate {
    QString name;
    std::function<std::unique_ptr<Libusb>()> load;
};

// libusb's hot-plug event numbers.
enum class LibusbHotplugEvent { LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED = 1, LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT = 2 };

// Throws std::invalid_argument "Unknown value for libusb_hotplug_event: N" for any other number.
LibusbHotplugEvent libusbHotplugEventFromValue(int value);
// "libusb_hotplug_event.LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT".
QString toString(LibusbHotplugEvent event);

}  // namespace qp
