// The attributes this client sends, each made anew at every use. The set is the printers' own: some
// standard attributes sit in another group or under another value tag than RFC 8011 gives them, and
// the printers expect them exactly so.
#pragma once

#include "ipp/ipp/ipp_attribute.h"

namespace qp::IppAttributes {

IppAttributePtr charsetUTF8();
IppAttributePtr naturalLanguage();
IppAttributePtr printerUri(const QString& host);
IppAttributePtr printerStateReason();
IppAttributePtr printerStateWithoutNameAdditional();
IppAttributePtr printerFirmwareStringVersion();
IppAttributePtr printerSerialNumber();
IppAttributePtr jobCopies();
IppAttributePtr jobSides();
IppAttributePtr darkness(int density);
IppAttributePtr speed(int speed);
IppAttributePtr printScaling();
IppAttributePtr printQuality();
IppAttributePtr documentFormat(const QString& format);
IppAttributePtr printPaperType(int paperType);
IppAttributePtr lineDotted(bool on);
IppAttributePtr jobName();
IppAttributePtr lastDocument();
IppAttributePtr jobId(int id);
IppAttributePtr compression();
// media-col { media-size { x-dimension, y-dimension }, four zero margins } as 17 attributes;
// dimensions in hundredths of a millimetre, floor(mm × 100) in double precision.
IppAttributeList mediaSize(double width, double height);

}  // namespace qp::IppAttributes
