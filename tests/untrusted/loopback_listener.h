#pragma once
// A TCP listener and a UDP socket on one loopback port that count whoever reaches them: proof
// that a file naming a network address made nothing connect or send there.

#include <atomic>
#include <mutex>
#include <thread>

namespace untrusted_test {

class LoopbackListener {
 public:
  // Binds 127.0.0.1 on a port free for both TCP and UDP and starts answering at once:
  // connections are accepted and closed, datagrams read, so a client that gets this far fails
  // fast instead of waiting on a silent server. Throws when no port can be bound.
  LoopbackListener();
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int port() const { return port_; }
  // TCP connections plus UDP datagrams received so far, including any still queued.
  int contacts();

 private:
  void serve();
  void takeQueued();

  int tcp_ = -1;
  int udp_ = -1;
  int port_ = 0;
  int wake_[2] = {-1, -1};  // a pipe that ends serve()
  std::mutex taking_;  // serve() and contacts() both drain the sockets
  std::atomic<int> contacts_{0};
  std::thread server_;
};

}  // namespace untrusted_test
