/*
 * Starts the program at ORVELLE_CLI with HOME replaced in a copy of the system environment, waits
 * up to 120 seconds for it, then collects its exit code and both output streams; a crash gives
 * status -1.
 */
#include "cli_run.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

namespace orvelle::testing {

CliRun run_cli(const QStringList& arguments, const std::filesystem::path& home) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", QString::fromStdString(home.string()));
    process.setProcessEnvironment(environment);
    process.start(ORVELLE_CLI, arguments);
    EXPECT_TRUE(process.waitForFinished(120000));
    CliRun run;
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}

}  // namespace orvelle::testing
