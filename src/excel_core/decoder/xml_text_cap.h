// Shortens an XML part as it is inflated, chunk by chunk: the markup (tags, comments, processing
// instructions, declarations) passes whole, and each run of character data (the text between two
// tags, or the content of a CDATA section) keeps only its first bytes. A reader that takes at most so
// many bytes of each run reads the shortened part exactly as the whole one, and a run of tens of
// megabytes is never held. A part that begins with a UTF-16 byte-order mark passes unchanged.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace qp {

class XmlTextCap {
  public:
    // Runs of character data keep at most `keptBytes` bytes each.
    explicit XmlTextCap(qint64 keptBytes) : keptBytes_(keptBytes) {}

    // Appends to `kept` what is kept of the part's next bytes (a ZipArchive::ChunkFilter).
    void operator()(QByteArrayView chunk, QByteArray& kept);

  private:
    enum class State {
        firstByte,    // nothing seen yet
        secondByte,   // after a first byte that may begin a UTF-16 byte-order mark
        unchanged,    // a UTF-16 part: everything passes
        text,         // character data
        afterLess,    // after "<"
        afterBang,    // in "<!", telling a comment or CDATA section from a declaration
        tag,          // in a start or end tag
        quoted,       // in a quoted attribute value
        instruction,  // in "<?...?>"
        comment,      // in "<!--...-->"
        cdata,        // in "<![CDATA[...]]>"
        declaration,  // in "<!DOCTYPE ...>" or another "<!" declaration
    };

    // Character data up to `end` (exclusive), kept up to `limit` bytes of the run; false once the run
    // was cut.
    bool keepText(const char* from, const char* end, qint64 limit, QByteArray& kept);

    // Whether the `need` bytes before `gt` (those before `from` counted in matched_) are all `mark`.
    bool endsWith(const char* from, const char* gt, char mark, int need) const;
    // matched_ after the bytes from `from` to `end`, none of them a ">": the `mark` bytes in a row at
    // their end, at most `need`.
    void countTrailing(const char* from, const char* end, char mark, int need);

    qint64 keptBytes_;
    State state_ = State::firstByte;
    uchar first_ = 0;       // the part's first byte
    qint64 run_ = 0;        // bytes of the current run of character data
    int matched_ = 0;       // "<!": bytes of "--" or "[CDATA[" matched; in a comment, CDATA section or
                            // processing instruction: "-", "]" or "?" in a row before the next byte
    bool comment_ = false;  // "<!": may still open a comment
    bool cdata_ = false;    // "<!": may still open a CDATA section
    char quote_ = 0;        // the quote that ends the current attribute value
    int brackets_ = 0;      // "[" open in a declaration
    char declQuote_ = 0;    // the quote open in a declaration, or 0
};

}  // namespace qp
