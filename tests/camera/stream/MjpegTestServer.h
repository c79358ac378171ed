// An HTTP MJPEG camera inside the test process, on 127.0.0.1: it can stop (every connection
// dropped, the port closed) and come back on the same port, and each time it comes back its
// pictures have another colour, so that a test can tell which return a shown frame is from.
#pragma once

#include "camera/jpeg/JpegImage.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <atomic>

namespace parklane::test {

class MjpegTestServer : public QObject {
public:
    static constexpr int Width = 320;
    static constexpr int Height = 180;

    MjpegTestServer() : server_(this), tick_(this) {
        connect(&server_, &QTcpServer::newConnection, this, &MjpegTestServer::Accept);
        connect(&tick_, &QTimer::timeout, this, &MjpegTestServer::SendFrame);
        tick_.setInterval(40);
    }
    ~MjpegTestServer() override { Stop(); }

    // Listens on a free port the first time, and on the same port after a Stop.
    bool Start() {
        if (!server_.listen(QHostAddress::LocalHost, port_)) {
            return false;
        }
        port_ = server_.serverPort();
        ++generation_;
        sent_ = 0;
        frames_.clear();
        for (int i = 0; i < 10; ++i) {
            frames_ << EncodeJpeg(Picture(generation_, i));
        }
        tick_.start();
        return true;
    }
    void Stop() {
        tick_.stop();
        server_.close();
        for (const QPointer<QTcpSocket>& client : clients_) {
            if (client) {
                client->abort();
                client->deleteLater();
            }
        }
        clients_.clear();
    }

    quint16 port() const { return port_; }
    // Frames sent to a client since the last Start; read from any thread.
    int sent() const { return sent_; }
    int generation() const { return generation_; }
    // The colour of the pictures of a generation: far apart from one generation to the next.
    static QColor Colour(int generation) {
        return QColor::fromHsv((generation * 97) % 360, 255, 230);
    }

private:
    static QImage Picture(int generation, int number) {
        QImage image(Width, Height, QImage::Format_RGB32);
        image.fill(Colour(generation));
        QPainter painter(&image);
        // A bar that moves from frame to frame in the lower quarter.
        painter.fillRect(number * Width / 10, Height * 3 / 4, Width / 10, Height / 4, Qt::white);
        return image;
    }

    void Accept() {
        while (QTcpSocket* client = server_.nextPendingConnection()) {
            clients_ << client;
            connect(client, &QTcpSocket::readyRead, client, [client] {
                if (client->property("answered").toBool()) {
                    client->readAll();
                    return;
                }
                if (!client->peek(4096).contains("\r\n\r\n")) {
                    return;
                }
                client->readAll();
                client->setProperty("answered", true);
                client->write("HTTP/1.0 200 OK\r\n"
                              "Content-Type: multipart/x-mixed-replace;boundary=frame\r\n\r\n");
            });
        }
    }

    void SendFrame() {
        const QByteArray& jpeg = frames_[number_++ % frames_.size()];
        bool sent = false;
        const QByteArray part = "--frame\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                                QByteArray::number(jpeg.size()) + "\r\n\r\n" + jpeg + "\r\n";
        for (const QPointer<QTcpSocket>& client : clients_) {
            // A client that does not keep up loses frames, as a camera's would.
            if (client && client->property("answered").toBool() &&
                client->bytesToWrite() < 1 << 20) {
                client->write(part);
                sent = true;
            }
        }
        sent_ += sent ? 1 : 0;
    }

    QTcpServer server_;
    QTimer tick_;
    QList<QPointer<QTcpSocket>> clients_;
    QList<QByteArray> frames_;
    quint16 port_ = 0;
    int generation_ = 0;
    int number_ = 0;
    std::atomic<int> sent_{0};
};

} // namespace parklane::test
