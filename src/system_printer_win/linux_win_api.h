// The Win32 layer of a machine that has no Windows devices: the device lists are empty, no key,
// file or event can be opened, and every call on a handle fails with ERROR_INVALID_HANDLE (none was
// ever handed out). It is what the Windows USB printer access sees in this build, so it finds
// nothing and opens nothing.
#pragma once

#include "system_printer_win/win_api.h"

namespace qp {

// Holds no data of its own: the last error lives in a per-thread variable of the .cpp file, so
// instances are interchangeable and threads do not see each other's errors. WinApi::platform()
// keeps the instance that current() returns while no other layer is installed.
class LinuxWinApi : public WinApi {
  public:
    // Goes through parseWinGuid(), so malformed text gives E_INVALIDARG and leaves `iid`
    // unwritten.
    std::int32_t IIDFromString(const std::u16string& text, WinGuid* iid) override;
    WinHandle SetupDiGetClassDevsW(const WinGuid* classGuid, const std::u16string* enumerator, WinHandle hwndParent,
                                   std::uint32_t flags) override;
    // Fails at index 0 already and leaves the output record as the caller filled it.
    bool SetupDiEnumDeviceInterfaces(WinHandle deviceInfoSet, const WinSpDevinfoData* deviceInfoData,
                                     const WinGuid& interfaceClassGuid, std::uint32_t memberIndex,
                                     WinSpDeviceInterfaceData* deviceInterfaceData) override;
    // Writes 0 to `requiredSize` if it is given, even though the call fails; `detail` and
    // `deviceInfoData` stay untouched.
    bool SetupDiGetDeviceInterfaceDetailW(WinHandle deviceInfoSet, const WinSpDeviceInterfaceData& deviceInterfaceData,
                                          std::span<std::uint8_t> detail, std::uint32_t* requiredSize,
                                          WinSpDevinfoData* deviceInfoData) override;
    bool SetupDiEnumDeviceInfo(WinHandle deviceInfoSet, std::uint32_t memberIndex,
                               WinSpDevinfoData* deviceInfoData) override;
    bool SetupDiGetDeviceInstanceIdW(WinHandle deviceInfoSet, const WinSpDevinfoData& deviceInfoData,
                                     std::span<char16_t> deviceInstanceId, std::uint32_t* requiredSize) override;
    bool SetupDiGetDeviceRegistryPropertyW(WinHandle deviceInfoSet, const WinSpDevinfoData& deviceInfoData,
                                           std::uint32_t property, std::uint32_t* propertyRegDataType,
                                           std::span<std::uint8_t> propertyBuffer,
                                           std::uint32_t* requiredSize) override;
    bool SetupDiDestroyDeviceInfoList(WinHandle deviceInfoSet) override;
    // The error is the return value and GetLastError() does not change. `result` is not written,
    // so there is no key to close afterwards.
    std::int32_t RegOpenKeyExW(WinRegKey key, const std::u16string& subKey, std::uint32_t options,
                               std::uint32_t samDesired, WinRegKey* result) override;
    std::int32_t RegQueryValueExW(WinRegKey key, const std::u16string& valueName, std::uint32_t* type,
                                  std::span<std::uint8_t> data, std::uint32_t* dataSize) override;
    std::int32_t RegCloseKey(WinRegKey key) override;
    WinHandle CreateFileW(const std::u16string& fileName, std::uint32_t desiredAccess, std::uint32_t shareMode,
                          std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes,
                          WinHandle templateFile) override;
    WinHandle CreateEventW(bool manualReset, bool initialState) override;
    bool ResetEvent(WinHandle event) override;
    // Fails at once and not with ERROR_IO_PENDING, so no operation is left to wait for;
    // `bytesWritten` and `overlapped` keep their values.
    bool WriteFile(WinHandle file, std::span<const std::uint8_t> buffer, std::uint32_t bytesToWrite,
                   std::uint32_t* bytesWritten, WinOverlapped* overlapped) override;
    bool ReadFile(WinHandle file, std::span<std::uint8_t> buffer, std::uint32_t bytesToRead, std::uint32_t* bytesRead,
                  WinOverlapped* overlapped) override;
    // Returns WAIT_FAILED immediately whatever the timeout, so even kInfinite does not block.
    std::uint32_t WaitForSingleObject(WinHandle handle, std::uint32_t milliseconds) override;
    bool GetOverlappedResult(WinHandle file, WinOverlapped* overlapped, std::uint32_t* bytesTransferred,
                             bool wait) override;
    bool CancelIo(WinHandle file) override;
    bool CancelIoEx(WinHandle file, WinOverlapped* overlapped) override;
    bool CloseHandle(WinHandle handle) override;
    // Reads the code without clearing it: 0 until a call on this thread has recorded a failure.
    std::uint32_t GetLastError() override;

  private:
    // The one (empty) device information set this layer hands out.
    static constexpr WinHandle kEmptySet{1};
    // Records `error` for the calling thread and returns false for the caller to pass on.
    bool fail(std::uint32_t error);
};

}  // namespace qp
