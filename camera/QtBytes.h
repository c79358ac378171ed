// Crossings between the protocol's bytes and texts and Qt's: one place for the casts.
#pragma once

#include "protocol/Bytes.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string_view>

namespace parklane {

// UTF-8 text from the protocol and lane layers as a QString.
inline QString Utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The bytes of a QByteArray, viewed without a copy; valid while the array is unchanged.
inline ByteView AsByteView(const QByteArray& bytes) {
    return ByteView(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                    static_cast<std::size_t>(bytes.size()));
}

// A copy of the bytes as a QByteArray, as Qt's devices and signals take them.
inline QByteArray ToQByteArray(ByteView bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

} // namespace parklane
