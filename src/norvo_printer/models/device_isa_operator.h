#pragma once

#include <QString>
#include <memory>

#include "norvo_printer/isa/base_isa.h"
#include "norvo_printer/printer_info_template/template_enums.h"

namespace qp {

namespace DeviceISAOperator {
// The language object of a command language: a new object on every call, except KPL, whose one
// shared object follows the printer's protocol version; none for `unknown`.
std::shared_ptr<BaseISA> isaOperator(DeviceISA isa);
// "DeviceISA." followed by the value name.
QString toString(DeviceISA isa);
}  // namespace DeviceISAOperator

}  // namespace qp
