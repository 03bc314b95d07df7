#pragma once

#include <QString>
#include <vector>

#include "norvo_printer/printer_info_template/base_printer_info_template.h"

namespace qp {

// The printer models known without any server data, in declaration order.
enum class LocalSupportPrinter {
    LM01,
    LM02,
    LM02_VN,
    LM03,
    LM04,
    LM05,
    LM05_VN,
    LM06,
    LM07,
    LM08,
    LM09,
    LM10,
    LM07_VN,
    LM11,
    LM12,
    LM13,
    LM13_LA,
    LM14,
    LM15,
    Ixel,
    LM16,
    LM17,
    LM17_QD,
    LM18_Pelsa,
    LM19,
    LM20,
    LM21,
    LM21_Torvik,
    LM22,
    LM23,
    LM20_ZOM,
    LM23_Pelsa,
    LM24,
    LM25,
    LM26,
    LM27,
    LM27_LA,
    LM25_Pelsa,
    LM25_LA,
    LM28,
    LM28_Pelsa,
    LM29,
    LM29_Pelsa,
    LM30,
    LM31,
    LM32,
    LM33,
    LM34,
    LM34_Pelsa,
    LM35,
    LM36,
    LM37,
    Jarlo,
    LM38,
    LM39,
    LM40,
    LM41,
    LM42,
    LM23_RZ,
    LM43,
    ColorPrinter,
    KeldaA4,
};

inline constexpr int kLocalSupportPrinterCount = 62;

// All values in declaration order.
std::vector<LocalSupportPrinter> allLocalSupportPrinters();

// "LocalSupportPrinter." followed by the value's name.
QString localSupportPrinterToString(LocalSupportPrinter value);

namespace LocalSupportPrinterExt {
// A new template object with the values of the model's row.
BasePrinterInfoTemplate templateOf(LocalSupportPrinter value);
}  // namespace LocalSupportPrinterExt

}  // namespace qp
