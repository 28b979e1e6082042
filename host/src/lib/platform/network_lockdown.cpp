#include "network_lockdown.hpp"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <thread>

namespace larkspen::platform {

namespace {

#if defined(__x86_64__)
constexpr uint32_t kNativeArch = AUDIT_ARCH_X86_64;
// x32 calls share the architecture tag and set this bit in the number.
constexpr uint32_t kForeignCalls = 0x40000000;
#elif defined(__aarch64__)
constexpr uint32_t kNativeArch = AUDIT_ARCH_AARCH64;
constexpr uint32_t kForeignCalls = UINT32_MAX;
#else
constexpr uint32_t kNativeArch = 0;  // no filter written for this machine yet
constexpr uint32_t kForeignCalls = UINT32_MAX;
#endif

// The low half of the first argument: socket() reads its domain as an int.
constexpr uint32_t kDomainOffset = offsetof(seccomp_data, args[0])
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
                                   + sizeof(uint32_t)
#endif
    ;

constexpr sock_filter load(uint32_t offset) { return BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset); }
constexpr sock_filter answer(uint32_t verdict) { return BPF_STMT(BPF_RET | BPF_K, verdict); }
constexpr sock_filter jump_if(uint16_t test, uint32_t value, uint8_t if_true, uint8_t if_false) {
  return BPF_JUMP(BPF_JMP | test | BPF_K, value, if_true, if_false);
}

long install_filter(bool notify) {
  const uint32_t refused = notify ? SECCOMP_RET_USER_NOTIF : SECCOMP_RET_ERRNO | EACCES;
  // Jumps count the instructions to skip; the targets are the last three.
  sock_filter instructions[] = {
      /* 0 */ load(offsetof(seccomp_data, arch)),
      /* 1 */ jump_if(BPF_JEQ, kNativeArch, 0, 9),  // another ABI: 11
      /* 2 */ load(offsetof(seccomp_data, nr)),
      /* 3 */ jump_if(BPF_JGE, kForeignCalls, 7, 0),        // 11
      /* 4 */ jump_if(BPF_JEQ, __NR_io_uring_setup, 6, 0),  // 11
      /* 5 */ jump_if(BPF_JEQ, __NR_socket, 1, 0),          // 7
      /* 6 */ answer(SECCOMP_RET_ALLOW),
      /* 7 */ load(kDomainOffset),
      /* 8 */ jump_if(BPF_JEQ, AF_UNIX, 3, 0),     // 12
      /* 9 */ jump_if(BPF_JEQ, AF_NETLINK, 2, 0),  // 12
      /* 10 */ answer(refused),
      /* 11 */ answer(SECCOMP_RET_ERRNO | ENOSYS),
      /* 12 */ answer(SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(instructions)), instructions};
  unsigned long flags = SECCOMP_FILTER_FLAG_TSYNC;  // every thread, those of GLib and GTK too
  if (notify) flags |= SECCOMP_FILTER_FLAG_NEW_LISTENER | SECCOMP_FILTER_FLAG_TSYNC_ESRCH;
  return syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, flags, &program);
}

bool is_own_thread(pid_t id) { return access(("/proc/self/task/" + std::to_string(id)).c_str(), F_OK) == 0; }

// Answers the filter's questions: a thread of this process may go on, any
// other process is refused. Runs until the process ends.
void answer_socket_requests(int listener) {
  for (;;) {
    seccomp_notif request{};
    if (ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0) {
      if (errno == EINTR || errno == ENOENT) continue;
      return;
    }
    seccomp_notif_resp response{};
    response.id = request.id;
    if (is_own_thread(static_cast<pid_t>(request.pid))) {
      response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
    } else {
      response.error = -EACCES;
    }
    // ENOENT: the caller was interrupted meanwhile and will ask again.
    ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &response);
  }
}

}  // namespace

bool forbid_internet_sockets(bool own_process_may_connect) {
  if (kNativeArch == 0) return false;
  // Without it an unprivileged process may not install a filter; nothing
  // Larkspen starts gains privileges by running a set-user-ID program.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  // With a listener the answer is its descriptor; without, a thread that
  // could not take the filter is named by a positive answer.
  const long result = install_filter(own_process_may_connect);
  if (!own_process_may_connect) return result == 0;
  if (result < 0) return false;
  std::thread(answer_socket_requests, static_cast<int>(result)).detach();
  return true;
}

void route_engine_loads_nowhere(WebKitWebsiteDataManager* manager) {
  // The discard port on loopback: an address literal needs no lookup, and
  // were the filter ever missing, nothing would leave the machine.
  const char* const no_exceptions[] = {nullptr};
  WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new("http://127.0.0.1:9", no_exceptions);
  webkit_website_data_manager_set_network_proxy_settings(manager, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
  webkit_network_proxy_settings_free(proxy);
}

}  // namespace larkspen::platform
