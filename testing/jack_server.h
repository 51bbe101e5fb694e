#pragma once

#include <cstdint>
#include <memory>
#include <string>

class QProcess;

// A private JACK server on the dummy driver, for tests and benchmarks: started with a name
// of its own, waited for until it answers, and stopped when the object goes.
namespace tamborel {

class JackServer {
  public:
    // Whether jackd is installed.
    static bool installed();
    // A server name no other run on this machine uses.
    static std::string uniqueName(const std::string& prefix);

    JackServer(std::string name, int rate = 48000, int period = 256);
    ~JackServer();
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    // Starts the server and waits until it answers (at most 10 s). False, with error()
    // saying why, when it does not.
    bool start();
    // Makes this server the one every new JACK client of this process joins.
    void makeDefault() const;
    // Ends the server under its clients' feet (a test of a server that goes away).
    void kill();
    // Ends the server and waits for it; its owner ends the clients it made first. A server
    // is never killed outright: one killed with SIGKILL keeps its slot in JACK's registry
    // of servers (eight on a machine) for good, and a few such runs would stop any new
    // server from starting. It is sent SIGTERM and waited for, and a slot it still holds
    // afterwards is freed by a server of the same name started once and ended cleanly.
    void stop();
    bool running() const;
    // The server's process id; 0 when none runs.
    int64_t processId() const;
    // Whether JACK's registry of servers still lists one of this name.
    bool registered() const;
    const std::string& name() const { return name_; }
    const std::string& error() const { return error_; }

  private:
    bool launch();
    void end();
    bool terminate();
    void removeLeftovers();
    std::string name_;
    int rate_;
    int period_;
    std::unique_ptr<QProcess> process_;
    std::string error_;
    bool reclaiming_ = false;
};

}  // namespace tamborel
