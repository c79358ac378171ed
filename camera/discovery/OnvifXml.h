// The XML of a camera's replies, read as untrusted input: a size limit, no document type
// declaration (so no entity of the sender's can expand), a depth and element limit, and a small
// tree of elements by local name for the message readers to walk.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace parklane::discovery {

// The most bytes a reply from a camera may have, over UDP or HTTP.
inline constexpr qsizetype MaxReplyBytes = 64 * 1024;

struct XmlElement {
    QString name; // the local name, without the namespace prefix
    QString text; // the element's own character data, trimmed
    std::vector<std::pair<QString, QString>> attributes; // by local name
    std::vector<std::unique_ptr<XmlElement>> children;

    // The first child with this local name, or null.
    const XmlElement* child(QStringView local) const;
    // The first element down this path of local names ("Body/ProbeMatches"), or null.
    const XmlElement* find(std::initializer_list<QStringView> path) const;
    // The first element with this local name anywhere below, depth first, or null.
    const XmlElement* descendant(QStringView local) const;
    // The attribute with this local name, or an empty text.
    QString attribute(QStringView local) const;
    // Every direct child with this local name.
    std::vector<const XmlElement*> all(QStringView local) const;
    // The text at the path below, or an empty text.
    QString textAt(std::initializer_list<QStringView> path) const;
};

struct XmlResult {
    std::unique_ptr<XmlElement> root;
    QString error; // empty when the document was read
    bool ok() const { return root != nullptr; }
};

// Reads a reply. Refuses (with the reason, in Chinese, for the operator) a reply over
// MaxReplyBytes, a document type declaration, an entity reference, malformed XML, and nesting or
// element counts no camera message needs.
XmlResult ReadXml(const QByteArray& bytes);

} // namespace parklane::discovery
