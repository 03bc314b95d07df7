/*
 * Answers the Win32 calls without reaching any device: GUID text is really parsed, while the other
 * calls report an empty or failed result. Calls that fail with false, a handle value or a wait
 * result leave their code in the per-thread lastError, which GetLastError() reads back; the
 * registry calls return the code itself and leave lastError alone. A device enumeration therefore
 * receives the valid kEmptySet, meets ERROR_NO_MORE_ITEMS at its first index and destroys the set
 * with success.
 */
#include "system_printer_win/linux_win_api.h"

namespace qp {

namespace {

// Per thread, as on Windows.
thread_local std::uint32_t lastError = win32::kErrorSuccess;

}  // namespace

// Returns false so that a method can record its code and fail in one statement. Successful calls
// do not reset the code, so it has meaning only right after a failure.
bool LinuxWinApi::fail(std::uint32_t error) {
    lastError = error;
    return false;
}

std::int32_t LinuxWinApi::IIDFromString(const std::u16string& text, WinGuid* iid) {
    return parseWinGuid(text, iid) ? win32::kSOk : win32::kEInvalidArg;
}

// Hands out a valid set instead of kWinInvalidHandle, so callers follow the path of a machine with
// nothing plugged in and not their failure path.
WinHandle LinuxWinApi::SetupDiGetClassDevsW(const WinGuid*, const std::u16string*, WinHandle, std::uint32_t) {
    return kEmptySet;
}

bool LinuxWinApi::SetupDiEnumDeviceInterfaces(WinHandle, const WinSpDevinfoData*, const WinGuid&, std::uint32_t,
                                              WinSpDeviceInterfaceData*) {
    // The loops in win_usb_printer.cpp end on this code and go on to the next index after any
    // other, so it has to be this one.
    return fail(win32::kErrorNoMoreItems);
}

bool LinuxWinApi::SetupDiGetDeviceInterfaceDetailW(WinHandle, const WinSpDeviceInterfaceData&, std::span<std::uint8_t>,
                                                   std::uint32_t* requiredSize, WinSpDevinfoData*) {
    // A required size of 0 tells the caller that there is no detail to allocate a buffer for.
    if (requiredSize) *requiredSize = 0;
    return fail(win32::kErrorNoMoreItems);
}

bool LinuxWinApi::SetupDiEnumDeviceInfo(WinHandle, std::uint32_t, WinSpDevinfoData*) {
    return fail(win32::kErrorNoMoreItems);
}

bool LinuxWinApi::SetupDiGetDeviceInstanceIdW(WinHandle, const WinSpDevinfoData&, std::span<char16_t>, std::uint32_t*) {
    return fail(win32::kErrorNoMoreItems);
}

bool LinuxWinApi::SetupDiGetDeviceRegistryPropertyW(WinHandle, const WinSpDevinfoData&, std::uint32_t, std::uint32_t*,
                                                    std::span<std::uint8_t>, std::uint32_t*) {
    return fail(win32::kErrorNoMoreItems);
}

bool LinuxWinApi::SetupDiDestroyDeviceInfoList(WinHandle deviceInfoSet) {
    // kEmptySet owns nothing, so destroying it succeeds however often it is done and keeps the
    // last error as it was.
    return deviceInfoSet == kEmptySet || fail(win32::kErrorInvalidHandle);
}

std::int32_t LinuxWinApi::RegOpenKeyExW(WinRegKey, const std::u16string&, std::uint32_t, std::uint32_t, WinRegKey*) {
    return static_cast<std::int32_t>(win32::kErrorFileNotFound);
}

std::int32_t LinuxWinApi::RegQueryValueExW(WinRegKey, const std::u16string&, std::uint32_t*, std::span<std::uint8_t>,
                                           std::uint32_t*) {
    return static_cast<std::int32_t>(win32::kErrorInvalidHandle);
}

std::int32_t LinuxWinApi::RegCloseKey(WinRegKey) { return static_cast<std::int32_t>(win32::kErrorInvalidHandle); }

WinHandle LinuxWinApi::CreateFileW(const std::u16string&, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                                   WinHandle) {
    lastError = win32::kErrorFileNotFound;
    // CreateFileW reports failure with kWinInvalidHandle but CreateEventW with kWinNullHandle, as
    // in Win32, so a caller has to test for the right one.
    return kWinInvalidHandle;
}

WinHandle LinuxWinApi::CreateEventW(bool, bool) {
    lastError = win32::kErrorNotSupported;
    return kWinNullHandle;
}

bool LinuxWinApi::ResetEvent(WinHandle) { return fail(win32::kErrorInvalidHandle); }

bool LinuxWinApi::WriteFile(WinHandle, std::span<const std::uint8_t>, std::uint32_t, std::uint32_t*, WinOverlapped*) {
    return fail(win32::kErrorInvalidHandle);
}

bool LinuxWinApi::ReadFile(WinHandle, std::span<std::uint8_t>, std::uint32_t, std::uint32_t*, WinOverlapped*) {
    return fail(win32::kErrorInvalidHandle);
}

std::uint32_t LinuxWinApi::WaitForSingleObject(WinHandle, std::uint32_t) {
    lastError = win32::kErrorInvalidHandle;
    return win32::kWaitFailed;
}

bool LinuxWinApi::GetOverlappedResult(WinHandle, WinOverlapped*, std::uint32_t*, bool) {
    return fail(win32::kErrorInvalidHandle);
}

bool LinuxWinApi::CancelIo(WinHandle) { return fail(win32::kErrorInvalidHandle); }

bool LinuxWinApi::CancelIoEx(WinHandle, WinOverlapped*) { return fail(win32::kErrorInvalidHandle); }

bool LinuxWinApi::CloseHandle(WinHandle) { return fail(win32::kErrorInvalidHandle); }

std::uint32_t LinuxWinApi::GetLastError() { return lastError; }

}  // namespace qp
