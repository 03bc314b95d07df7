// libcups as the independent reader of the IPP messages this client writes.
#pragma once

#include <cups/ipp.h>

#include <QByteArray>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/cups_reader.h"

namespace qp::test {

struct CupsMessage {
    bool ok = false;
    int major = 0, minor = 0;
    int operation = 0;
    int requestId = 0;
    // One line per attribute: "<group>|<name>|<value tag>|<values as libcups prints them>".
    std::vector<std::string> attributes;
    QByteArray rest;  // bytes after the end-of-attributes tag (document data)
};

inline CupsMessage parseWithCups(const QByteArray& bytes) {
    CupsByteReader reader{&bytes};
    CupsMessage out;
    ipp_t* ipp = ippNew();
    const ipp_state_t state = ippReadIO(&reader, &CupsByteReader::read, 1, nullptr, ipp);
    out.ok = state == IPP_STATE_DATA;
    if (out.ok) {
        out.major = ippGetVersion(ipp, &out.minor);
        out.operation = int(ippGetOperation(ipp));
        out.requestId = ippGetRequestId(ipp);
        for (ipp_attribute_t* a = ippFirstAttribute(ipp); a; a = ippNextAttribute(ipp)) {
            char value[4096];
            ippAttributeString(a, value, sizeof(value));
            const char* name = ippGetName(a);
            out.attributes.push_back(std::string(ippTagString(ippGetGroupTag(a))) + "|" + (name ? name : "") + "|" +
                                     ippTagString(ippGetValueTag(a)) + "|" + value);
        }
        out.rest = bytes.mid(reader.pos);
    }
    ippDelete(ipp);
    return out;
}

}  // namespace qp::test
