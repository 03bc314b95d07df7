/*
 * Chooses the WinApi layer that callers get and parses GUID text. One process-wide pointer holds
 * the installed layer, with null standing for the platform's; setCurrent() and ScopedWinApi write
 * it, and current() reads it on each call.
 */
#include "system_printer_win/win_api.h"

#include "system_printer_win/linux_win_api.h"

namespace qp {

namespace {

WinApi*& installed() {
    static WinApi* api = nullptr;
    return api;
}

int hexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

}  // namespace

WinApi& WinApi::platform() {
    static LinuxWinApi api;
    return api;
}

WinApi& WinApi::current() {
    WinApi* api = installed();
    return api ? *api : platform();
}

void WinApi::setCurrent(WinApi* api) { installed() = api; }

// The initialiser saves the old pointer, which may be null, before the body replaces it. Nested
// scopes therefore have to end in reverse order.
ScopedWinApi::ScopedWinApi(WinApi& api) : previous_(installed()) { installed() = &api; }

ScopedWinApi::~ScopedWinApi() { installed() = previous_; }

bool parseWinGuid(const std::u16string& text, WinGuid* out) {
    // {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}
    if (text.size() != 38 || text.front() != u'{' || text.back() != u'}') return false;
    std::array<std::uint8_t, 16> bytes{};
    size_t byte = 0;
    for (size_t i = 1; i < 37;) {
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (text[i] != u'-') return false;
            ++i;
            continue;
        }
        // The groups between dashes have even lengths, so a pair never straddles a dash; the last
        // one is at 35 and 36.
        const int high = hexValue(text[i]);
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes[byte++] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    WinGuid guid;
    guid.data1 =
        (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) | bytes[3];
    guid.data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    guid.data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    for (size_t i = 0; i < 8; ++i) guid.data4[i] = bytes[8 + i];
    if (out) *out = guid;
    return true;
}

}  // namespace qp
