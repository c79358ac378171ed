#pragma once
// Tool tips that show a text as it is. Qt renders a tool tip as markup whenever its text looks
// like markup, and the texts shown here come from cameras, plugins, streams and devices: a
// status such as "<img src=...>" must read as those characters, not load or draw anything.

#include <QString>
#include <QTextDocument>

namespace parklane {

// The text itself when Qt would show it as plain text anyway; otherwise the text escaped inside
// a paragraph that keeps its spaces and line breaks, which Qt shows character for character.
inline QString PlainToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text)) {
        return text;
    }
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

} // namespace parklane
