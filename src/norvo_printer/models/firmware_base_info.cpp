#include "norvo_printer/models/firmware_base_info.h"

#include "norvo_printer/isa/colorful_print_isa.h"
#include "norvo_printer/isa/ipp_isa.h"
#include "norvo_printer/isa/kpl.h"
#include "norvo_printer/isa/tspl.h"
#include "norvo_printer/isa/vxlink_a4.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace qp {

namespace {

std::vector<long long> versionNumbers(QString text)
{
    static const QRegularExpression letters(QStringLiteral("[a-zA-Z]"));
    text.remove(letters);
    std::vector<long long> out;
    for (const QString &part : text.split(QLatin1Char('.'))) {
        bool ok = false;
        const long long v = part.toLongLong(&ok);
        if (!ok)
            throw std::invalid_argument("Invalid version part: " + part.toStdString());
        out.push_back(v);
    }
    return out;
}

} // namespace

bool FirmwareBaseInfo::isVersionGreaterThan(const QString &reference) const
{
    if (!hasVersion())
        return false;
    auto mine = versionNumbers(*firmwareVersion);
    auto ref = versionNumbers(reference);
    const size_t n = std::max(mine.size(), ref.size());
    mine.resize(n, 0);
    ref.resize(n, 0);
    for (size_t i = 0; i < n; ++i) {
        if (mine[i] > ref[i])
            return true;
        if (mine[i] < ref[i])
            return false;
    }
    return false;
}

std::shared_ptr<BaseISA> DeviceISAOperator::op(DeviceISA isa)
{
    switch (isa) {
    case DeviceISA::unknown: return nullptr;
    case DeviceISA::TSPL: return std::make_shared<TSPL>();
    case DeviceISA::KPL: return KPL::instance();
    case DeviceISA::TSPLOld: return std::make_shared<TSPLOld>();
    case DeviceISA::CPCL: return std::make_shared<CPCL>();
    case DeviceISA::IPP: return std::make_shared<IppISA>();
    case DeviceISA::VXLINK: return std::make_shared<Vxlink>();
    case DeviceISA::VXLINK_A4: return std::make_shared<VxlinkA4>();
    case DeviceISA::COLORPRINT: return std::make_shared<ColorfulPrintISA>();
    }
    return nullptr;
}

} // namespace qp
