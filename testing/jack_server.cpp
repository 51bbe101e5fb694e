#include "testing/jack_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <atomic>
#include <chrono>

namespace tamborel {

bool JackServer::installed() {
    return !QStandardPaths::findExecutable("jackd").isEmpty() &&
           !QStandardPaths::findExecutable("jack_wait").isEmpty();
}

std::string JackServer::uniqueName(const std::string& prefix) {
    static std::atomic<int> counter{0};
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    return prefix + "-" + std::to_string(QCoreApplication::applicationPid()) + "-" +
           std::to_string(counter++) + "-" + std::to_string(stamp % 1000000);
}

JackServer::JackServer(std::string name, int rate, int period)
    : name_(std::move(name)), rate_(rate), period_(period) {}

JackServer::~JackServer() {
    stop();
}

bool JackServer::start() {
    process_ = std::make_unique<QProcess>();
    process_->setStandardOutputFile(QProcess::nullDevice());
    process_->setStandardErrorFile(QProcess::nullDevice());
    process_->start("jackd", {"-n", QString::fromStdString(name_), "-d", "dummy", "-r",
                              QString::number(rate_), "-p", QString::number(period_)});
    if (!process_->waitForStarted(5000)) {
        error_ = "jackd did not start";
        process_.reset();
        return false;
    }
    QProcess wait;
    wait.setStandardOutputFile(QProcess::nullDevice());
    wait.setStandardErrorFile(QProcess::nullDevice());
    wait.start("jack_wait", {"-s", QString::fromStdString(name_), "-w", "-t", "10"});
    if (!wait.waitForFinished(15000) || wait.exitCode() != 0) {
        error_ = "the JACK server " + name_ + " did not answer";
        stop();
        return false;
    }
    return true;
}

void JackServer::makeDefault() const {
    qputenv("JACK_DEFAULT_SERVER", QByteArray::fromStdString(name_));
}

bool JackServer::running() const {
    return process_ && process_->state() == QProcess::Running;
}

void JackServer::kill() {
    if (!running()) return;
    process_->terminate();
    process_->waitForFinished(5000);
    removeLeftovers();
}

void JackServer::removeLeftovers() {
    // Semaphores of clients that were still connected when the server went; the name is
    // this server's own, so nothing of another server is touched.
    QDir shm("/dev/shm");
    const QString name = QString::fromStdString(name_);
    for (const QString& f : shm.entryList({"jack_sem.*_" + name + "_*", "jack_" + name + "_*"},
                                          QDir::Files | QDir::System))
        shm.remove(f);
}

void JackServer::stop() {
    if (!running()) return;
    process_->terminate();
    if (!process_->waitForFinished(5000)) {
        process_->kill();
        process_->waitForFinished(5000);
    }
    removeLeftovers();
}

}  // namespace tamborel
