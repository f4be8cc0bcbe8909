// The system's mail program with the sendmail interface: a mail is one MIME message on its
// standard input, the recipient its own argument after "-i"; exit 0 means it took the mail.
#pragma once

#include "LUM_CString.h"

#include <string>
#include <vector>

class FTS_MailProgram {
public:
  FTS_MailProgram() = default;
  explicit FTS_MailProgram(const LUM_CString &program) : m_program(program) {}

  // The program exists and may be run.
  bool available() const;
  // Attachments are read from the files themselves (no copies); false when a file cannot be
  // read, the program cannot be started or it ends with another code than 0.
  bool send(const LUM_CString &recipient, const LUM_CString &subject, const std::vector<LUM_CString> &files) const;

  // The whole message; false when a file cannot be read.
  static bool compose(const std::string &recipient, const std::string &subject, const std::vector<std::string> &files,
                      std::string &message);
  // One plain address that cannot be taken for anything else on a command line or in a header.
  static bool isPlainAddress(const LUM_CString &address);

private:
  LUM_CString m_program;
};
