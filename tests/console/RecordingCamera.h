// Test doubles of the camera and its video: they record every call and fail or answer on demand.
#pragma once

#include "CameraSdk.h"
#include "VideoFeed.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace parklane::test {

struct CameraCall {
    QString operation;
    std::int32_t handle = 0;
    QString ip;                // Connect
    QByteArray bytes;          // SerialSend
    std::int32_t count = 0;    // SerialSend
    std::int32_t a = 0, b = 0; // Connect's reserved argument; Configure's two arguments
    std::int32_t capacity = 0; // Trigger, Capture
    qsizetype bufferSize = 0;  // size of the array handed to Trigger or Capture
};

class RecordingCamera : public CameraSdk {
    Q_OBJECT
public:
    std::vector<CameraCall> calls;
    // Operation name -> text of the CameraError it throws (after recording the call).
    QMap<QString, QString> failures;
    std::int32_t nextHandle = 7;     // Connect returns this, then one more each time
    std::int32_t connectResult = -1; // when >= 0, Connect returns this instead
    std::uint8_t captureStatus = 1;
    QByteArray captureBytes; // copied to the start of the buffer, never past its end
    std::optional<std::int32_t> captureLength; // reported length; unset reports captureBytes.size()
    std::function<void(const CameraCall&)> onCall; // runs inside every operation

    std::int32_t Connect(const QString& ip, std::int32_t reserved) override {
        CameraCall call = Call("Connect", 0);
        call.ip = ip;
        call.a = reserved;
        Record(call);
        return connectResult >= 0 ? connectResult : nextHandle++;
    }
    void Disconnect(std::int32_t handle) override { Record(Call("Disconnect", handle)); }
    std::uint8_t Trigger(std::int32_t handle, QString& number, QString& color, QByteArray& picture,
                         std::int32_t capacity, std::int32_t& length) override {
        CameraCall call = Call("Trigger", handle);
        call.capacity = capacity;
        call.bufferSize = picture.size();
        Record(call);
        number = QStringLiteral("粤B00001");
        color = QStringLiteral("蓝");
        length = 10;
        return 1;
    }
    void OpenGate(std::int32_t handle) override { Record(Call("OpenGate", handle)); }
    void Configure(std::int32_t handle, std::int32_t a, std::int32_t b) override {
        CameraCall call = Call("Configure", handle);
        call.a = a;
        call.b = b;
        Record(call);
    }
    std::uint8_t Capture(std::int32_t handle, QByteArray& buffer, std::int32_t capacity,
                         std::int32_t& length) override {
        CameraCall call = Call("Capture", handle);
        call.capacity = capacity;
        call.bufferSize = buffer.size();
        Record(call);
        const auto copied = std::min(buffer.size(), captureBytes.size());
        std::memcpy(buffer.data(), captureBytes.constData(), static_cast<std::size_t>(copied));
        length = captureLength.value_or(static_cast<std::int32_t>(captureBytes.size()));
        return captureStatus;
    }
    void SerialSend(std::int32_t handle, const std::uint8_t* data, std::int32_t count) override {
        CameraCall call = Call("SerialSend", handle);
        call.bytes = QByteArray(reinterpret_cast<const char*>(data), count);
        call.count = count;
        Record(call);
    }

    QStringList operations() const {
        QStringList names;
        for (const CameraCall& call : calls) {
            names << call.operation;
        }
        return names;
    }
    // Every SerialSend as upper-case hex with single blanks: "55 D5 44".
    QStringList sentHex() const {
        QStringList frames;
        for (const CameraCall& call : calls) {
            if (call.operation == QLatin1String("SerialSend")) {
                frames << QString::fromLatin1(call.bytes.toHex(' ').toUpper());
            }
        }
        return frames;
    }
    std::vector<CameraCall> callsOf(const QString& operation) const {
        std::vector<CameraCall> found;
        for (const CameraCall& call : calls) {
            if (call.operation == operation) {
                found.push_back(call);
            }
        }
        return found;
    }

    void emitPlate(const PlateEvent& event) { emit Plate(event); }
    void emitSerial(const QString& ip, const QByteArray& bytes) { emit TransSerialPort(ip, bytes); }

private:
    static CameraCall Call(const char* operation, std::int32_t handle) {
        CameraCall call;
        call.operation = QString::fromLatin1(operation);
        call.handle = handle;
        return call;
    }
    void Record(const CameraCall& call) {
        calls.push_back(call);
        if (onCall) {
            onCall(call);
        }
        if (failures.contains(call.operation)) {
            throw CameraError(failures.value(call.operation));
        }
    }
};

class RecordingFeed : public VideoFeed {
    Q_OBJECT
public:
    QStringList sources;
    void SetVideoSource(const QString& ip) override { sources << ip; }
    void sendFrame(const QImage& frame) { emit FrameReady(frame); }
    void endVideo() { emit VideoEnded(); }
};

} // namespace parklane::test
