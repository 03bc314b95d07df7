// The Win32 functions the Windows USB printer access calls, as a thin layer of our own: one member
// per Win32 function, with that function's arguments, flags, buffer sizes and error codes, but with
// C++ types in place of raw memory (UTF-16 text, byte spans, opaque handles). The access code is
// written once against it. This build has no pass-through to Windows: the platform layer here is
// a machine without devices (LinuxWinApi), and tests install a scripted machine.
//
// Security attributes, templates and names that the access code never gives are left out of the
// argument lists; "no buffer" is an empty span.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace qp {

// HANDLE and HDEVINFO values.
enum class WinHandle : std::uintptr_t {};
inline constexpr WinHandle kWinNullHandle{0};
inline constexpr WinHandle kWinInvalidHandle{~std::uintptr_t{0}};  // INVALID_HANDLE_VALUE

// HKEY values.
enum class WinRegKey : std::uintptr_t {};
inline constexpr WinRegKey kWinHKeyLocalMachine{0x80000002u};

// GUID.
struct WinGuid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};
    friend bool operator==(const WinGuid&, const WinGuid&) = default;
};

// SP_DEVINFO_DATA; 32 bytes on a 64-bit system.
struct WinSpDevinfoData {
    std::uint32_t cbSize = 0;
    WinGuid classGuid;
    std::uint32_t devInst = 0;
    std::uintptr_t reserved = 0;
};

// SP_DEVICE_INTERFACE_DATA; 32 bytes on a 64-bit system.
struct WinSpDeviceInterfaceData {
    std::uint32_t cbSize = 0;
    WinGuid interfaceClassGuid;
    std::uint32_t flags = 0;
    std::uintptr_t reserved = 0;
};

// OVERLAPPED; 32 bytes on a 64-bit system, of which the first 24 hold the status, the byte count and
// the file offset. `internal` carries the Win32 error code of a finished operation (0: success) and
// `internalHigh` the number of bytes transferred.
struct WinOverlapped {
    std::uintptr_t internal = 0;
    std::uintptr_t internalHigh = 0;
    std::uint32_t offset = 0;
    std::uint32_t offsetHigh = 0;
    WinHandle hEvent = kWinNullHandle;
};

static_assert(sizeof(void*) != 8 || sizeof(WinSpDevinfoData) == 32);
static_assert(sizeof(void*) != 8 || sizeof(WinSpDeviceInterfaceData) == 32);
static_assert(sizeof(void*) != 8 || sizeof(WinOverlapped) == 32);

// The constants of the Win32 headers that the access code uses.
namespace win32 {
inline constexpr std::uint32_t kErrorSuccess = 0;
inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorInvalidHandle = 6;
inline constexpr std::uint32_t kErrorInvalidData = 13;
inline constexpr std::uint32_t kErrorGenFailure = 31;
inline constexpr std::uint32_t kErrorNotSupported = 50;
inline constexpr std::uint32_t kErrorInvalidParameter = 87;
inline constexpr std::uint32_t kErrorInsufficientBuffer = 122;
inline constexpr std::uint32_t kErrorMoreData = 234;
inline constexpr std::uint32_t kErrorNoMoreItems = 259;
inline constexpr std::uint32_t kErrorOperationAborted = 995;
inline constexpr std::uint32_t kErrorIoIncomplete = 996;
inline constexpr std::uint32_t kErrorIoPending = 997;
inline constexpr std::uint32_t kErrorNotFound = 1168;
inline constexpr std::uint32_t kErrorInvalidUserBuffer = 1784;

inline constexpr std::int32_t kSOk = 0;
inline constexpr std::int32_t kEInvalidArg = static_cast<std::int32_t>(0x80070057u);

inline constexpr std::uint32_t kWaitObject0 = 0;
inline constexpr std::uint32_t kWaitTimeout = 258;
inline constexpr std::uint32_t kWaitFailed = 0xFFFFFFFFu;
inline constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

inline constexpr std::uint32_t kDigcfPresent = 0x2;
inline constexpr std::uint32_t kDigcfAllClasses = 0x4;
inline constexpr std::uint32_t kDigcfDeviceInterface = 0x10;

inline constexpr std::uint32_t kSpdrpDeviceDesc = 0;
inline constexpr std::uint32_t kSpdrpHardwareId = 1;
inline constexpr std::uint32_t kSpdrpFriendlyName = 12;

inline constexpr std::uint32_t kKeyRead = 0x20019;
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegMultiSz = 7;

inline constexpr std::uint32_t kGenericRead = 0x80000000u;
inline constexpr std::uint32_t kGenericWrite = 0x40000000u;
inline constexpr std::uint32_t kFileShareRead = 0x1;
inline constexpr std::uint32_t kFileShareWrite = 0x2;
inline constexpr std::uint32_t kOpenExisting = 3;
inline constexpr std::uint32_t kFileFlagOverlapped = 0x40000000u;
}  // namespace win32

class WinApi {
  public:
    virtual ~WinApi() = default;

    // --- ole32 ---
    // "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" to a GUID; S_OK or an error HRESULT.
    virtual std::int32_t IIDFromString(const std::u16string& text, WinGuid* iid) = 0;

