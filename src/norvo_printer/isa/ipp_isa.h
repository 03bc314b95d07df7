#pragma once

#include <QStringList>

#include "norvo_printer/isa/base_isa.h"

namespace qp {

// The text language spoken over Bluetooth LE to a printer that joins a Wi-Fi network. Its one
// command asks for the networks the printer can see; every other member is unimplemented.
class IppISA : public BaseISA {
  public:
    // "get ssid list " and CR LF.
    QByteArray getSSIDList_CMD() const;
    // Possible when the bytes end with LF; parsed as UTF-8 (malformed UTF-8 throws FormatException),
    // split at LF, empty entries dropped: the network names in the printer's order.
    CMDResponseHelper getSSIDListResponseHelper() const;

    std::vector<CMDResponseHelper> needEnsuredTypeResponseHelpers() const override { return {}; }

    CMDResponseHelper printerTypeResponseHelper() const override;
    CMDResponseHelper SNResponseHelper() const override;
    CMDResponseHelper firmwareVersionResponseHelper() const override;
    CMDResponseHelper printedLengthResponseHelper() const override;
    CMDResponseHelper printerStatusResponseHelper() const override;
    CMDResponseHelper setDensityResponseHelper() const override;
    CMDResponseHelper setPaperTypeResponseHelper() const override;
    CMDResponseHelper printTaskLengthResponseHelper() const override;
    CMDResponseHelper printProgressResponseHelper() const override;
    CMDResponseHelper setAutoDottedResponseHelper() const override;
};

}  // namespace qp
