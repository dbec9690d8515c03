#include "LogRedaction.h"

#include <gtest/gtest.h>

namespace QuorvelEmulatorTest {
namespace {

using QuorvelEmulator::redactCredentials;

TEST(EmulatorLogRedaction, CutsBearerAndBasicCredentialsOutOfMessages)
{
    // As Qt's HTTP server logs a request's headers.
    EXPECT_EQ(redactCredentials(QStringLiteral(
                  R"(("Authorization": "Bearer 6W5pfoOIg-x_2wC1.s~g+1/Q14="), ("Host": "127.0.0.1"))")),
              QStringLiteral(R"(("Authorization": "Bearer <redacted>"), ("Host": "127.0.0.1"))"));
    EXPECT_EQ(redactCredentials(QStringLiteral("authorization: basic ZGVtby1jbGllbnQ6ZGVtby1zZWNyZXQ=")),
              QStringLiteral("authorization: basic <redacted>"));
    EXPECT_EQ(redactCredentials(QStringLiteral("BEARER  abc, Bearer def")),
              QStringLiteral("BEARER  <redacted>, Bearer <redacted>"));
}

TEST(EmulatorLogRedaction, LeavesOtherTextAlone)
{
    const QString texts[] = {
        QStringLiteral("listening on http://127.0.0.1:8080"),
        QStringLiteral("Bearers of good news"),
        QStringLiteral("Bearer"),
        QStringLiteral("Content-Type: application/json"),
    };
    for (const QString& text : texts)
        EXPECT_EQ(redactCredentials(text), text) << text.toStdString();
}

} // namespace
} // namespace QuorvelEmulatorTest
