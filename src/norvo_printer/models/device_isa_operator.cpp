/*
 * Maps a command-language value to the object that speaks it, through one switch, and separately
 * spells the value as text; neither function keeps state here.
 */
#include "norvo_printer/models/device_isa_operator.h"

#include "norvo_printer/isa/colorful_print_isa.h"
#include "norvo_printer/isa/ipp_isa.h"
#include "norvo_printer/isa/kpl.h"
#include "norvo_printer/isa/tspl.h"
#include "norvo_printer/isa/vxlink_a4.h"

namespace qp {

std::shared_ptr<BaseISA> DeviceISAOperator::isaOperator(DeviceISA isa) {
    switch (isa) {
        case DeviceISA::unknown:
            return nullptr;
        case DeviceISA::TSPL:
            return std::make_shared<TSPL>();
        case DeviceISA::KPL:
            return KPL::instance();
        case DeviceISA::TSPLOld:
            return std::make_shared<TSPLOld>();
        case DeviceISA::CPCL:
            return std::make_shared<CPCL>();
        case DeviceISA::IPP:
            return std::make_shared<IppISA>();
        case DeviceISA::VXLINK:
            return std::make_shared<Vxlink>();
        case DeviceISA::VXLINK_A4:
            return std::make_shared<VxlinkA4>();
        case DeviceISA::COLORPRINT:
            return std::make_shared<ColorfulPrintISA>();
    }
    // Reached only by a value outside the enumerators listed above, such as one cast from an
    // integer. With no default case, a compiler can still warn when a new enumerator has no case.
    return nullptr;
}

QString DeviceISAOperator::toString(DeviceISA isa) {
    return QStringLiteral("DeviceISA.") + QLatin1String(deviceISAName(isa));
}

}  // namespace qp
