// Reading a camera's XML reply into a small element tree.
#include "camera/discovery/OnvifXml.h"

#include <QCoreApplication>
#include <QXmlStreamReader>

namespace parklane::discovery {

namespace {

// Depth counts open elements, so Envelope, Body and the response element use three of the 32
// levels; the 4097th start element of a document is refused.
constexpr int MaxDepth = 32;
constexpr int MaxElements = 4096;

// The texts of this file, in the translation's context "parklane::discovery::Xml".
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(parklane::discovery::Xml)
};

} // namespace

// A linear scan in document order: with duplicate names the first wins, and all returns each of
// them.
const XmlElement* XmlElement::child(QStringView local) const {
    for (const auto& c : children) {
        if (c->name == local) {
            return c.get();
        }
    }
    return nullptr;
}

// Each step searches only direct children, not deeper levels; an empty path returns this element
// itself.
const XmlElement* XmlElement::find(std::initializer_list<QStringView> path) const {
    const XmlElement* at = this;
    for (QStringView step : path) {
        at = at->child(step);
        if (at == nullptr) {
            return nullptr;
        }
    }
    return at;
}

// Pre-order: a child is tested before its own subtree, and that subtree before the next sibling.
const XmlElement* XmlElement::descendant(QStringView local) const {
    for (const auto& c : children) {
        if (c->name == local) {
            return c.get();
        }
        if (const XmlElement* below = c->descendant(local)) {
            return below;
        }
    }
    return nullptr;
}

QString XmlElement::attribute(QStringView local) const {
    for (const auto& [name, value] : attributes) {
        if (name == local) {
            return value;
        }
    }
    return {};
}

std::vector<const XmlElement*> XmlElement::all(QStringView local) const {
    std::vector<const XmlElement*> found;
    for (const auto& c : children) {
        if (c->name == local) {
            found.push_back(c.get());
        }
    }
    return found;
}

QString XmlElement::textAt(std::initializer_list<QStringView> path) const {
    const XmlElement* at = find(path);
    return at != nullptr ? at->text : QString();
}

XmlResult ReadXml(const QByteArray& bytes) {
    XmlResult result;
    // The size is checked before any parsing, so an oversized reply builds no tree.
    if (bytes.size() > MaxReplyBytes) {
        result.error =
            Texts::tr("回复过大（%1 字节，最多 %2 字节）").arg(bytes.size()).arg(MaxReplyBytes);
        return result;
    }
    if (bytes.trimmed().isEmpty()) {
        result.error = Texts::tr("回复是空的");
        return result;
    }
    QXmlStreamReader reader(bytes);
    // The reader never loads external entities; a declared one is refused below before it could
    // be used, and an undeclared reference is an error of the reader.
    std::unique_ptr<XmlElement> root;
    // The stack of elements from the root to the one being read; the raw pointers stay valid
    // because each element is owned through a unique_ptr, and moving that unique_ptr into its
    // parent does not move the element.
    std::vector<XmlElement*> open;
    int elements = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        switch (token) {
        case QXmlStreamReader::DTD:
            result.error = Texts::tr("回复含文档类型声明（DTD），已拒绝");
            return result;
        case QXmlStreamReader::EntityReference:
            result.error = Texts::tr("回复含实体引用，已拒绝");
            return result;
        case QXmlStreamReader::StartElement: {
            // The counter rises before the test, so a refused document has counted the refused
            // element too.
            if (++elements > MaxElements || open.size() >= MaxDepth) {
                result.error = Texts::tr("回复的元素过多或嵌套过深，已拒绝");
                return result;
            }
            auto element = std::make_unique<XmlElement>();
            element->name = reader.name().toString();
            for (const QXmlStreamAttribute& a : reader.attributes()) {
                element->attributes.emplace_back(a.name().toString(), a.value().toString());
            }
            XmlElement* raw = element.get();
            if (open.empty()) {
                root = std::move(element);
            } else {
                open.back()->children.push_back(std::move(element));
            }
            open.push_back(raw);
            break;
        }
        case QXmlStreamReader::EndElement:
            if (!open.empty()) {
                // Text is trimmed only when the element closes, because the reader may deliver its
                // character data in several pieces, for example around CDATA; character data
                // between child elements also lands in the parent's text.
                open.back()->text = open.back()->text.trimmed();
                open.pop_back();
            }
            break;
        case QXmlStreamReader::Characters:
            if (!open.empty()) {
                open.back()->text += reader.text();
            }
            break;
        default:
            break;
        }
    }
    // Input ending inside an open element leaves the reader in error, so a truncated reply is
    // refused here instead of yielding a partial tree.
    if (reader.hasError()) {
        result.error = Texts::tr("回复不是有效的 XML：%1（第 %2 行）")
                           .arg(reader.errorString())
                           .arg(reader.lineNumber());
        return result;
    }
    if (root == nullptr) {
        result.error = Texts::tr("回复中没有元素");
        return result;
    }
    result.root = std::move(root);
    return result;
}

} // namespace parklane::discovery
