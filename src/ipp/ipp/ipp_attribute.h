// IPP attributes: the ones we send (value encoded once, when made) and the ones we read (value decoded
// once, when read). Attributes are immutable and shared between packages.
#pragma once

#include <memory>
#include <vector>

#include "ipp/ipp/ipp_enums.h"

namespace qp {

class IppAttribute {
  public:
    IppAttribute(IppValueTag valueTag, QString name) : valueTag_(valueTag), name_(std::move(name)) {}
    virtual ~IppAttribute() = default;

    IppValueTag valueTag() const { return valueTag_; }
    const QString& name() const { return name_; }
    virtual int encodedValueLength() const = 0;
    virtual QByteArray encodedValueBytes() const = 0;
    // Wire form: tag, name length, name (one byte per character), value length, value.
    QByteArray requestytes() const;
    virtual QString toString() const = 0;

  private:
    IppValueTag valueTag_;
    QString name_;
};

using IppAttributePtr = std::shared_ptr<const IppAttribute>;
using IppAttributeList = std::vector<IppAttributePtr>;

// An attribute to be sent. A value that does not suit the tag fails at construction
// (std::invalid_argument, see IppValueTagExt::encode).
class IppAttributeRequest : public IppAttribute {
  public:
    IppAttributeRequest(IppValueTag valueTag, QString name, IppValue requestValues);

    const IppValue& requestValues() const { return requestValues_; }
    int encodedValueLength() const override { return int(encodedValueBytes_.size()); }
    QByteArray encodedValueBytes() const override { return encodedValueBytes_; }
    QString toString() const override;

  private:
    IppValue requestValues_;
    QByteArray encodedValueBytes_;
};

// The four roles of the attributes that spell out a collection value.
class IppAttributeCollectionBegin : public IppAttributeRequest {
  public:
    using IppAttributeRequest::IppAttributeRequest;
};
class IppAttributeCollectionMemberName : public IppAttributeRequest {
  public:
    using IppAttributeRequest::IppAttributeRequest;
};
class IppAttributeCollectionMemberValue : public IppAttributeRequest {
  public:
    using IppAttributeRequest::IppAttributeRequest;
};
class IppAttributeCollectionEnd : public IppAttributeRequest {
  public:
    using IppAttributeRequest::IppAttributeRequest;
};

// An attribute read from a response.
class IppAttributeResponse : public IppAttribute {
  public:
    IppAttributeResponse(IppValueTag valueTag, QString name, QByteArray responseValueBytes);

    const QByteArray& responseValueBytes() const { return responseValueBytes_; }
    const IppValue& decodedValue() const { return decodedValue_; }
    int encodedValueLength() const override { return int(responseValueBytes_.size()); }
    QByteArray encodedValueBytes() const override { return responseValueBytes_; }
    QString toString() const override;

  private:
    QByteArray responseValueBytes_;
    IppValue decodedValue_;
};

}  // namespace qp
