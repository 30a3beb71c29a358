/*
 * Checks how socket_error_from_errno turns POSIX errno values into Windows Sockets error numbers,
 * and how socket_error_name and socket_error_text describe those numbers. Each test walks a table
 * of input and expected output. The name test also checks a whole run of numbers and some numbers
 * outside the table, which must give a null name and a generic text.
 */
#include "Platform/socketerror.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(SocketError, PosixErrorsMapToWindowsSocketsCodes) {
  // Each row pairs an errno with its expected code. Several errnos share one code, such as EAGAIN
  // and EWOULDBLOCK both giving 10035, so the mapping runs many to one.
  const struct {
    int error;
    int code;
  } cases[] = {
      {EINTR, 10004},        {EACCES, 10013},       {EFAULT, 10014},       {EINVAL, 10022},
      {EMFILE, 10024},       {ENFILE, 10024},       {EAGAIN, 10035},       {EWOULDBLOCK, 10035},
      {EINPROGRESS, 10036},  {EALREADY, 10037},     {ENOTSOCK, 10038},     {EDESTADDRREQ, 10039},
      {EMSGSIZE, 10040},     {EPROTOTYPE, 10041},   {ENOPROTOOPT, 10042},  {EPROTONOSUPPORT, 10043},
      {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045}, {EPFNOSUPPORT, 10046}, {EAFNOSUPPORT, 10047},
      {EADDRINUSE, 10048},   {EADDRNOTAVAIL, 10049}, {ENETDOWN, 10050},    {ENETUNREACH, 10051},
      {ENETRESET, 10052},    {ECONNABORTED, 10053}, {ECONNRESET, 10054},   {EPIPE, 10054},
      {ENOBUFS, 10055},      {ENOMEM, 10055},       {EISCONN, 10056},      {ENOTCONN, 10057},
      {ESHUTDOWN, 10058},    {ETOOMANYREFS, 10059}, {ETIMEDOUT, 10060},    {ECONNREFUSED, 10061},
      {ELOOP, 10062},        {ENAMETOOLONG, 10063}, {EHOSTDOWN, 10064},    {EHOSTUNREACH, 10065},
      {ENOTEMPTY, 10066},    {EUSERS, 10068},       {EDQUOT, 10069},       {ESTALE, 10070},
      {EREMOTE, 10071},
      // No counterpart: still a failure, never 0.
      {ENOENT, 10107},       {0, 10107},
  };
  for (const auto& c : cases) {
    // The errno is streamed on failure so that a mismatch names its row, since the macro shows
    // only the two numbers.
    EXPECT_EQ(platform::socket_error_from_errno(c.error), c.code) << "errno " << c.error;
  }
}

TEST(SocketError, NamesOfTheCodes) {
  const struct {
    int code;
    const char* name;
  } cases[] = {
      {10035, "WSAEWOULDBLOCK"}, {10050, "WSAENETDOWN"},        {10054, "WSAECONNRESET"},
      {10060, "WSAETIMEDOUT"},   {10061, "WSAECONNREFUSED"},    {10067, "WSAEPROCLIM"},
      {10071, "WSAEREMOTE"},     {10091, "WSASYSNOTREADY"},     {10092, "WSAVERNOTSUPPORTED"},
      {10093, "WSANOTINITIALISED"}, {10101, "WSAEDISCON"},      {11001, "WSAHOST_NOT_FOUND"},
  };
  for (const auto& c : cases) EXPECT_STREQ(platform::socket_error_name(c.code), c.name);
  // Every number from 10035 to 10071 is a code.
  for (int code = 10035; code <= 10071; ++code) {
    // Only a non-null result is checked here, not the text, so any name in this run passes.
    EXPECT_NE(platform::socket_error_name(code), nullptr) << code;
  }
  // Zero and numbers just beside the named ranges must give null, not a fallback name.
  for (const int unknown : {0, 10000, 10072, 10100, 99999}) {
    EXPECT_EQ(platform::socket_error_name(unknown), nullptr) << unknown;
  }
  // A named code prints as its name with the number in parentheses. A number without a name gets a
  // generic prefix before the same parenthesised number.
  EXPECT_EQ(platform::socket_error_text(10060), "WSAETIMEDOUT (10060)");
  EXPECT_EQ(platform::socket_error_text(99999), "socket error (99999)");
}

}  // namespace
