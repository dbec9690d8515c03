// No access token and no client secret may turn up in anything the host or
// the emulator prints, with every logging category switched on: not in log
// lines, warnings, error texts, nor in the page itself.
#include "e2e_fixture.h"

#include <QJsonArray>
#include <QTcpServer>
#include <QTemporaryFile>
#include <QUuid>

namespace QuorvelE2E {
namespace {

const QPair<QString, QString> kEveryCategory{QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*=true")};

struct Scenario
{
    const char* name;
    QByteArray faults;
    // What the view says, so that there really was something to leak.
    QString status;
    int tokens = 1;
    // Nothing listens at the base address, which carries a password.
    bool refused = false;
};

const Scenario kScenarios[] = {
    {"Resolved", {}, kResolved},
    {"TokenRenewed", R"({"kind":"expire"})", kResolved, 2},
    // The renewal gets no token.
    {"TokenEndpointDownAtRenewal",
     R"([{"kind":"expire"},{"kind":"status","status":503,"target":"token","after":1}])",
     failed("Network", 0)},
    {"ConnectionRefused", {}, failed("Network", 1), 1, true},
    // Refused (another origin) and logged, without the password it carries.
    {"RedirectWithAPassword",
     R"({"kind":"status","status":307,"location":"http://e2e:PASSWORD@127.0.0.2:9/x"})",
     failed("Network", 11)},
};

class SecretsStayOut : public HostEndToEnd, public ::testing::WithParamInterface<Scenario>
{
protected:
    SecretsStayOut()
    {
        // Unlike the demo client's secret, this one cannot turn up by chance.
        clientId = QStringLiteral("e2e-secrets-client");
        clientSecret = QStringLiteral("cs-") + QUuid::createUuid().toString(QUuid::Id128);
        emulatorEnvironment = {kEveryCategory};
    }
};

TEST_P(SecretsStayOut, NeitherTokensNorTheClientSecretAreEverPrinted)
{
    const Scenario& row = GetParam();
    const QString urlPassword = QStringLiteral("pw-") + QUuid::createUuid().toString(QUuid::Id128);
    if (!row.faults.isEmpty())
        fault(QByteArray(row.faults).replace("PASSWORD", urlPassword.toUtf8()));
    // The secret from a file; the environment's would be refused.
    QTemporaryFile secretFile;
    ASSERT_TRUE(secretFile.open());
    secretFile.write(clientSecret.toUtf8() + '\n');
    secretFile.flush();
    HostOptions options;
    options.environment = {kEveryCategory, {QStringLiteral("VYX_CLIENT_SECRET"), QStringLiteral("wrong")}};
    options.arguments = {QStringLiteral("--client-secret-file"), secretFile.fileName()};
    if (row.refused) {
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
        options.baseUrl = QStringLiteral("http://e2e:%1@127.0.0.1:%2")
                              .arg(urlPassword, QString::number(closed.serverPort()));
    }

    const HostRun run = runHost(options);
    ASSERT_EQ(run.exitCode, row.status == kResolved ? kSettled : kPageFailed) << run.errors.toStdString();
    EXPECT_EQ(run.lastView().value(Status), row.status) << run.output.left(2000).toStdString();
    // Debug lines of Qt's own categories: the rules did switch everything on.
    EXPECT_TRUE(run.errors.contains(QLatin1String("qt."))) << run.errors.left(2000).toStdString();
    // The plug-in's own warning, so its log is part of what was searched.
    EXPECT_TRUE(!row.refused || run.errors.contains("QtHttpNetworkService: transport error"));
    EXPECT_TRUE(!row.faults.contains("PASSWORD") || run.errors.contains("http://127.0.0.2:9/x"))
        << run.errors.toStdString();

    const QJsonArray tokens = admin("GET", QStringLiteral("/_emulator/tokens")).value("tokens").toArray();
    ASSERT_EQ(tokens.size(), row.tokens);
    const QString emulatorOutput = QString::fromUtf8(stopEmulator());
    EXPECT_TRUE(emulatorOutput.startsWith("listening on ")) << emulatorOutput.toStdString();
    // The emulator's request log was on too, and met the token the host sent.
    EXPECT_TRUE(row.refused || emulatorOutput.contains("Bearer <redacted>")) << emulatorOutput.toStdString();

    for (const QString& text : {run.output, run.errors, emulatorOutput}) {
        EXPECT_FALSE(text.contains(clientSecret)) << "the client secret was printed";
        EXPECT_FALSE(text.contains(urlPassword)) << "the base URL's password was printed";
        // A logged token cut short is still a leak; this much of one is unique.
        for (const QJsonValue& token : tokens)
            EXPECT_FALSE(token.toString().size() < 16 || text.contains(token.toString().left(16)))
                << "an access token was printed";
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, SecretsStayOut, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace QuorvelE2E
