/*
 * Each test starts a local test SMTP server, aims a mail at its port through MailTo, and checks
 * what SendSmtpMail reports in Sent, Error and Failure against what the server recorded. The
 * server numbers stored messages and envelopes from 1, and Count tells how many mails it accepted.
 * The tests cover the header and body text as received, AUTH LOGIN, refusals, time-outs and the
 * check on settings that runs before any connection.
 */
#include "platform/mail/smtp_mail.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/mail_text.h"
#include "support/smtp_server.h"

namespace qv {
namespace {

using test::SmtpServer;
using test::SmtpServerOptions;

// Gives a valid mail with two recipients, a CRLF body and Urgent set; the injection cases rely on
// Recipients[1] existing, and Urgent is what turns into X-Priority 1.
TSmtpMail MailTo(const SmtpServer& server) {
  TSmtpMail mail;
  mail.Host = "127.0.0.1";
  mail.Port = server.Port();
  mail.SenderName = "Cellar Logger";
  mail.SenderEmail = "logger@example.com";
  mail.Recipients = {"ann@example.com", "bob@example.com"};
  mail.Subject = "Alarm";
  mail.Body = "Line one\r\nLine two";
  mail.Urgent = true;
  return mail;
}

TEST(SmtpMail, ServerReceivesHeadersBodyAndEnvelope) {
  SmtpServer server;
  TSmtpMail mail = MailTo(server);
  TSmtpResult r = SendSmtpMail(mail);
  ASSERT_TRUE(r.Sent) << r.Error;
  EXPECT_EQ(r.Error, "");
  EXPECT_EQ(r.Failure, TSmtpFailure::None);
  // A second mail with non-ASCII text in the subject, the sender's name and the body.
  mail.Subject = "Température ≥ 40 °C";
  mail.SenderName = "Kühlraum";
  mail.Body = "Wert: 41,5 °C\nÜberschritten.";
  mail.Recipients = {"ann@example.com"};
  r = SendSmtpMail(mail);
  ASSERT_TRUE(r.Sent) << r.Error;
  ASSERT_EQ(server.Count(), 2);

  const std::string first = server.Message(1);
  EXPECT_EQ(test::HeaderValue(first, "From"), "\"Cellar Logger\" <logger@example.com>");
  EXPECT_EQ(test::HeaderValue(first, "To"), "ann@example.com, bob@example.com");
  EXPECT_EQ(test::HeaderValue(first, "Subject"), "Alarm");
  EXPECT_EQ(test::HeaderValue(first, "X-Priority"), "1");
  EXPECT_EQ(test::HeaderValue(first, "Content-Type"), "text/plain; charset=UTF-8");
  // The plain-text body arrives with a closing CRLF added after its last line.
  EXPECT_EQ(test::MailBody(first), "Line one\r\nLine two\r\n");
  // Without log-on the recorded AUTH line keeps both of its fields empty, hence the two spaces.
  EXPECT_EQ(server.Envelope(1), "MAIL logger@example.com\nRCPT ann@example.com\nRCPT bob@example.com\nAUTH  \n");

  const std::string second = server.Message(2);
  EXPECT_EQ(test::HeaderValue(second, "Content-Transfer-Encoding"), "base64");
  // The bare LF in the second body comes back as CRLF once the base64 body is decoded.
  EXPECT_EQ(test::MailBody(second), "Wert: 41,5 °C\r\nÜberschritten.");
  const std::string subject = test::HeaderValue(second, "Subject");
  ASSERT_EQ(subject.rfind("=?UTF-8?B?", 0), 0u) << subject;
  // The encoded word opens with "=?UTF-8?B?" (10 characters) and closes with "?=" (2), so the
  // substring from 10 of length size-12 is only the base64 text.
  EXPECT_EQ(test::DecodeBase64(subject.substr(10, subject.size() - 12)), "Température ≥ 40 °C");
  EXPECT_NE(test::HeaderValue(second, "From").find("=?UTF-8?B?"), std::string::npos);
  EXPECT_EQ(server.Envelope(2), "MAIL logger@example.com\nRCPT ann@example.com\nAUTH  \n");
}

TEST(SmtpMail, LogsOnWithAuthLoginAndReportsARefusedLogOn) {
  SmtpServer server(SmtpServerOptions::WithLogin("alarm:S3cret!"));
  TSmtpMail mail = MailTo(server);
  mail.Login = true;
  mail.User = "alarm";
  mail.Password = "S3cret!";
  TSmtpResult r = SendSmtpMail(mail);
  ASSERT_TRUE(r.Sent) << r.Error;
  ASSERT_EQ(server.Count(), 1);
  EXPECT_NE(server.Envelope(1).find("AUTH alarm LOGIN"), std::string::npos) << server.Envelope(1);

  mail.Password = "wrong";
  r = SendSmtpMail(mail);
  EXPECT_FALSE(r.Sent);
  // 535 is the server's refusal of the credentials; a wrong password is reported as LogOnRefused,
  // not as a plain Refused.
  EXPECT_NE(r.Error.find("535"), std::string::npos) << r.Error;  // the server's answer
  EXPECT_EQ(r.Failure, TSmtpFailure::LogOnRefused);
  // Without log-on the server refuses the sender.
  mail.Login = false;
  r = SendSmtpMail(mail);
  EXPECT_FALSE(r.Sent);
  EXPECT_NE(r.Error.find("530"), std::string::npos) << r.Error;
  EXPECT_EQ(r.Failure, TSmtpFailure::Refused);
  // Neither failed send stored a mail, so the count from the first send stays at 1.
  EXPECT_EQ(server.Count(), 1);
}

TEST(SmtpMail, ARefusedRecipientFailsTheSendWithTheServersAnswer) {
  SmtpServer server(SmtpServerOptions::Refusing("bob@example.com"));
  const TSmtpResult r = SendSmtpMail(MailTo(server));
  EXPECT_FALSE(r.Sent);
  EXPECT_NE(r.Error.find("550"), std::string::npos) << r.Error;
  EXPECT_EQ(r.Failure, TSmtpFailure::Refused);
  // One refused recipient fails the whole send: no mail is stored, not even for ann.
  EXPECT_EQ(server.Count(), 0);
}

// A server that never greets, one that stalls after the data and one that is not there: each
// send ends by its time-out or at once, as a failure. The time-out bounds the whole send, the
// farewell to a server that stopped answering included.
TEST(SmtpMail, StalledOrMissingServersEndAsFailures) {
  {
    SmtpServer server(SmtpServerOptions::Stalled());
    TSmtpMail mail = MailTo(server);
    // The server never greets, so the 300 ms connect time-out ends the send and gives TimedOut.
    mail.ConnectTimeoutMs = 300;
    const TSmtpResult r = SendSmtpMail(mail);
    EXPECT_FALSE(r.Sent);
    EXPECT_NE(r.Error, "");
    EXPECT_EQ(r.Failure, TSmtpFailure::TimedOut);
  }
  {
    SmtpServer server(SmtpServerOptions::StalledAfterData());
    TSmtpMail mail = MailTo(server);
    mail.TotalTimeoutMs = 1500;
    const auto start = std::chrono::steady_clock::now();
    const TSmtpResult r = SendSmtpMail(mail);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(r.Sent);
    EXPECT_NE(r.Error.find("imeout"), std::string::npos) << r.Error;
    EXPECT_EQ(r.Failure, TSmtpFailure::TimedOut);
    // The send may not end before TotalTimeoutMs and may overrun it by at most 750 ms, farewell
    // included.
    EXPECT_GE(took, std::chrono::milliseconds(mail.TotalTimeoutMs));
    EXPECT_LT(took, std::chrono::milliseconds(mail.TotalTimeoutMs + 750));
  }
  // The port of a server whose scope has ended, so nothing answers there and the send fails at
  // once as Unreachable.
  int port;
  {
    SmtpServer server;
    port = server.Port();
  }
  TSmtpMail mail;
  mail.Host = "127.0.0.1";
  mail.Port = port;
  mail.SenderEmail = "a@example.com";
  mail.Recipients = {"b@example.com"};
  const TSmtpResult r = SendSmtpMail(mail);
  EXPECT_FALSE(r.Sent);
  EXPECT_NE(r.Error, "");
  EXPECT_EQ(r.Failure, TSmtpFailure::Unreachable);
}

// A line break or control character in a header field or an address refuses the mail before
// the server is contacted.
TEST(SmtpMail, HeaderInjectionIsRefusedBeforeSending) {
  SmtpServer server;
  struct Case {
    const char* name;
    // A plain function pointer; the captureless lambdas below convert to it.
    void (*spoil)(TSmtpMail&);
  };
  const Case cases[] = {
      {"subject", [](TSmtpMail& m) { m.Subject = "Alarm\r\nBcc: eve@example.com"; }},
      {"subject LF", [](TSmtpMail& m) { m.Subject = "Alarm\nBcc: eve@example.com"; }},
      {"sender name", [](TSmtpMail& m) { m.SenderName = "Logger\rBcc: eve@example.com"; }},
      {"sender", [](TSmtpMail& m) { m.SenderEmail = "a@example.com>\r\nRCPT TO:<eve@example.com"; }},
      {"recipient", [](TSmtpMail& m) { m.Recipients[1] = "bob@example.com\r\nDATA"; }},
      {"recipient tab", [](TSmtpMail& m) { m.Recipients[0] = "ann@example.com\t"; }},
      {"recipient bracket", [](TSmtpMail& m) { m.Recipients[0] = "ann@example.com> NOTIFY=NEVER"; }},
      {"host", [](TSmtpMail& m) { m.Host = "127.0.0.1/x"; }},
      {"user", [](TSmtpMail& m) { m.Login = true, m.User = "u\r\nQUIT", m.Password = "p"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSmtpMail mail = MailTo(server);
    c.spoil(mail);
    const TSmtpResult r = SendSmtpMail(mail);
    EXPECT_FALSE(r.Sent);
    EXPECT_NE(r.Error, "");
    EXPECT_EQ(r.Failure, TSmtpFailure::Settings);
  }
  // None of the spoiled mails reached the server, and a clean mail still goes through, so the
  // refusals came from the settings check and not from a broken server.
  EXPECT_EQ(server.Count(), 0);
  EXPECT_TRUE(SendSmtpMail(MailTo(server)).Sent);
}

}  // namespace
}  // namespace qv
