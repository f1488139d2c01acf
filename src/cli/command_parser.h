#pragma once

#include <QCommandLineParser>
#include <QStringList>

namespace orvelle::cli {

// A parser for one command: "orvelle-cli NAME [options] ARGS", with -h/--help.
class CommandParser {
  public:
    // `name` is a row of the command table, which gives the description.
    explicit CommandParser(const QString& name);

    QCommandLineParser& parser() { return parser_; }

    // Parses `arguments` (the command name first). Returns false when help
    // was asked for and printed; throws UsageError for unknown options, a
    // missing option value, or a positional count outside [min, max]
    // (max < 0: no upper limit).
    bool parse(const QStringList& arguments, int min_positional, int max_positional);

    // The positional arguments after the command name.
    QStringList positional() const;

  private:
    QString name_;
    QCommandLineParser parser_;
};

}  // namespace orvelle::cli
