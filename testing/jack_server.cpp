#include "testing/jack_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <atomic>
#include <chrono>
#include <csignal>

#include <sys/prctl.h>

namespace tamborel {

namespace {
// How a server is asked to end: SIGTERM, then a wait, a few times over (about half a minute
// in all, well past JACK's client timeouts).
constexpr int kEndAttempts = 3;
constexpr int kEndWaitMs = 10000;
}  // namespace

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
    // A server that did not come up (the machine busy, the registry briefly full while
    // another server ends) is tried again a couple of times before the test gives up.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (launch()) return true;
        end();
        QThread::msleep(500);
    }
    return false;
}

bool JackServer::launch() {
    process_ = std::make_unique<QProcess>();
    process_->setStandardOutputFile(QProcess::nullDevice());
    process_->setStandardErrorFile(QProcess::nullDevice());
    // A test that is ended from outside (a time-out, an interrupted run) takes its server
    // with it: the server is asked to end, as the destructor would, when the test's process
    // goes.
    process_->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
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

int64_t JackServer::processId() const {
    return running() ? process_->processId() : 0;
}

void JackServer::kill() {
    end();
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
    end();
}

void JackServer::end() {
    if (!process_) return;
    if (!terminate()) {
        // Still running after every request to end: it is left to end by itself rather
        // than killed, which would keep its slot for good.
        error_ = "the JACK server " + name_ + " did not end";
        (void)process_.release();
        return;
    }
    process_.reset();
    removeLeftovers();
    // A server that went without unregistering (killed by someone else, or crashed) still
    // holds its slot: a new server of the same name takes the slot over, and gives it back
    // when it ends cleanly.
    if (!reclaiming_ && registered()) {
        reclaiming_ = true;
        const std::string error = error_;
        launch();
        if (process_ && !terminate()) {
            (void)process_.release();
            error_ = "the JACK server " + name_ + " did not end";
        } else {
            error_ = error;
        }
        process_.reset();
        reclaiming_ = false;
        removeLeftovers();
    }
}

bool JackServer::terminate() {
    // SIGTERM lets the server close its clients and unregister; one that is slow to end
    // (a client that does not answer holds it up to the client timeout) is asked again.
    for (int attempt = 0; attempt < kEndAttempts; ++attempt) {
        if (process_->state() == QProcess::NotRunning) return true;
        process_->terminate();
        if (process_->waitForFinished(kEndWaitMs)) return true;
    }
    return process_->state() == QProcess::NotRunning;
}

bool JackServer::registered() const {
    // The registry of servers lists each by its prefix "jack-UID:NAME:"; an entry ended
    // cleanly is cleared. The name is this server's own, unique on the machine.
    QFile registry("/dev/shm/jack-shm-registry");
    if (!registry.open(QIODevice::ReadOnly)) return false;
    const QByteArray entry = ":" + QByteArray::fromStdString(name_) + ":";
    return registry.readAll().contains(entry);
}

}  // namespace tamborel