    // --- setupapi ---
    // A device information set; kWinInvalidHandle on failure.
    virtual WinHandle SetupDiGetClassDevsW(const WinGuid* classGuid, const std::u16string* enumerator,
                                           WinHandle hwndParent, std::uint32_t flags) = 0;
    virtual bool SetupDiEnumDeviceInterfaces(WinHandle deviceInfoSet, const WinSpDevinfoData* deviceInfoData,
                                             const WinGuid& interfaceClassGuid, std::uint32_t memberIndex,
                                             WinSpDeviceInterfaceData* deviceInterfaceData) = 0;
    // `detail` is the SP_DEVICE_INTERFACE_DETAIL_DATA_W buffer (its size is the buffer size): a
    // 4-byte size field the caller sets, then the NUL-terminated UTF-16LE device path.
    virtual bool SetupDiGetDeviceInterfaceDetailW(WinHandle deviceInfoSet,
                                                  const WinSpDeviceInterfaceData& deviceInterfaceData,
                                                  std::span<std::uint8_t> detail, std::uint32_t* requiredSize,
                                                  WinSpDevinfoData* deviceInfoData) = 0;
    virtual bool SetupDiEnumDeviceInfo(WinHandle deviceInfoSet, std::uint32_t memberIndex,
                                       WinSpDevinfoData* deviceInfoData) = 0;
    // Writes the NUL-terminated instance id into `deviceInstanceId` (its size is the buffer size in
    // UTF-16 units).
    virtual bool SetupDiGetDeviceInstanceIdW(WinHandle deviceInfoSet, const WinSpDevinfoData& deviceInfoData,
                                             std::span<char16_t> deviceInstanceId, std::uint32_t* requiredSize) = 0;
    virtual bool SetupDiGetDeviceRegistryPropertyW(WinHandle deviceInfoSet, const WinSpDevinfoData& deviceInfoData,
                                                   std::uint32_t property, std::uint32_t* propertyRegDataType,
                                                   std::span<std::uint8_t> propertyBuffer,
                                                   std::uint32_t* requiredSize) = 0;
    virtual bool SetupDiDestroyDeviceInfoList(WinHandle deviceInfoSet) = 0;

    // --- advapi32 (answers are Win32 error codes, 0 for success) ---
    virtual std::int32_t RegOpenKeyExW(WinRegKey key, const std::u16string& subKey, std::uint32_t options,
                                       std::uint32_t samDesired, WinRegKey* result) = 0;
    // An empty `data` asks for the size only; `dataSize` receives the size of the value in bytes.
    virtual std::int32_t RegQueryValueExW(WinRegKey key, const std::u16string& valueName, std::uint32_t* type,
                                          std::span<std::uint8_t> data, std::uint32_t* dataSize) = 0;
    virtual std::int32_t RegCloseKey(WinRegKey key) = 0;

    // --- kernel32 ---
    // kWinInvalidHandle on failure.
    virtual WinHandle CreateFileW(const std::u16string& fileName, std::uint32_t desiredAccess, std::uint32_t shareMode,
                                  std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes,
                                  WinHandle templateFile) = 0;
    // kWinNullHandle on failure.
    virtual WinHandle CreateEventW(bool manualReset, bool initialState) = 0;
    virtual bool ResetEvent(WinHandle event) = 0;
    // With an OVERLAPPED record the operation may finish later: `buffer` and `overlapped` must stay
    // alive until it has finished (GetOverlappedResult says so).
    virtual bool WriteFile(WinHandle file, std::span<const std::uint8_t> buffer, std::uint32_t bytesToWrite,
                           std::uint32_t* bytesWritten, WinOverlapped* overlapped) = 0;
    virtual bool ReadFile(WinHandle file, std::span<std::uint8_t> buffer, std::uint32_t bytesToRead,
                          std::uint32_t* bytesRead, WinOverlapped* overlapped) = 0;
    // WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED.
    virtual std::uint32_t WaitForSingleObject(WinHandle handle, std::uint32_t milliseconds) = 0;
    virtual bool GetOverlappedResult(WinHandle file, WinOverlapped* overlapped, std::uint32_t* bytesTransferred,
                                     bool wait) = 0;
    virtual bool CancelIo(WinHandle file) = 0;
    virtual bool CancelIoEx(WinHandle file, WinOverlapped* overlapped) = 0;
    virtual bool CloseHandle(WinHandle handle) = 0;
    // The calling thread's last error.
    virtual std::uint32_t GetLastError() = 0;

    // The layer in force: the platform's unless a test installed another one.
    static WinApi& current();
    // Installs `api` (not owned); nullptr returns to the platform's layer.
    static void setCurrent(WinApi* api);
    static WinApi& platform();
};

// Installs a layer for the life of a scope and restores the previous one after.
class ScopedWinApi {
  public:
    explicit ScopedWinApi(WinApi& api);
    ~ScopedWinApi();
    ScopedWinApi(const ScopedWinApi&) = delete;
    ScopedWinApi& operator=(const ScopedWinApi&) = delete;

  private:
    WinApi* previous_;
};

// The text form of IIDFromString: "{8-4-4-4-12 hex digits}", any case; false for anything else.
bool parseWinGuid(const std::u16string& text, WinGuid* out);

}  // namespace qp
