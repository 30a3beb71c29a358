/*
 * Translates POSIX errno values into the Windows Sockets codes declared in the header, and codes
 * into their names and printable texts, with one table serving both directions.
 * socket_error_from_errno first maps a few errnos that borrow another row's code, then scans the
 * table. socket_error_name and socket_error_text scan the same table by code. One process-wide
 * integer holds the last socket error, written and read through the two accessors with no locking.
 */
#include "Platform/socketerror.h"

#include <cerrno>

namespace platform {

namespace {

// One table row. A row whose errno_value is 0 can be found by code only, never by errno.
struct Code {
  int errno_value;  // 0: no POSIX counterpart
  int code;
  const char* name;
};

// Scanned front to back in both directions, so the first matching row wins. The rows with errno 0
// only give names to codes that no errno produces.
constexpr Code kCodes[] = {
    {EINTR, WSAEINTR, "WSAEINTR"},
    {EBADF, WSAEBADF, "WSAEBADF"},
    {EACCES, WSAEACCES, "WSAEACCES"},
    {EFAULT, WSAEFAULT, "WSAEFAULT"},
    {EINVAL, WSAEINVAL, "WSAEINVAL"},
    {EMFILE, WSAEMFILE, "WSAEMFILE"},
    {EAGAIN, WSAEWOULDBLOCK, "WSAEWOULDBLOCK"},
    {EINPROGRESS, WSAEINPROGRESS, "WSAEINPROGRESS"},
    {EALREADY, WSAEALREADY, "WSAEALREADY"},
    {ENOTSOCK, WSAENOTSOCK, "WSAENOTSOCK"},
    {EDESTADDRREQ, WSAEDESTADDRREQ, "WSAEDESTADDRREQ"},
    {EMSGSIZE, WSAEMSGSIZE, "WSAEMSGSIZE"},
    {EPROTOTYPE, WSAEPROTOTYPE, "WSAEPROTOTYPE"},
    {ENOPROTOOPT, WSAENOPROTOOPT, "WSAENOPROTOOPT"},
    {EPROTONOSUPPORT, WSAEPROTONOSUPPORT, "WSAEPROTONOSUPPORT"},
    {ESOCKTNOSUPPORT, WSAESOCKTNOSUPPORT, "WSAESOCKTNOSUPPORT"},
    {EOPNOTSUPP, WSAEOPNOTSUPP, "WSAEOPNOTSUPP"},
    {EPFNOSUPPORT, WSAEPFNOSUPPORT, "WSAEPFNOSUPPORT"},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT, "WSAEAFNOSUPPORT"},
    {EADDRINUSE, WSAEADDRINUSE, "WSAEADDRINUSE"},
    {EADDRNOTAVAIL, WSAEADDRNOTAVAIL, "WSAEADDRNOTAVAIL"},
    {ENETDOWN, WSAENETDOWN, "WSAENETDOWN"},
    {ENETUNREACH, WSAENETUNREACH, "WSAENETUNREACH"},
    {ENETRESET, WSAENETRESET, "WSAENETRESET"},
    {ECONNABORTED, WSAECONNABORTED, "WSAECONNABORTED"},
    {ECONNRESET, WSAECONNRESET, "WSAECONNRESET"},
    {ENOBUFS, WSAENOBUFS, "WSAENOBUFS"},
    {EISCONN, WSAEISCONN, "WSAEISCONN"},
    {ENOTCONN, WSAENOTCONN, "WSAENOTCONN"},
    {ESHUTDOWN, WSAESHUTDOWN, "WSAESHUTDOWN"},
    {ETOOMANYREFS, WSAETOOMANYREFS, "WSAETOOMANYREFS"},
    {ETIMEDOUT, WSAETIMEDOUT, "WSAETIMEDOUT"},
    {ECONNREFUSED, WSAECONNREFUSED, "WSAECONNREFUSED"},
    {ELOOP, WSAELOOP, "WSAELOOP"},
    {ENAMETOOLONG, WSAENAMETOOLONG, "WSAENAMETOOLONG"},
    {EHOSTDOWN, WSAEHOSTDOWN, "WSAEHOSTDOWN"},
    {EHOSTUNREACH, WSAEHOSTUNREACH, "WSAEHOSTUNREACH"},
    {ENOTEMPTY, WSAENOTEMPTY, "WSAENOTEMPTY"},
    {0, WSAEPROCLIM, "WSAEPROCLIM"},
    {EUSERS, WSAEUSERS, "WSAEUSERS"},
    {EDQUOT, WSAEDQUOT, "WSAEDQUOT"},
    {ESTALE, WSAESTALE, "WSAESTALE"},
    {EREMOTE, WSAEREMOTE, "WSAEREMOTE"},
    {0, WSASYSNOTREADY, "WSASYSNOTREADY"},
    {0, WSAVERNOTSUPPORTED, "WSAVERNOTSUPPORTED"},
    {0, WSANOTINITIALISED, "WSANOTINITIALISED"},
    {0, WSAEDISCON, "WSAEDISCON"},
    {0, WSASYSCALLFAILURE, "WSASYSCALLFAILURE"},
    {0, WSAHOST_NOT_FOUND, "WSAHOST_NOT_FOUND"},
    {0, WSATRY_AGAIN, "WSATRY_AGAIN"},
    {0, WSANO_RECOVERY, "WSANO_RECOVERY"},
    {0, WSANO_DATA, "WSANO_DATA"},
};

// Shared by the whole process; set_last_socket_error overwrites it and last_socket_error reads it,
// with no synchronization.
int g_last_error = 0;

}  // namespace

int socket_error_from_errno(int error) {
  // These errnos have no row of their own and take another row's code; for example, ENOMEM gives
  // WSAENOBUFS (10055) and ENFILE gives WSAEMFILE (10024).
  switch (error) {
    // A pipe breaks when the peer reset the circuit; Windows Sockets reports
    // that as a reset, which the callers treat as a broken connection.
    case EPIPE:
      return WSAECONNRESET;
    case ENOMEM:
      return WSAENOBUFS;
    case ENFILE:
      return WSAEMFILE;
    default:
      break;
  }
  for (const Code& entry : kCodes) {
    // The nonzero test keeps an input of 0 from matching the name-only rows, so error 0 falls
    // through to WSASYSCALLFAILURE.
    if (entry.errno_value != 0 && entry.errno_value == error) return entry.code;
  }
  // Any errno absent from both the switch and the table gives 10107, so a failure is never
  // reported as 0.
  return WSASYSCALLFAILURE;
}

const char* socket_error_name(int code) {
  for (const Code& entry : kCodes) {
    // Codes are unique in the table, so at most one row matches.
    if (entry.code == code) return entry.name;
  }
  return nullptr;
}

std::string socket_error_text(int code) {
  const char* name = socket_error_name(code);
  // For example, 10060 gives "WSAETIMEDOUT (10060)", and a number with no row, such as 12345,
  // gives "socket error (12345)".
  return std::string(name != nullptr ? name : "socket error") + " (" + std::to_string(code) + ")";
}

int last_socket_error() { return g_last_error; }

void set_last_socket_error(int code) { g_last_error = code; }

}  // namespace platform
