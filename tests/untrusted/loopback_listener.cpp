/*
 * Counts arrivals on a TCP and a UDP socket that share one port number. A background thread sleeps
 * in poll and drains both sockets when something arrives, and contacts() runs the same drain on
 * the caller's thread before reading the count. A mutex keeps the two drains apart, and a pipe
 * tells the thread to stop.
 */
#include "tests/untrusted/loopback_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace untrusted_test {

namespace {

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Returns -1 when bind fails, so the constructor can try another port. Non-blocking mode is what
// lets the loops in takeQueued() end once the queues are empty.
int boundSocket(int type, int port) {
  const int fd = ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "socket");
  const sockaddr_in address = loopback(port);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int portOf(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  return ntohs(address.sin_port);
}

}  // namespace

LoopbackListener::LoopbackListener() {
  // Port 0 lets the kernel choose the TCP port; UDP then has to get the same number. If it is
  // taken, the TCP socket is closed and a new pair is tried.
  for (int attempt = 0; attempt < 50 && udp_ < 0; ++attempt) {
    tcp_ = boundSocket(SOCK_STREAM, 0);
    if (tcp_ < 0) continue;
    port_ = portOf(tcp_);
    udp_ = boundSocket(SOCK_DGRAM, port_);
    if (udp_ < 0) ::close(tcp_);
  }
  if (udp_ < 0) throw std::runtime_error("no loopback port free for both TCP and UDP");
  if (::listen(tcp_, 64) != 0) throw std::system_error(errno, std::generic_category(), "listen");
  if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
  server_ = std::thread([this] { serve(); });
}

// The byte wakes poll, and the join comes before the closes so serve() never polls a closed
// descriptor.
LoopbackListener::~LoopbackListener() {
  (void)!::write(wake_[1], "x", 1);
  server_.join();
  ::close(wake_[0]);
  ::close(wake_[1]);
  ::close(tcp_);
  ::close(udp_);
}

int LoopbackListener::contacts() {
  // A connect completes in the kernel before accept(), and a datagram is queued on arrival:
  // what the code under test did before this call is counted even if serve() has not run.
  takeQueued();
  return contacts_.load();
}

void LoopbackListener::takeQueued() {
  // Held from accept to increment, so contacts() cannot read the count while serve() has taken a
  // connection but not yet counted it.
  std::lock_guard<std::mutex> lock(taking_);
  for (;;) {
    const int client = ::accept4(tcp_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) break;
    ::close(client);
    contacts_.fetch_add(1);
  }
  // A longer datagram is cut to the buffer but still counts once; an empty one returns 0 and
  // counts too.
  char datagram[2048];
  while (::recv(udp_, datagram, sizeof datagram, 0) >= 0) contacts_.fetch_add(1);
}

void LoopbackListener::serve() {
  for (;;) {
    pollfd fds[3] = {{tcp_, POLLIN, 0}, {udp_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // After EINTR the freshly zeroed revents lead to one harmless drain, then another poll.
    if (::poll(fds, 3, -1) < 0 && errno != EINTR) return;
    if (fds[2].revents) return;
    takeQueued();
  }
}

}  // namespace untrusted_test
