/* Loaded into the IPsec tool by a test (LD_PRELOAD): the process kills itself the moment the
 * kernel has answered its Nth netlink request (an acknowledgement, an error or the end of a
 * listing), N from MARVANE_TEST_KILL_AFTER_REQUEST, so that a test can stop the tool after
 * each of its kernel requests in turn. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <linux/netlink.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

static int answered;

static void count(int fd, const void *buffer, ssize_t size) {
  int domain = 0;
  socklen_t length = sizeof(domain);
  if (size <= 0 || getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) != 0 || domain != AF_NETLINK)
    return;
  const char *limit = getenv("MARVANE_TEST_KILL_AFTER_REQUEST");
  int left = (int)size;
  for (const struct nlmsghdr *reply = buffer; NLMSG_OK(reply, left); reply = NLMSG_NEXT(reply, left))
    if ((reply->nlmsg_type == NLMSG_ERROR || reply->nlmsg_type == NLMSG_DONE) && limit != NULL &&
        ++answered == atoi(limit))
      kill(getpid(), SIGKILL);
}

ssize_t recv(int fd, void *buffer, size_t size, int flags) {
  static ssize_t (*real)(int, void *, size_t, int);
  if (real == NULL)
    real = (ssize_t(*)(int, void *, size_t, int))dlsym(RTLD_NEXT, "recv");
  ssize_t got = real(fd, buffer, size, flags);
  count(fd, buffer, got);
  return got;
}

ssize_t __recv_chk(int fd, void *buffer, size_t size, size_t room, int flags) {
  (void)room;
  return recv(fd, buffer, size, flags);
}
