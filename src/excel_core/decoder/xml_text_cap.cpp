/*
 * Copies an XML part to an output buffer chunk by chunk, letting markup through and cutting each
 * run of character data at a byte limit. The call operator is a state machine over raw bytes: each
 * pass of its loop handles the byte or stretch at p as state_ says. The state, the run length, the
 * count of matched mark bytes and the open quotes and brackets carry over between calls, so a
 * chunk may end anywhere, even inside "]]>". Chunks must therefore come in order, and one object
 * serves one part.
 */
#include "excel_core/decoder/xml_text_cap.h"

#include <algorithm>
#include <cstring>

namespace qp {

namespace {

// Null when c does not occur before end; the callers then take the rest of the chunk.
const char* findByte(const char* from, const char* end, char c) {
    return static_cast<const char*>(std::memchr(from, c, size_t(end - from)));
}

}  // namespace

// run_ stops at limit instead of counting on, so once a run is full, further bytes append nothing
// and give false. With limit 5 and run_ 3, four more bytes append two, set run_ to 5 and return
// false.
bool XmlTextCap::keepText(const char* from, const char* end, qint64 limit, QByteArray& kept) {
    const qint64 size = end - from;
    kept.append(from, qsizetype(std::clamp<qint64>(limit - run_, 0, size)));
    const bool whole = run_ + size <= limit;
    run_ = std::min(run_ + size, limit);
    return whole;
}

// Looks backwards from gt, and only where the chunk has fewer than `need` bytes before it does
// matched_ supply the others. For "-->" split as "-" and "->", one "-" is found here and matched_
// is 1, so the mark is complete.
bool XmlTextCap::endsWith(const char* from, const char* gt, char mark, int need) const {
    const qint64 inChunk = std::min<qint64>(gt - from, need);
    for (qint64 i = 1; i <= inChunk; ++i) {
        if (gt[-i] != mark) {
            return false;
        }
    }
    return inChunk == need || matched_ >= need - inChunk;
}

// Earlier marks count on only when this whole stretch consists of marks; another byte in between
// starts the row afresh. With matched_ 1 and need 2, the stretch "-" gives 2, but "a-" gives 1.
void XmlTextCap::countTrailing(const char* from, const char* end, char mark, int need) {
    int trailing = 0;
    while (trailing < need && end - trailing > from && end[-trailing - 1] == mark) {
        ++trailing;
    }
    matched_ = end - trailing == from ? std::min(need, matched_ + trailing) : trailing;
}

void XmlTextCap::operator()(QByteArrayView chunk, QByteArray& kept) {
    const char* p = chunk.data();
    const char* const end = p + chunk.size();
    // A pass that only picks the next state leaves p in place, and the same byte is read again in
    // that state. Such a pass must change state_, or the loop would not end.
    while (p < end) {
        switch (state_) {
            case State::firstByte:
                first_ = uchar(*p);
                if (first_ == 0xFF || first_ == 0xFE) {
                    kept.append(*p++);
                    // The byte is already passed on, so it counts towards the run in case the part
                    // turns out to be plain character data.
                    run_ = 1;
                    state_ = State::secondByte;
                } else {
                    state_ = State::text;  // the byte is read as character data
                }
                break;
            case State::secondByte: {
                const uchar second = uchar(*p);
                // In UTF-16 a byte equal to "<" can be half of another character, so scanning such
                // a part byte by byte would cut it in the wrong places.
                const bool utf16 = (first_ == 0xFF && second == 0xFE) || (first_ == 0xFE && second == 0xFF);
                state_ = utf16 ? State::unchanged : State::text;
                break;
            }
            case State::unchanged:
                kept.append(p, end - p);
                p = end;
                break;
            case State::text: {
                const char* lt = findByte(p, end, '<');
                keepText(p, lt != nullptr ? lt : end, keptBytes_, kept);
                if (lt == nullptr) {
                    p = end;
                    break;
                }
                kept.append('<');
                p = lt + 1;
                state_ = State::afterLess;
                break;
            }
            case State::afterLess:
                matched_ = 0;
                if (*p == '?') {
                    kept.append(*p++);
                    state_ = State::instruction;
                } else if (*p == '!') {
                    kept.append(*p++);
                    comment_ = true;
                    cdata_ = true;
                    state_ = State::afterBang;
                } else {
                    state_ = State::tag;  // the byte is read in the tag
                }
                break;
            // The opening may be split between chunks, so it is matched a byte at a time against
            // both candidates. Their first bytes differ, so at most one remains after the first
            // match, and the short-circuit keeps matched_ within the array of the one that
            // remains.
            case State::afterBang: {
                constexpr char kComment[] = "--";
                constexpr char kCdata[] = "[CDATA[";
                // The "[" of a declaration's opening counts as a bracket of it.
                const bool bracketTaken = cdata_ && matched_ > 0;
                comment_ = comment_ && *p == kComment[matched_];
                cdata_ = cdata_ && *p == kCdata[matched_];
                if (!comment_ && !cdata_) {
                    brackets_ = bracketTaken ? 1 : 0;
                    declQuote_ = 0;
                    state_ = State::declaration;  // the byte is read in the declaration
                    break;
                }
                kept.append(*p++);
                ++matched_;
                if (comment_ && matched_ == int(sizeof kComment) - 1) {
                    matched_ = 0;
                    state_ = State::comment;
                } else if (cdata_ && matched_ == int(sizeof kCdata) - 1) {
                    matched_ = 0;
                    run_ = 0;
                    state_ = State::cdata;
                }
                break;
            }
            // Quoted values are skipped separately because a ">" inside one, as in <a b="x>y">,
            // does not end the tag.
            case State::tag: {
                const char* q = p;
                while (q < end && *q != '>' && *q != '"' && *q != '\'') {
                    ++q;
                }
                kept.append(p, q - p);
                p = q;
                if (q == end) {
                    break;
                }
                kept.append(*p++);
                if (*q == '>') {
                    run_ = 0;
                    state_ = State::text;
                } else {
                    quote_ = *q;
                    state_ = State::quoted;
                }
                break;
            }
            case State::quoted: {
                const char* q = findByte(p, end, quote_);
                const char* stop = q != nullptr ? q + 1 : end;
                kept.append(p, stop - p);
                p = stop;
                if (q != nullptr) {
                    state_ = State::tag;
                }
                break;
            }
            case State::instruction:
            case State::comment:
            case State::cdata: {
                // Each ends at its first "?>", "-->" or "]]>".
                const char mark = state_ == State::instruction ? '?' : state_ == State::comment ? '-' : ']';
                const int need = state_ == State::instruction ? 1 : 2;
                const char* gt = findByte(p, end, '>');
                const char* stop = gt != nullptr ? gt + 1 : end;
                // Must come before matched_ is updated below, as it needs the marks counted at the
                // end of the previous chunk.
                const bool closes = gt != nullptr && endsWith(p, gt, mark, need);
                // The three extra bytes leave room for "]]>", so content of exactly keptBytes_
                // passes whole. With keptBytes_ 2, "abc]]>" is cut to "abc]]" and gets a new
                // "]]>"; the first two content bytes are unchanged.
                if (state_ != State::cdata) {
                    kept.append(p, stop - p);
                } else if (!keepText(p, stop, keptBytes_ + 3, kept) && closes) {
                    // The content with its "]]>" was cut: the section still ends.
                    kept.append("]]>");
                }
                if (gt == nullptr) {
                    countTrailing(p, end, mark, need);
                } else {
                    // A ">" that closes nothing still breaks the row of marks: in "]>]>" the two
                    // "]" must not add up to an end.
                    matched_ = 0;
                }
                p = stop;
                if (closes) {
                    run_ = 0;
                    state_ = State::text;
                }
                break;
            }
            case State::declaration: {
                const char* q = p;
                // A ">" ends the declaration only outside quotes and brackets. In <!DOCTYPE a
                // [<!ENTITY b "c">]> the first ">" is met with brackets_ at 1 and passed over; the
                // second is met at 0 and ends it.
                for (; q < end; ++q) {
                    const char c = *q;
                    if (declQuote_ != 0) {
                        declQuote_ = c == declQuote_ ? 0 : declQuote_;
                    } else if (c == '"' || c == '\'') {
                        declQuote_ = c;
                    } else if (c == '[') {
                        ++brackets_;
                    } else if (c == ']') {
                        --brackets_;
                    } else if (c == '>' && brackets_ <= 0) {
                        break;
                    }
                }
                const char* stop = q < end ? q + 1 : end;
                kept.append(p, stop - p);
                p = stop;
                if (q < end) {
                    run_ = 0;
                    state_ = State::text;
                }
                break;
            }
        }
    }
}

}  // namespace qp
